#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "CBufferedStreamWriter.h"
#include "CStreamString.h"
#include "Crc32.h"
#include "TestSupport.h"

using namespace Streams;

TEST(Crc32, StandardVectorWithoutFinalInversion) {
  EXPECT_EQ(Crc32Update("123456789", 9, 0xFFFFFFFFu), 0x340BC6D9u);
  EXPECT_EQ(~Crc32Update("123456789", 9, 0xFFFFFFFFu), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(nullptr, 5, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(Crc32String("123456789", 0xFFFFFFFFu), 0x340BC6D9u);
  EXPECT_EQ(Crc32String(nullptr, 1), 0u);
  EXPECT_EQ(kCrc32Table[1], 0x77073096u);
}

TEST(Crc32, MatchesZlibOnEveryLengthAndSplit) {
  std::vector<unsigned char> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 999u, 1000u}) {
    uLong z = crc32(0L, data.data(), static_cast<uInt>(n));
    EXPECT_EQ(~Crc32Update(data.data(), n, 0xFFFFFFFFu), static_cast<std::uint32_t>(z)) << n;
  }
  // A running value carried across calls gives the same result.
  std::uint32_t split = Crc32Update(data.data() + 3, 997, Crc32Update(data.data(), 3, 0xFFFFFFFFu));
  EXPECT_EQ(split, Crc32Update(data.data(), 1000, 0xFFFFFFFFu));
}

namespace {
class CCollectingWriter : public CBufferedStreamWriter {
 public:
  CCollectingWriter() : CBufferedStreamWriter(4, 149, 1) {}
  std::vector<std::string> messages;
  bool fail = false;

 protected:
  bool Transmit(const char* buffer, std::uint32_t size) override {
    if (fail) return false;
    messages.emplace_back(buffer, size);
    return true;
  }
};
}  // namespace

TEST(CBufferedStreamWriter, TransmitsOnceWhenAnnouncedSizeIsReached) {
  CCollectingWriter w;
  ASSERT_TRUE(w.IntendToWrite(10));
  EXPECT_TRUE(w.WriteBytes("abcd", 4));
  EXPECT_TRUE(w.messages.empty());
  EXPECT_TRUE(w.WriteBytes("efghij", 6));
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], "abcdefghij");
  EXPECT_EQ(w.GetState(), kReady);
}

TEST(CBufferedStreamWriter, RefusalsTable) {
  RuntimeTest::CCapturedOutput out;
  {
    CCollectingWriter w;  // write beyond the announced size
    w.IntendToWrite(10);
    w.WriteBytes("abcd", 4);
    EXPECT_FALSE(w.WriteBytes("efghijk", 7));
    EXPECT_EQ(w.GetState(), kFailed);
    EXPECT_EQ(out.CountMessages("Line: 98"), 1);
    EXPECT_FALSE(w.IntendToWrite(1));  // failed until reset
    EXPECT_EQ(out.CountMessages("Line: 73"), 1);
  }
  {
    CCollectingWriter w;  // write after an empty announcement
    EXPECT_TRUE(w.IntendToWrite(0));
    EXPECT_EQ(w.GetState(), kReady);
    EXPECT_FALSE(w.WriteBytes("a", 1));
    EXPECT_EQ(out.CountMessages("Line: 88"), 1);
  }
  {
    CCollectingWriter w;  // the sink refuses
    w.fail = true;
    w.IntendToWrite(2);
    EXPECT_FALSE(w.WriteBytes("ab", 2));
    EXPECT_EQ(out.CountMessages("Line: 119"), 1);
  }
}

TEST(CStreamString, RoundTripAndWireForm) {
  CCollectingWriter w;
  CStreamString s("abc", 149, 1);
  EXPECT_EQ(s.GetStreamSize(), 5u);
  ASSERT_TRUE(w.IntendToWrite(s.GetStreamSize()));
  ASSERT_TRUE(w.WriteObject(s));
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], std::string("\x03\x00" "abc", 5));
  CMemoryStreamReader r(w.messages[0].data(), 5);
  CStreamString back(149, 1);
  EXPECT_TRUE(r.ReadObject(back));
  EXPECT_STREQ(back.GetBuffer(), "abc");
}

TEST(CStreamString, EmptyAndTruncatedInput) {
  const char zero[2] = {0, 0};
  CMemoryStreamReader r(zero, 2);
  CStreamString s("old", 149, 1);
  EXPECT_TRUE(s.Deserialize(r));
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  const char cut[4] = {9, 0, 'a', 'b'};  // announces 9 bytes, holds 2
  CMemoryStreamReader r2(cut, 4);
  EXPECT_FALSE(s.Deserialize(r2));
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(CStreamReader, SkipPastEndReportsAndFails) {
  RuntimeTest::CCapturedOutput out;
  CMemoryStreamReader r("abc", 3);
  EXPECT_TRUE(r.SkipBytes(2));
  EXPECT_FALSE(r.SkipBytes(2));
  EXPECT_EQ(r.GetState(), kFailed);
  EXPECT_EQ(out.CountMessages("Streams::CStreamReader::SkipBytes  Line: 42"), 1);
}

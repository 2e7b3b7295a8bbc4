// The GOOSE messages on the high-priority channels against bytes written by
// hand from their layouts; the check words come from Python's zlib
// (the one's complement of zlib.crc32 of the same bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CGoPubInfo.h"
#include "CGoStatusMessages.h"
#include "CGoSubInfo.h"
#include "CGooseChannel.h"
#include "InProcessHost.h"

namespace {
using namespace MMS::Goose;
using Bytes = std::vector<std::uint8_t>;

class CEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Host::BindInProcess(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CEnvironment);

void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST(GooseChannelFormatTest, CheckWordIsTheRegisterWithoutFinalInversion) {
  const Bytes gi = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(GoChannelCrc(gi.data(), gi.size()), 0xF03C5E6Bu);
  Bytes sealed = gi;
  Append32(sealed, 0xF03C5E6B);
  EXPECT_TRUE(GoChannelCrcMatches(sealed.data(), sealed.size()));
  Bytes inverted = gi;
  Append32(inverted, ~0xF03C5E6Bu);
  EXPECT_FALSE(GoChannelCrcMatches(inverted.data(), inverted.size())) << "a standard CRC-32 is not the check word";
  EXPECT_FALSE(GoChannelCrcMatches(sealed.data(), 3));
}

TEST(GooseChannelFormatTest, AddressesDifferInAnyOfTheirSixteenBytes) {
  const std::uint8_t path[3] = {1, 2, 3};
  SGoObjectAddress a, b;
  ASSERT_TRUE(a.Set(path, 3));
  ASSERT_TRUE(b.Set(path, 3));
  const std::uint8_t golden[16] = {3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a.bytes, golden, 16), 0);
  EXPECT_EQ(a, b);
  b.bytes[15] = 1;  // behind the path
  EXPECT_NE(a, b);
  const std::uint8_t longPath[13] = {};
  EXPECT_FALSE(a.Set(longPath, 13));
}

TEST(GooseChannelMessagesTest, GiRequestBehindTheHeaderRoom) {
  std::uint8_t frame[kGoGiRequestFrame];
  std::memset(frame, 0xEE, sizeof frame);
  BuildGiRequest(frame, 1);
  const std::uint8_t golden[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x6B, 0x5E, 0x3C, 0xF0};
  EXPECT_EQ(std::memcmp(frame, golden, 36), 0);
}

TEST(GooseChannelMessagesTest, PublicationStatusIsAFixedRecordBoundTo51Publishers) {
  CGoPubStatus status;
  status.SetHeader(3);
  const std::uint8_t path[1] = {9};
  SGoObjectAddress first;
  first.Set(path, 1);
  status.SetPublisherCount(2);
  ASSERT_TRUE(status.SetPublisher(0, first, 0x20));
  ASSERT_TRUE(status.SetPublisher(1, SGoObjectAddress{}, 0));  // never received a block
  status.Seal();
  Bytes golden;
  for (std::uint32_t w : {1u, 3u, 1u, 2u, 1u}) Append32(golden, w);
  golden.push_back(9);
  golden.resize(golden.size() + 11, 0);
  Append32(golden, 0x20);
  golden.resize(1040, 0);
  Append32(golden, 0x7B3497EA);
  const std::uint8_t* payload = status.GetPayload();
  EXPECT_TRUE(std::equal(golden.begin(), golden.end(), payload));
  EXPECT_EQ(status.GetOmitted(), 0u);

  // More publishers than the record holds: the first 51 are listed, the rest omitted.
  CGoPubStatus many;
  many.SetPublisherCount(60);
  EXPECT_EQ(many.GetListed(), 51u);
  EXPECT_EQ(many.GetOmitted(), 9u);
  for (std::uint32_t i = 0; i < 60; ++i) EXPECT_EQ(many.SetPublisher(i, first, i), i < 51) << i;
  EXPECT_FALSE(many.SetSequence(51, 1));
  many.Seal();
  EXPECT_TRUE(GoChannelCrcMatches(many.GetPayload(), CGoPubStatus::kPayloadSize));
  EXPECT_EQ(GetLe32(many.GetPayload() + 16 + 50 * 20 + 16), 50u) << "the last listed publisher";
  EXPECT_EQ(GetLe32(many.GetPayload() + 1036), 0u) << "the 4 bytes behind it stay zero";
}

// N 2, address {3: 01 02 03}, flags 3, sequence 0x10; entry 1: name 0x1001,
// 4-byte value 0x12345678 of type 5; entry 2: name 0x1002, selectors 0x2002
// and 0x3003, 1-byte value 1 of type 1, flag byte 1.
Bytes PublicationBlock() {
  const std::uint8_t head[] = {
      0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
      // entry 1
      0x1A, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x78, 0x56, 0x34, 0x12,
      // entry 2
      0x17, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00, 0x02, 0x20, 0x00, 0x00, 0x03, 0x30, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01,
      // check word
      0x70, 0x19, 0x3D, 0xAC};
  return Bytes(std::begin(head), std::end(head));
}

TEST(GoPubInfoTest, ReadsEveryFieldOfAPublicationDataBlock) {
  const Bytes block = PublicationBlock();
  CGoPubInfo info;
  ASSERT_EQ(info.Parse(block.data(), block.size()), EGoMessageCheck::kOk);
  EXPECT_EQ(info.GetCount(), 2u);
  const std::uint8_t path[3] = {1, 2, 3};
  SGoObjectAddress expected;
  expected.Set(path, 3);
  EXPECT_EQ(info.GetAddress(), expected);
  EXPECT_TRUE(info.IsValid());
  EXPECT_TRUE(info.IsTransmissionEnabled());
  EXPECT_FALSE(info.IsTransmissionHeld());
  EXPECT_EQ(info.GetSequence(), 0x10u);
  CGoPubInfoMember m;
  ASSERT_TRUE(info.GetMember(0, m));
  EXPECT_EQ(m.GetLength(), 26u);
  EXPECT_EQ(m.GetNameId(), 0x1001u);
  EXPECT_EQ(m.GetValueSize(), 4u);
  EXPECT_EQ(m.GetType(), 5);
  EXPECT_EQ(GetLe32(m.GetValue()), 0x12345678u);
  ASSERT_TRUE(info.GetMember(1, m));
  EXPECT_EQ(m.GetSelectorA(), 0x2002u);
  EXPECT_EQ(m.GetSelectorB(), 0x3003u);
  EXPECT_EQ(m.GetFlag(), 1);
  EXPECT_EQ(m.GetValue()[0], 1);
  EXPECT_FALSE(info.GetMember(2, m));
}

// The block with a change at offset `at` (a 32-bit word), sealed again.
Bytes Changed(std::size_t at, std::uint32_t value) {
  Bytes b = PublicationBlock();
  PutLe32(b.data() + at, value);
  GoChannelSeal(b.data(), b.size() - 4);
  return b;
}

TEST(GoPubInfoTest, BlocksThatDoNotHoldTheirEntriesAreRefused) {
  Bytes inverted = PublicationBlock();
  PutLe32(inverted.data() + inverted.size() - 4, ~0xAC3D1970u);
  struct SCase {
    const char* what;
    Bytes block;
    EGoMessageCheck expected;
  };
  const SCase cases[] = {
      {"inverted check word", inverted, EGoMessageCheck::kBadCrc},
      {"three entries announced", Changed(0, 3), EGoMessageCheck::kEntryOverrun},
      {"a million entries", Changed(0, 1000000), EGoMessageCheck::kEntryOverrun},
      {"entry 1 longer than the block", Changed(28, 200), EGoMessageCheck::kEntryOverrun},
      {"entry 1 length 0", Changed(28, 0), EGoMessageCheck::kBadEntryLength},
      {"entry 1 value beyond its length", Changed(28 + 16, 5), EGoMessageCheck::kBadEntryLength},
      {"entry 2 runs into the check word", Changed(54, 24), EGoMessageCheck::kEntryOverrun},
      {"no check word", Bytes{1, 2, 3}, EGoMessageCheck::kNoCheckWord},
  };
  for (const SCase& c : cases) {
    CGoPubInfo info;
    EXPECT_EQ(info.Parse(c.block.data(), c.block.size()), c.expected) << c.what;
    EXPECT_EQ(info.GetCount(), 0u) << c.what;
  }
  Bytes shortHead(20, 0);
  GoChannelSeal(shortHead.data(), 16);
  CGoPubInfo info;
  EXPECT_EQ(info.Parse(shortHead.data(), shortHead.size()), EGoMessageCheck::kShortHead);
}

TEST(GoPubInfoTest, A1518ByteBlockIsTakenA1519ByteBlockIsNot) {
  for (const std::size_t size : {std::size_t{1518}, std::size_t{1519}}) {
    Bytes b(size, 0);
    PutLe32(b.data(), 1);
    const std::uint32_t length = static_cast<std::uint32_t>(size - 4 - 28);
    PutLe32(b.data() + 28, length);
    PutLe32(b.data() + 28 + 16, length - 22);
    GoChannelSeal(b.data(), size - 4);
    CGoPubInfo info;
    EXPECT_EQ(info.Parse(b.data(), b.size()), size == 1518 ? EGoMessageCheck::kOk : EGoMessageCheck::kTooLong);
  }
}

TEST(GoSubStatusTest, ReadsItsRecordsAndRefusesACountBeyondThem) {
  Bytes s;
  for (std::uint32_t w : {1u, 0u, 1u, 2u, 7u, 5u, 8u, 0u}) Append32(s, w);
  Append32(s, 0xEA7B2883);
  CGoSubStatus status;
  ASSERT_EQ(status.Parse(s.data(), s.size()), EGoMessageCheck::kOk);
  EXPECT_EQ(status.GetType(), 1u);
  EXPECT_EQ(status.GetLocation(), 0u);
  EXPECT_EQ(status.GetCount(), 2u);
  std::uint32_t handle = 0, sequence = 0;
  ASSERT_TRUE(status.GetRecord(1, handle, sequence));
  EXPECT_EQ(handle, 8u);
  EXPECT_EQ(sequence, 0u);
  EXPECT_FALSE(status.GetRecord(2, handle, sequence));
  PutLe32(s.data() + 12, 3);
  GoChannelSeal(s.data(), s.size() - 4);
  EXPECT_EQ(status.Parse(s.data(), s.size()), EGoMessageCheck::kEntryOverrun);
  PutLe32(s.data() + 12, 0x20000000);  // 8 * K wraps 32 bits
  GoChannelSeal(s.data(), s.size() - 4);
  EXPECT_EQ(status.Parse(s.data(), s.size()), EGoMessageCheck::kEntryOverrun);
}

TEST(GoSubInfoTest, BuildsTheSubscriptionDataBlock) {
  CGoSubInfo block;
  const std::uint8_t path[2] = {0xAB, 0xCD};
  SGoObjectAddress address;
  address.Set(path, 2);
  std::uint8_t value[2] = {0x34, 0x12};  // in the MMS stack's memory
  ASSERT_NE(block.AddInput(address, 0x11, 0x22, 2, value), nullptr);
  ASSERT_EQ(block.Finish(), 0);
  block.SetHandle(7);
  block.CopyValues();
  block.Seal(5);
  ASSERT_EQ(block.GetFrameSize(), 20u + 47u);
  const std::uint8_t golden[43] = {0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x07, 0, 0, 0,                  // head
                                   0x02, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // address
                                   0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0x34, 0x12};  // input
  EXPECT_EQ(std::memcmp(block.GetFrame() + 20, golden, 43), 0);
  EXPECT_EQ(GetLe32(block.GetFrame() + 20 + 43), 0x502C931Eu);
  // Later values go into the same places.
  value[0] = 0x35;
  block.CopyValues();
  block.Seal(6);
  EXPECT_EQ(block.GetFrame()[20 + 41], 0x35);
  EXPECT_EQ(GetLe32(block.GetFrame() + 20 + 4), 6u);
  EXPECT_TRUE(GoChannelCrcMatches(block.GetFrame() + 20, 47));
  EXPECT_EQ(block.AddInput(address, 1, 2, 1, value), nullptr) << "finished";
  EXPECT_EQ(block.Finish(), -1) << "finished once";
}

TEST(GoSubInfoTest, ABlockOfMoreThan1480BytesCannotBeFinished) {
  static std::uint8_t memory[1500] = {};
  for (const std::uint32_t valueSize : {1444u - 29u, 1445u - 29u}) {
    CGoSubInfo block;
    ASSERT_NE(block.AddInput(SGoObjectAddress{}, 1, 2, valueSize, memory), nullptr);
    EXPECT_EQ(block.Finish(), valueSize == 1415u ? 0 : CGoSubInfo::kErrTooLarge) << valueSize;
    EXPECT_EQ(block.IsFinished(), valueSize == 1415u);
  }
}

// Fails the first `failures` sends, then sends.
class CFlakySender : public KOR_COM::HighPrioAPI::IFrameSender {
 public:
  explicit CFlakySender(int failures) : m_Failures(failures) {}
  bool SendFrame(const std::uint8_t*, std::size_t) override { return ++calls > m_Failures; }
  int calls = 0;

 private:
  int m_Failures;
};

TEST(GooseChannelTest, SendTriesSixTimesInAll) {
  std::uint8_t frame[kGoGiRequestFrame];
  BuildGiRequest(frame, 0);
  for (const int failures : {0, 5, 6}) {
    CFlakySender sender(failures);
    KOR_COM::HighPrioAPI::CCommunicationChannel hp(sender, 0, 1, 4, nullptr);
    const CGooseChannel channel(0, 1, &hp, 4);
    EXPECT_EQ(channel.Send(frame, sizeof frame, 0), failures < 6) << failures;
    EXPECT_EQ(sender.calls, std::min(failures + 1, 6));
  }
  const CGooseChannel none(0, 1, nullptr, 4);
  EXPECT_FALSE(none.Send(frame, sizeof frame, 0));
}

}  // namespace

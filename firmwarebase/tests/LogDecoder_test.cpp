// The independent decoder (tools/logdecode.py) reads what the store writes.
#include <sys/wait.h>

#include "CLogStore.h"
#include "LogTestSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;

namespace {

class LogDecoderTest : public LogTest::CLogTest {};

TEST_F(LogDecoderTest, ListsTheSameEntriesAsTheStoreAfterWrapping) {
  SLogFileRecord record;
  record.file.name = Path("decoded.log");
  record.file.maxSize = 3000;
  std::vector<std::string> expected;
  {
    CLogStore store(record);
    for (int i = 1; i <= 120; ++i) {
      CLogEntry e = LogTest::TextEntry(20 + (i * 13) % 90, "msg" + std::to_string(i),
                                       (uint64_t{1700000000u + i} << 32) | (uint64_t{0x800000} << 8) | 0x0A,
                                       static_cast<uint16_t>(0x1100 + i % 7));
      ASSERT_TRUE(store.PutNew(e));
    }
    CLogStore::CScan scan(store);
    uint32_t cursor = 0;
    bool more = true;
    while (more) {
      CLogEntry e;
      more = store.GetNext(e, cursor);
      if (e.GetSize() == 0) break;
      char line[256];
      std::string body(reinterpret_cast<const char*>(e.GetBody()), e.GetBodySize());
      snprintf(line, sizeof line, "%u 0x%04X %u.500 %u %s", e.GetEntryId(), e.GetType(),
               static_cast<unsigned>(e.GetTimeStamp() >> 32), e.GetSize(), body.c_str());
      expected.push_back(line);
    }
  }
  ASSERT_GT(expected.size(), 10u);
  ASSERT_LT(expected.size(), 120u);  // it did wrap
  std::string out;
  ASSERT_EQ(LogTest::Decode(record.file.name, out), 0) << out;
  EXPECT_EQ(LogTest::Lines(out), expected);
}

TEST_F(LogDecoderTest, ReportsAnInterruptedWriteAsDamaged) {
  SLogFileRecord record;
  record.file.name = Path("cut.log");
  record.file.maxSize = 3000;
  {
    CLogStore store(record);
    CLogEntry e = LogTest::TextEntry(40, "one");
    ASSERT_TRUE(store.PutNew(e));
  }
  auto bytes = ReadFile(record.file.name);
  bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0;  // commit copy 0: write in progress
  WriteFile(record.file.name, bytes);
  std::string out;
  EXPECT_EQ(LogTest::Decode(record.file.name, out), 2) << out;
}

}  // namespace

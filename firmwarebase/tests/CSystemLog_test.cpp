#include "CSystemLog.h"

#include "InitLogs.h"
#include "LogHostSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;
using namespace LogTest;

namespace {

class CSystemLogTest : public CLogTest {
 protected:
  void SetUp() override {
    CLogTest::SetUp();
    CLogManager::Create();
  }
};

TEST_F(CSystemLogTest, MessagesWrittenBeforeTheLogRunsComeFirstAndInOrder) {
  // A system log of its own, so that the test does not depend on others.
  CSystemLog system(StringIdOf("Early_Log"), 3);
  EXPECT_TRUE(CSystemLog::Log(system, 1, "before %d", 1));
  EXPECT_TRUE(CSystemLog::Log(system, 2, "before %d", 2));
  auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Early_Log"), Path("early.log")));
  ASSERT_TRUE(host->IsRunning());
  EXPECT_TRUE(CSystemLog::Log(system, 3, "after %d", 3));
  ASSERT_TRUE(WaitForId(*host, 3));
  auto all = AllEntries(*host->GetStore());
  ASSERT_EQ(all.size(), 3u);
  const char* texts[] = {"before 1", "before 2", "after 3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(all[i].GetBody()), all[i].GetBodySize()), texts[i]);
    EXPECT_EQ(all[i].GetType(), CTextMessageItem::TypeWord(3, i + 1));
  }
}

TEST_F(CSystemLogTest, SystemPipeFillsUpWhenNoLogExists) {
  CSystemLog system(StringIdOf("Nowhere_Log"), 2);
  int taken = 0;
  // 10240 bytes of ring hold a few hundred entries of 26 bytes.
  for (int i = 0; i < 1000; ++i) {
    if (CSystemLog::Log(system, 1, "message%03d", i)) ++taken;
  }
  EXPECT_GT(taken, 300);
  EXPECT_LT(taken, 1000);
  CSystemLog noPipe(StringIdOf("NoPipe_Log"), 2, 0);
  EXPECT_FALSE(CSystemLog::Log(noPipe, 1, "refused"));
}

TEST_F(CSystemLogTest, LogNumbersOfTheSevenLogs) {
  EXPECT_EQ(CSystemLog::History().GetLogNumber(), 1);
  EXPECT_EQ(CSystemLog::Com().GetLogNumber(), 7);
  EXPECT_EQ(CSystemLog::Service().GetLogNumber(), 5);
  EXPECT_EQ(CSystemLog::Security().GetLogNumber(), 5);
  EXPECT_EQ(CSystemLog(1, 40).GetLogNumber(), 15);
  EXPECT_EQ(StringIdText(CSystemLog::Com().GetSystemPipe()->GetNameId()), "Com_LogSysPipe");
}

TEST_F(CSystemLogTest, CreateLogHandsOutTheExistingLog) {
  CLogManager& manager = CLogManager::Create();
  SLogDescriptor d = Descriptor(StringIdOf("Twice_Log"), Path("twice.log"));
  CLogObject* first = nullptr;
  CLogObject* second = nullptr;
  ASSERT_EQ(manager.CreateLog(&first, d), kStatusOk);
  ASSERT_EQ(manager.CreateLog(&second, d), kStatusOk);
  EXPECT_EQ(first, second);
  CLogObject* found = nullptr;
  EXPECT_EQ(manager.FindLog(&found, StringIdOf("Twice_Log")), kStatusOk);
  EXPECT_EQ(found, first);
  EXPECT_EQ(manager.FindLog(nullptr, 1), kStatusBadArgument);
  EXPECT_EQ(manager.FindLog(&found, StringIdOf("No_Such_Log")), kStatusNotFound);
  delete first;
  EXPECT_EQ(manager.FindLog(&found, StringIdOf("Twice_Log")), kStatusNotFound);
}

TEST(LogDescriptorsTest, SevenLogsInStartOrder) {
  auto d = SevenLogDescriptors();
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(StringIdText(d[0].logNameId), "LLN0_History_Log");
  EXPECT_EQ(d[0].file.file.name, "/dynfs/hd2/log/History.Log");
  EXPECT_EQ(StringIdText(d[5].logNameId), "LLN0_Security_Log");
  EXPECT_EQ(StringIdText(d[6].logNameId), "Com_Log");
  EXPECT_EQ(d[6].file.file.name, "/tffs0/ramdisk/Com.Log");
  EXPECT_EQ(StringIdText(d[6].pipe.nameId), "ComLogPipe");
  EXPECT_EQ(StringIdText(d[6].task.nameId), "ComLogTask");
  for (const auto& x : d) {
    EXPECT_EQ(x.file.file.maxSize, 20240u);
    EXPECT_EQ(x.file.flags, 2u);
    EXPECT_EQ(x.pipe.maxEntrySize * x.pipe.entryCount, 51200u);
    EXPECT_EQ(x.task.priority, 92u);
  }
}

}  // namespace

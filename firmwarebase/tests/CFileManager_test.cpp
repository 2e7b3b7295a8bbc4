#include "CFileManager.h"

#include "CFile4Log.h"
#include "CTraceFile.h"
#include "LogTestSupport.h"

using namespace FirmwareBase::ApplicationFramework::Log;

namespace {

class CFileManagerTest : public LogTest::CLogTest {};

TEST_F(CFileManagerTest, OpeningTheSamePathTwiceHandsOutTheSameObject) {
  CFileManager& manager = CFileManager::GetInstance();
  SFileNameRecord name{Path("same.bin"), 100, 0};
  CFileObject* a = nullptr;
  CFileObject* b = nullptr;
  ASSERT_EQ(manager.Open(&a, name), kStatusOk);
  ASSERT_EQ(manager.Open(&b, name), kStatusOk);
  EXPECT_EQ(a, b);
  CFileObject* found = nullptr;
  EXPECT_EQ(manager.Find(&found, name.name), kStatusOk);
  EXPECT_EQ(found, a);
  EXPECT_EQ(manager.Close(a), kStatusOk);
  EXPECT_EQ(manager.Find(&found, name.name), kStatusOk);  // still held by the second opener
  EXPECT_EQ(manager.Close(b), kStatusOk);
  EXPECT_EQ(manager.Find(&found, name.name), kStatusNotFound);
  EXPECT_EQ(manager.Close(b), kStatusNotRegistered);
  EXPECT_EQ(manager.Open(nullptr, name), kStatusBadArgument);
}

TEST_F(CFileManagerTest, WritesBeyondTheMaximumSizeAreRefused) {
  CFile4Log file(SFileNameRecord{Path("bounded.bin"), 1000, 0});
  ASSERT_TRUE(file.HasFile());
  uint8_t data[16] = {1, 2, 3};
  uint32_t done = 0;
  EXPECT_EQ(file.Write(1010, data, sizeof data, &done), kStatusFileFailed);
  EXPECT_TRUE(LogTest::Reported(4769));
  EXPECT_EQ(file.Write(1000, data, sizeof data, &done), kStatusOk);
  EXPECT_EQ(done, sizeof data);
  uint8_t back[16] = {};
  EXPECT_EQ(file.Read(1000, back, sizeof back, &done), kStatusOk);
  EXPECT_EQ(back[2], 3);
}

TEST_F(CFileManagerTest, WrappedSnapshotIsTheTailFollowedByTheHead) {
  for (const std::string& name : {Path("snap.bin"), std::string("/MEM/snapshot")}) {
    CFile4Log file(SFileNameRecord{name, 200, 0});
    ASSERT_TRUE(file.HasFile()) << name;
    std::vector<uint8_t> bytes(220);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    uint32_t done = 0;
    ASSERT_EQ(file.Write(0, bytes.data(), 200, &done), kStatusOk);
    ASSERT_EQ(file.Write(200, bytes.data() + 200, 20, &done), kStatusOk);
    file.m_Oldest = 150;
    file.m_EndMark = 210;
    file.m_Next = 40;
    std::vector<uint8_t> snap;
    ASSERT_EQ(file.Snapshot(snap), kStatusOk);
    std::vector<uint8_t> expected(bytes.begin() + 150, bytes.begin() + 210);
    expected.insert(expected.end(), bytes.begin() + 24, bytes.begin() + 40);
    EXPECT_EQ(snap, expected) << name;
    file.m_EndMark = 100;  // an end mark before the oldest entry cannot be served
    EXPECT_EQ(file.Snapshot(snap), kStatusNoFile);
    EXPECT_TRUE(LogTest::Reported(2719));
  }
}

TEST_F(CFileManagerTest, TraceAndConsoleFilesReachTheHostServices) {
  CFileManager& manager = CFileManager::GetInstance();
  CFileObject* trace = nullptr;
  ASSERT_EQ(manager.Open(&trace, SFileNameRecord{"/TRC/LogFileTest/12/Logs", 1000, 0}), kStatusOk);
  ASSERT_EQ(trace->GetLastStatus(), kStatusOk);
  uint32_t done = 0;
  const char line[] = "one trace line";
  EXPECT_EQ(trace->Write(line, 14, &done), kStatusOk);
  EXPECT_EQ(done, 14u);
  manager.Close(trace);
  std::ifstream in(LogTest::HostPath("/hosttrace/LogFileTest.txt"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("one trace line"), std::string::npos) << text;

  CFileObject* console = nullptr;
  ASSERT_EQ(manager.Open(&console, SFileNameRecord{"/CON/LogConsole/3/Logs", 100, 0}), kStatusOk);
  Host::BindInProcess().PushConsoleInput("typed\n");
  char buffer[32] = {};
  ASSERT_EQ(console->Read(buffer, sizeof buffer, &done), kStatusOk);
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(buffer, "typed");
  manager.Close(console);

  CFileObject* bad = nullptr;
  ASSERT_EQ(manager.Open(&bad, SFileNameRecord{"/TRC/nonumber", 100, 0}), kStatusOk);
  EXPECT_EQ(bad->GetLastStatus(), kStatusNoResource);
  EXPECT_TRUE(LogTest::Reported(1073));
  manager.Close(bad);
}

TEST(CTraceFileTest, ServiceNamesSplitAtTheirLastThreeSlashes) {
  std::string second, first;
  int id = 0;
  ASSERT_TRUE(SplitServiceName("/TRC/LogTrace/12/Logs", second, id, first));
  EXPECT_EQ(second, "LogTrace");
  EXPECT_EQ(id, 12);
  EXPECT_EQ(first, "Logs");
  EXPECT_FALSE(SplitServiceName("/TRC/x/Logs", second, id, first));
  EXPECT_FALSE(SplitServiceName("/TRC/a/b/c", second, id, first));
}

}  // namespace

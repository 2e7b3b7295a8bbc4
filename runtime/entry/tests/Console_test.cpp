// The console commands, TaskSpy and the start sequence of main.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "InProcessHost.h"
#include "ModuleEntry.h"
#include "Platform.h"

// The start's first steps, as the service system and the document library
// provide them in the module: each records whether main had printed its
// first line when it ran.
namespace {
int g_SinkInstalled = 0;
int g_DocumentMemoryBound = 0;
bool g_BeforeMainsSteps = true;
bool NoStartLineYet() {
  Host::CKernel* kernel = Host::CKernel::Instance();
  return kernel != nullptr && kernel->ConsoleText().find("Init the logs") == std::string::npos;
}
}  // namespace
void ServiceSystem::InstallErrorSink() {
  ++g_SinkInstalled;
  g_BeforeMainsSteps = g_BeforeMainsSteps && NoStartLineYet();
}
void UseDocumentMemoryManager() {
  ++g_DocumentMemoryBound;
  g_BeforeMainsSteps = g_BeforeMainsSteps && NoStartLineYet();
}

namespace {
using namespace ModuleEntry;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Kernel = &Host::BindInProcess(); }
  std::string Console() const { return m_Kernel->ConsoleText(); }
  long FileSize(const char* path) {
    Platform::Abi::SStat st{};
    return Platform::stat(path, &st) == Platform::OK ? static_cast<long>(st.size) : -1;
  }
  Host::CKernel* m_Kernel = nullptr;
};

TEST_F(ConsoleTest, CommandsPrintAndClearTheWord) {
  volatile std::int32_t word = 2;
  TaskSpyStart();
  TaskSpyTracePoint(0x8000);
  TaskSpyTracePoint(0);
  HandleConsoleCommand(&word);
  EXPECT_EQ(word, 0);
  EXPECT_NE(Console().find("RtpActualTraceItem command: 2\n"), std::string::npos);
  word = 9;
  HandleConsoleCommand(&word);
  EXPECT_EQ(word, 0);
  EXPECT_NE(Console().find("Unknown command\n"), std::string::npos);
  word = 4;  // module base diagnosis: nothing while there is none
  HandleConsoleCommand(&word);
  EXPECT_EQ(word, 0);
}

TEST_F(ConsoleTest, FullRecordingStopsAndWritesBothFiles) {
  volatile std::int32_t word = 1;
  HandleConsoleCommand(&word);
  EXPECT_TRUE(TaskSpyRecording());
  for (std::uint32_t i = 0; i < kTaskSpyRecords; ++i) TaskSpyTracePoint(static_cast<std::uint16_t>(0x9199 + (i & 1)));
  EXPECT_TRUE(TaskSpyRecording());
  TaskSpyTracePoint(0x8000);  // finds the buffer full
  EXPECT_FALSE(TaskSpyRecording());
  EXPECT_EQ(FileSize("/tffs0/com/TaskSpyTrace.bin"), static_cast<long>(kTaskSpyRecords) * 6);
  EXPECT_EQ(FileSize("/tffs0/com/TaskSpyBin.cfg"), 19 * 34);
  EXPECT_NE(Console().find("+++ RTP TaskSpy Trace written +++\r\n"), std::string::npos);
  EXPECT_EQ(TaskSpyRecordCount(), 0u);
  TaskSpyTracePoint(0x8000);
  EXPECT_EQ(TaskSpyRecordCount(), 0u) << "ignored until command 1";

  // The name table: "IDLE" first, id 0x0010; "RTP_Stop" last, id 0x80FF.
  unsigned char rows[19 * 34];
  Platform::FILE* f = Platform::fopen("/tffs0/com/TaskSpyBin.cfg", "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(Platform::fread(rows, 1, sizeof rows, f), sizeof rows);
  Platform::fclose(f);
  EXPECT_STREQ(reinterpret_cast<char*>(rows), "IDLE");
  EXPECT_EQ(rows[32] | (rows[33] << 8), 0x0010);
  EXPECT_STREQ(reinterpret_cast<char*>(rows + 18 * 34), "RTP_Stop");
  EXPECT_EQ(rows[18 * 34 + 32] | (rows[18 * 34 + 33] << 8), 0x80FF);
  // A step id 0 is stored as "IDLE".
  TaskSpyStart();
  TaskSpyTracePoint(0);
  TaskSpyWriteOut();
  unsigned char record[6];
  f = Platform::fopen("/tffs0/com/TaskSpyTrace.bin", "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(Platform::fread(record, 1, sizeof record, f), sizeof record);
  Platform::fclose(f);
  EXPECT_EQ(record[0] | (record[1] << 8), 0x0010);
}

TEST_F(ConsoleTest, ConsoleTaskReactsToTheHostsCommandWord) {
  ASSERT_EQ(StartRtpConsole(), 0);
  EXPECT_NE(Platform::taskNameToId("RtpConsole"), Platform::TASK_ID_ERROR);
  *m_Kernel->ConsoleCommandWord() = 3;
  for (int i = 0; i < 100 && *m_Kernel->ConsoleCommandWord() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(*m_Kernel->ConsoleCommandWord(), 0);
  EXPECT_NE(Console().find("RtpTaskSpyWriteoutBuffer command\n"), std::string::npos);
}

TEST(ConsoleWithoutWordTest, NoConsoleTaskWhenTheHostHasNoCommandWord) {
  Host::CKernel& kernel = Host::BindInProcess();
  kernel.OfferConsoleCommandWord(false);
  const bool before = Platform::taskNameToId("RtpConsole") != Platform::TASK_ID_ERROR;
  EXPECT_EQ(StartRtpConsole(), -1);
  EXPECT_EQ(Platform::taskNameToId("RtpConsole") != Platform::TASK_ID_ERROR, before) << "no task was spawned";
  kernel.OfferConsoleCommandWord(true);
}

TEST_F(ConsoleTest, StartSequencePrintsItsLinesInOrder) {
  ResetProtocolApplicationsForTest();
  char arg0[] = "daru";
  char* argv[] = {arg0, nullptr};
  char* envp[] = {nullptr};
  MainStartSequence(1, argv, envp, nullptr);
  const std::string text = Console();
  const auto logs = text.find("Init the logs \r\n");
  const auto service = text.find("Startup the ServiceSystem\n");
  const auto up = text.find("Communication System is up and running\n");
  ASSERT_NE(logs, std::string::npos);
  ASSERT_NE(service, std::string::npos);
  ASSERT_NE(up, std::string::npos);
  EXPECT_LT(logs, service);
  EXPECT_LT(service, up);
  EXPECT_EQ(ProtocolApplicationCount(), 5);
  EXPECT_NE(ModuleEntry::dlopen("/dynfs/hd/T103.dfl", 2), nullptr);
  // The error sink and the document memory are bound once, before main's steps.
  EXPECT_EQ(g_SinkInstalled, 1);
  EXPECT_EQ(g_DocumentMemoryBound, 1);
  EXPECT_TRUE(g_BeforeMainsSteps);
}

}  // namespace

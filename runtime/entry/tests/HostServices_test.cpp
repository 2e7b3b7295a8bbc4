// The host's services by number and the host service library.
#include <gtest/gtest.h>

#include <string>

#include "InProcessHost.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "VhxServices.h"

namespace {
using namespace ModuleEntry;

class HostServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Kernel = &Host::BindInProcess(); }
  Host::CKernel* m_Kernel = nullptr;
};

TEST_F(HostServicesTest, ConsolePrintFormatsWithTheCallersArguments) {
  EXPECT_GT(HostConsolePrintf(0, 0, 1, 0, "value %d of %s\n", 42, "test"), 0);
  EXPECT_NE(m_Kernel->ConsoleText().find("value 42 of test\n"), std::string::npos);
}

TEST_F(HostServicesTest, StartupSignalIsShownOnTheConsole) {
  HostStartupSync(16);
  HostStartupSync(0);
  const std::string text = m_Kernel->ConsoleText();
  EXPECT_NE(text.find("start-up signal 16 (FORCE_COM_FALLBACK)"), std::string::npos);
  EXPECT_NE(text.find("start-up signal 0 (start-up server time-out)"), std::string::npos);
}

TEST_F(HostServicesTest, BoardDescriptionHasDefaultsAndComesFromTheSettingsFile) {
  std::uint32_t fpga = 0;
  HostReadFpgaVersion(&fpga);
  EXPECT_EQ(fpga >> 24 & 0x7F, 1u);
  const std::uint8_t* record = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(HostGetComUBRdetail(1000, &record, &length), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_GT(length, 1u);
  EXPECT_EQ(HostGetComUBRdetail(4711, &record, &length), -1);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(length, 0u);
  const std::uint8_t* states = nullptr;
  ASSERT_EQ(HostGetStartupStates(&states), 0);
  for (int n = 0; n < Platform::kHostStartupStateBytes; ++n) {
    EXPECT_EQ(states[n], n >= 1 && n <= 5 ? 1 : 0) << "default state byte " << n;
  }

  Platform::FILE* f = Platform::fopen("/board.cfg", "w");
  ASSERT_NE(f, nullptr);
  Platform::fputs("fpga = 0x02040801\nstartstates = 2,28,29,x,0\nrecord.18 = u16:0x0304\nrecord.7 = text:PCB-X\nbogus = 1\n", f);
  Platform::fclose(f);
  m_Kernel->ReloadBoardFile(m_Kernel->RunDirectory() + "/board.cfg");
  HostReadFpgaVersion(&fpga);
  EXPECT_EQ(fpga, 0x02040801u);
  ASSERT_EQ(HostGetStartupStates(&states), 0);
  ASSERT_NE(states, nullptr);
  for (int n = 0; n < Platform::kHostStartupStateBytes; ++n) {
    EXPECT_EQ(states[n], n == 2 || n == 28 ? 1 : 0) << "state byte " << n;
  }
  ASSERT_EQ(HostGetComUBRdetail(18, &record, &length), 0);
  ASSERT_EQ(length, 2u);
  EXPECT_EQ(record[0] | (record[1] << 8), 0x0304);
  ASSERT_EQ(HostGetComUBRdetail(7, &record, &length), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record), "PCB-X");
  ASSERT_EQ(HostGetComUBRdetail(1000, &record, &length), 0) << "defaults stay for the rest";
  EXPECT_NE(m_Kernel->ConsoleText().find("unknown key \"bogus\" ignored"), std::string::npos);
}

TEST_F(HostServicesTest, ErrorFlagsAreHandedToTheHost) {
  HostRegisterErrorFlag();
  ASSERT_NE(m_Kernel->DebugSwitches(), nullptr);
  m_Kernel->DebugSwitches()[4] = 0x8000;
  EXPECT_EQ(g_DebugSwitches[4], 0x8000u);
}

TEST_F(HostServicesTest, TextTraceWritesItsOwnFileAndStdoutOnRequest) {
  using namespace Simulation::VHX;
  ModuleOptions().InitOptionValues("TRACESTDOUT=Shown;DEBUGFILE=0");
  CTextTraceService hidden("DARU", "Hidden/../x");
  CTextTraceService shown("DARU", "Shown");
  ASSERT_EQ(hidden.WriteLine("first"), 0);
  ASSERT_EQ(shown.WriteLine("second\n"), 0);
  EXPECT_EQ(m_Kernel->ConsoleText().find("first"), std::string::npos);
  EXPECT_NE(m_Kernel->ConsoleText().find("second\n"), std::string::npos);
  char line[32] = {};
  Platform::FILE* f = Platform::fopen("/hosttrace/Hidden____x.txt", "r");
  ASSERT_NE(f, nullptr) << "the name's other characters do not reach the path";
  ASSERT_NE(Platform::fgets(line, sizeof line, f), nullptr);
  Platform::fclose(f);
  EXPECT_STREQ(line, "first\n");
  EXPECT_EQ(CServiceManager::GetInstance().FindService(CServiceBase::kTextTrace, "Shown"), &shown);
  EXPECT_NE(CServiceManager::GetInstance().FindService(CServiceBase::kConsole, "Console"), nullptr);
}

TEST_F(HostServicesTest, ConsoleServiceReadsCommandLines) {
  using namespace Simulation::VHX;
  auto* console = static_cast<CConsoleService*>(
      CServiceManager::GetInstance().FindService(CServiceBase::kConsole, "Console"));
  ASSERT_NE(console, nullptr);
  char buffer[32];
  EXPECT_EQ(console->GetCommand(buffer, sizeof buffer, 20), 0) << "nothing typed";
  m_Kernel->PushConsoleInput("show tasks");
  m_Kernel->PushConsoleInput("quit\r");
  EXPECT_EQ(console->GetCommand(buffer, sizeof buffer, 1000), 10);
  EXPECT_STREQ(buffer, "show tasks");
  EXPECT_EQ(console->GetCommand(buffer, sizeof buffer, 1000), 4);
  EXPECT_STREQ(buffer, "quit");
  EXPECT_EQ(console->WriteOutput("out\n"), 0);
}

TEST(OptionStringTest, ParsesItemsAndKeepsTheFirst1023Characters) {
  Simulation::VHX::CModuleOptionValues values;
  EXPECT_EQ(values.InitOptionValues("A=1; B=two  FLAG;=bad;C="), 4);
  char buffer[8];
  ASSERT_TRUE(values.GetOptionValue("B", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "two");
  EXPECT_STREQ(values.GetOptionValue("FLAG"), "");
  EXPECT_STREQ(values.GetOptionValue("C"), "");
  EXPECT_EQ(values.GetOptionValue("D"), nullptr);
  const std::string tail = std::string(1022, 'x') + ";Z=1";
  values.InitOptionValues(tail.c_str());
  EXPECT_EQ(values.GetOptionValue("Z"), nullptr) << "beyond 1023 characters";
}

}  // namespace

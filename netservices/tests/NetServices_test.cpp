// IP configuration (location and addresses from the host), slot kind and the
// built-in start functions of the network services.
#include <gtest/gtest.h>

#include <cstring>

#include "CIpConfig.h"
#include "CSlotInfo.h"
#include "CSwitchCtrlTask.h"
#include "CTaskController.h"
#include "InProcessHost.h"
#include "NetServiceApps.h"
#include "STaskParameter.h"
#include "Platform.h"
#include "VhxServices.h"

namespace {
using namespace KOR_COM;

class NetServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.moduleAddress = "127.14.1.1";
    settings.mainboardAddress = "127.14.1.2";
    m_Kernel = &Host::BindInProcess(settings);
    General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
  }
  Host::CKernel* m_Kernel = nullptr;
};

TEST_F(NetServicesTest, LocationOptionNamesThePort) {
  const struct {
    const char* text;
    int location;
  } cases[] = {{"F", 0}, {"e", 1}, {"P", 2}, {"N", 3}, {"J", 4}, {"0", 0}, {"4", 4},
               {"5", 5}, {"X", 5}, {"FF", 5}, {"", 5}, {nullptr, 5}};
  for (const auto& c : cases) EXPECT_EQ(CIpConfig::ParseLocation(c.text), c.location) << (c.text ? c.text : "null");
}

TEST_F(NetServicesTest, LocationIsUnknownUntilTheConfiguratorPublishesIt) {
  CIpConfigUtils* utils = CIpConfigUtils::GetInstance();
  const unsigned long before = Platform::tickGet();
  EXPECT_EQ(utils->GetModuleLocation(), kLocationUnknown);
  const unsigned long waitedTicks = Platform::tickGet() - before;
  EXPECT_GE(waitedTicks, 170u) << "waits about 3000 ms (60 ticks a second)";
  std::uint32_t address = 1;
  EXPECT_EQ(utils->GetComLinkAddress(kLocationPortF, &address), -1);
  EXPECT_EQ(address, 0u);
}

TEST_F(NetServicesTest, InitializePublishesTheOptionsLocationAndTheHostsAddresses) {
  Simulation::VHX::ModuleOptions().InitOptionValues("MODULE_LOCATION=N;SLOT_KIND=2");
  ASSERT_EQ(CIpConfig::GetInstance()->Initialize(), 0);
  CIpConfigUtils* utils = CIpConfigUtils::GetInstance();
  EXPECT_EQ(utils->GetModuleLocation(), kLocationPortN);
  std::uint32_t address = 0;
  ASSERT_EQ(utils->GetMainboardComLinkAddress(&address), 0);
  EXPECT_EQ(address, 0x7F0E0102u);
  ASSERT_EQ(utils->GetComLinkAddress(kLocationPortN, &address), 0);
  EXPECT_EQ(address, 0x7F0E0101u);
  EXPECT_EQ(utils->GetComLinkAddress(kLocationPortF, &address), -1) << "no address for another location";
  EXPECT_EQ(CSlotInfo::GetInstance()->GetSlotKind(), 2);
  EXPECT_EQ(CIpConfig::GetInstance()->StartProxy(), 0);
}

TEST_F(NetServicesTest, MalformedLocationFailsAndPublishesUnknown) {
  Simulation::VHX::ModuleOptions().InitOptionValues("MODULE_LOCATION=Q;SLOT_KIND=99");
  EXPECT_EQ(CIpConfig::GetInstance()->Initialize(), -1);
  EXPECT_EQ(CIpConfigUtils::GetInstance()->GetModuleLocation(), kLocationUnknown);
  EXPECT_EQ(CSlotInfo::GetInstance()->GetSlotKind(), 1) << "out of the table: the default";
}

TEST_F(NetServicesTest, SwitchControlTaskStartsOnceAndSaysLinkSwitchingIsNotBuilt) {
  EXPECT_EQ(CSwitchCtrlTask::Start(), 0);
  EXPECT_EQ(CSwitchCtrlTask::Start(), 0);
  const std::string line = "link switching between the two Ethernet ports is not part of this build";
  for (int i = 0; i < 200 && m_Kernel->ConsoleText().find(line) == std::string::npos; ++i) Platform::taskDelay(1);
  const std::string console = m_Kernel->ConsoleText();
  ASSERT_NE(console.find("tSwCtrl---TRACE--- : SwitchCtrl: " + line), std::string::npos);
  EXPECT_EQ(console.find(line, console.find(line) + 1), std::string::npos) << "one task";
}

}  // namespace

// The LN configuration's announcements through the module's start-up client
// to the main board's start-up server, both for real over loopback UDP.
#include <gtest/gtest.h>

#include "CComDOHdf.h"
#include "CComLNConfig.h"
#include "CStartupClient.h"
#include "CStartupServer.h"
#include "StartupTestHost.h"

using namespace KOR_COM::ModBase;

TEST(LNConfigOverLoopback, EveryComponentOfTheOwnModuleAndTheEndOfListReachTheServer) {
  StartupTest::Kernel();
  CStartupClient::SetTimingForTest(100, 100);
  ASSERT_TRUE(CComDOHdf::GetInstance()->ReadUBR());
  MainBoard::CStartupServer server;
  ASSERT_TRUE(server.Start(StartupTest::MainboardAddress(), StartupTest::ModuleAddress()));
  CStartupClient* client = CStartupClient::GetInstance();
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->Init(), 0);

  CComLNConfig& config = CComLNConfig::GetInstance();
  ASSERT_TRUE(config.StoreModuleData());
  config.LNConfig();
  ASSERT_TRUE(config.RegisterCcf("{CCF-1}", 99));
  ASSERT_TRUE(config.SendEndOfList());
  const auto components = server.GetComponents();
  const std::vector<std::string> names = {"Firmware (FW)", "FW-DARU", "FPGA", "Operating system", "Boot system",
                                          "CCF Stack", "CCFGUID", "CCFCOMPKEY", "EOT"};
  ASSERT_EQ(components.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(components[i].name, names[i]);
  EXPECT_EQ(components[0].value1, 80);
  EXPECT_EQ(components[0].value2, 137);
  EXPECT_EQ(components[0].value3, 4);
  EXPECT_EQ(components[6].version, "{CCF-1}");
  EXPECT_EQ(components[8].version, "EOT");
  // Port F: the own module is slot 1.
  EXPECT_TRUE(config.GetSwVersions().Slot(0).known);
  EXPECT_EQ(config.GetSwVersions().Slot(0).components.size(), 8u);

  EXPECT_TRUE(client->ResetForTest());
  server.Stop();
}

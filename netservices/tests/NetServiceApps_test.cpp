// The start and stop functions of SNTP, RSTP and SNMP against the main
// board's session end over the ComMessages connection on loopback: each
// opens its session and registers its report sink, each stop gives both
// back, and a start without a session fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "CComDispatcher.h"
#include "CMainBoardComServer.h"
#include "CMainBoardSessions.h"
#include "CNetServiceClient.h"
#include "CRegister4Rpts.h"
#include "CSessionManager.h"
#include "CSessionManagerHandler.h"
#include "InProcessHost.h"
#include "NetServiceApps.h"
#include "TestSupport.h"

namespace {
using KOR_COM::ModBase::SSoftwareComponent;
using MainBoard::CMainBoardSessions;

std::uint32_t Hash() {
  unsigned h = 2166136261u;
  for (const char* p = NETSERVICES_TEST_TREE; *p != 0; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
}
std::string Address(unsigned last) { return "127.21." + std::to_string(1 + Hash() % 250) + "." + std::to_string(last); }
std::uint16_t Port() { return static_cast<std::uint16_t>(20000 + (Hash() >> 8) % 30000); }

struct SService {
  const char* name;
  int (*start)(std::int32_t, std::int32_t, SSoftwareComponent*);
  int (*stop)(void*);
  KOR_COM::CNetServiceClient& client;
};
std::vector<SService> Services() {
  return {{"SNTP", &SNTP_StartApp, &SNTP_StopApp, SNTP::CReportClient::GetInstance()},
          {"RSTP", &RSTP_StartApp, &RSTP_StopApp, KOR_COM::RSTP::CRstpReportClient::GetInstance()},
          {"SNMP", &SNMP_StartApp, &SNMP_StopApp, SNMP::CSnmpReportClient::GetInstance()}};
}

class NetServiceAppsTest : public ::testing::Test {
 protected:
  NetServiceAppsTest() : m_Kernel(Host::BindInProcess()), m_Board(m_Server), m_Manager(m_Handler) {}
  void SetUp() override {
    ASSERT_TRUE(m_Server.Start(Address(2), Port()));
    m_Dispatcher.SetPeer(Address(2), Port());
    m_Dispatcher.SetLocalAddress(Address(1));
    m_Dispatcher.SetLocation(0);
    m_Dispatcher.ReserveHandlerType();
    m_Dispatcher.ReserveHandlerType();
    ASSERT_TRUE(m_Dispatcher.RegisterHandler(m_Handler));
    ASSERT_EQ(m_Manager.Initialize(), 0);
    m_Manager.UseModuleLocation(0);
    ASSERT_TRUE(m_Dispatcher.Initialize(true));
    ASSERT_TRUE(m_Handler.AllocReqOriginators(m_Dispatcher));
    ASSERT_TRUE(m_Server.WaitConnected(3000));
  }
  void TearDown() override {
    for (const SService& s : Services()) s.client.Close();
    m_Handler.Shutdown();
    m_Dispatcher.Shutdown();
    m_Server.Stop();
  }

  Host::CKernel& m_Kernel;
  MainBoard::CMainBoardComServer m_Server;
  CMainBoardSessions m_Board;
  ComMessages::CComDispatcher m_Dispatcher;
  SessionManager::CSessionManagerHandler m_Handler;
  CSessionManagerCom m_Manager;
};

TEST_F(NetServiceAppsTest, EachServiceOpensItsSessionAndRegistersItsSink) {
  IEC61850::CRegister4Rpts& registry = IEC61850::CRegister4Rpts::GetInstance();
  const std::uint32_t sinksBefore = registry.GetCount();
  std::vector<std::uint32_t> clientIds;
  for (const SService& s : Services()) {
    SSoftwareComponent component;
    ASSERT_EQ(s.start(1, 77, &component), 0) << s.name;
    EXPECT_EQ(component.valid, 1);
    EXPECT_STREQ(component.name, s.name);
    const std::uint32_t id = s.client.GetSessionId();
    CMainBoardSessions::SSession board;
    ASSERT_TRUE(m_Board.Get(id, board)) << s.name;
    EXPECT_EQ(board.name, s.name);
    EXPECT_EQ(board.timeoutMs, 0u);
    EXPECT_EQ(board.flag, 1);
    EXPECT_NE(s.client.GetReportClientId(), 0u);
    clientIds.push_back(s.client.GetReportClientId());
    EXPECT_EQ(s.start(1, 77, &component), 0) << "a second start keeps the one session";
    EXPECT_EQ(s.client.GetSessionId(), id);
  }
  EXPECT_EQ(registry.GetCount(), sinksBefore + 3);
  EXPECT_NE(clientIds[0], clientIds[1]);
  EXPECT_NE(clientIds[1], clientIds[2]);

  for (const SService& s : Services()) {
    const std::uint32_t id = s.client.GetSessionId();
    EXPECT_EQ(s.stop(nullptr), 0) << s.name;
    EXPECT_FALSE(m_Board.IsOpen(id)) << s.name;
    EXPECT_EQ(s.client.GetSessionId(), 0u);
    EXPECT_EQ(s.client.GetReportClientId(), 0u);
  }
  EXPECT_EQ(registry.GetCount(), sinksBefore);
}

TEST_F(NetServiceAppsTest, StartFailsWhenTheMainBoardRefusesTheSession) {
  RuntimeTest::CCapturedOutput errors;
  m_Board.SetRefuseOpen(true);
  const std::uint32_t sinksBefore = IEC61850::CRegister4Rpts::GetInstance().GetCount();
  for (const SService& s : Services()) {
    SSoftwareComponent component;
    EXPECT_EQ(s.start(1, 77, &component), -1) << s.name;
    EXPECT_EQ(component.valid, 0) << "nothing reaches the LN configuration";
    EXPECT_EQ(errors.CountMessages(std::string(s.name) + ": opening the session \"" + s.name + "\" failed"), 1);
    EXPECT_EQ(s.client.GetSessionId(), 0u);
  }
  EXPECT_EQ(IEC61850::CRegister4Rpts::GetInstance().GetCount(), sinksBefore) << "no sink stays registered";
}

TEST(NetServiceAppsNoManagerTest, StartFailsWithoutASessionManager) {
  Host::BindInProcess();
  RuntimeTest::CCapturedOutput errors;
  ASSERT_EQ(CSessionManagerCom::GetInstance(), nullptr);
  SSoftwareComponent component;
  EXPECT_EQ(SNTP_StartApp(1, 0, &component), -1);
  EXPECT_EQ(errors.CountHeaders("ErrID[6110]"), 1);
  EXPECT_EQ(SNTP_StopApp(nullptr), 0) << "nothing to give back";
}

}  // namespace

// The start-up client against the main board's start-up server, both for
// real over loopback UDP 5656 (module and main board on their own addresses).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CComDOHdf.h"
#include "CComPlausibChecksModule.h"
#include "CIpConfig.h"
#include "CStartupChannel.h"
#include "CStartupClient.h"
#include "CStartupServer.h"
#include "CTimerTickTask.h"
#include "StartupStates.h"
#include "StartupTestHost.h"

namespace {
using namespace KOR_COM::ModBase;
using namespace StartupTest;

class StartupClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CStartupClient::SetTimingForTest(100, 100);
    CComDOHdf::GetInstance()->ReadUBR();
  }
  void TearDown() override {
    if (CStartupClient* client = CStartupClient::GetInstance()) {
      EXPECT_TRUE(client->ResetForTest());
    }
    m_Server.Stop();
  }
  CStartupClient& StartClient() {
    EXPECT_TRUE(m_Server.Start(MainboardAddress(), ModuleAddress()));
    CStartupClient* client = CStartupClient::GetInstance();
    EXPECT_NE(client, nullptr);
    EXPECT_EQ(client->Init(), 0);
    return *client;
  }
  static std::size_t Position(const std::string& text) { return ConsoleText().find(text); }

  MainBoard::CStartupServer m_Server;
};

TEST_F(StartupClientTest, RegistersWithTheHardwareIdentityAndLearnsTheDeviceMode) {
  m_Server.SetDeviceMode(kModeCommissioning, 7, 8, 1);
  CStartupClient& client = StartClient();
  EXPECT_EQ(client.Init(), 0) << "a second Init answers 0";
  EXPECT_EQ(CStartupClient::GetDeviceMode(), static_cast<std::uint32_t>(kModeCommissioning));
  EXPECT_EQ(CStartupClient::GetModeParameter1(), 7u);
  EXPECT_EQ(CStartupClient::GetModeParameter2(), 8u);
  EXPECT_EQ(CStartupClient::GetModeFlag(), 1);
  EXPECT_NE(Position("CStartupClient: Trying to register at server... (Timeout: 4294967295 s)"), std::string::npos);
  EXPECT_NE(Position("CStartupClient: Successfully registered at server"), std::string::npos);

  // The host's board description: PCB type "SIM-PCB", FPGA 1.0.0 build 1, board release 0x0001.
  const CStartupMsgRegReq r = m_Server.GetRegistration();
  EXPECT_EQ(CStartupMsg::TextOf(r.m_PcbType), "SIM-PCB");
  EXPECT_EQ(CStartupMsg::TextOf(r.m_Cnum), "C00000000");
  EXPECT_EQ(CStartupMsg::TextOf(r.m_Bfnum), "BF0000000");
  EXPECT_EQ(r.m_LocationCode, 1) << "port F";
  EXPECT_EQ(r.m_FpgaPart1, 1u);
  EXPECT_EQ(r.m_FpgaPart4, 1u);
  EXPECT_EQ(r.m_ReleaseMajor, 0);
  EXPECT_EQ(r.m_ReleaseMinor, 1);
}

TEST_F(StartupClientTest, WalkReleasesTheSecondLevelAndTheRunningFlagAndSeesTheModulesStates) {
  m_Server.HoldBefore(DCFPARSED);
  CStartupClient& client = StartClient();
  ASSERT_TRUE(WaitConsole("CStartupClient: Server reached state NFSREADY", 5000));
  EXPECT_FALSE(CStartupClient::IsServerRunning());
  EXPECT_EQ(CountConsole("Server reached state DCFPARSED"), 0) << "held by the server";
  m_Server.Release();
  ASSERT_EQ(CStartupClient::WaitDcfParsed(), 0);
  ASSERT_TRUE(WaitFor([] { return CStartupClient::IsServerRunning(); }, 5000));
  EXPECT_LT(Position("Server reached state RUNUP"), Position("Server reached state NFSREADY"));
  EXPECT_LT(Position("Server reached state DCFPARSED"), Position("Server reached state RUNNING"));
  EXPECT_EQ(client.GetServerStateMask(), StateBit(RUNUP) | StateBit(NFSREADY) | StateBit(DCFPARSED) | StateBit(RUNNING));

  EXPECT_EQ(client.SetOwnState(MODULERDY, true), 0);
  EXPECT_EQ(client.SetOwnState(29, true), -1);
  ASSERT_TRUE(m_Server.WaitModuleState(MODULERDY, 3000));
  EXPECT_EQ(m_Server.GetModuleStateMask(), StateBit(MODULERDY));
  EXPECT_EQ(MainBoard::CStartupServer::DescribeMask(m_Server.GetModuleStateMask()), "MODULERDY");
}

TEST_F(StartupClientTest, FirstReplyWithEveryStateIsHandledInStateOrder) {
  m_Server.SetStateMask(StateBit(RUNNING) | StateBit(DCFPARSED) | StateBit(NFSREADY) | StateBit(RUNUP));
  StartClient();
  ASSERT_TRUE(WaitConsole("Server reached state RUNNING", 5000));
  const std::size_t runup = Position("Server reached state RUNUP");
  const std::size_t nfs = Position("Server reached state NFSREADY");
  const std::size_t dcf = Position("Server reached state DCFPARSED");
  const std::size_t running = Position("Server reached state RUNNING");
  EXPECT_LT(runup, nfs);
  EXPECT_LT(nfs, dcf);
  EXPECT_LT(dcf, running);
  EXPECT_EQ(CountConsole("Server reached state"), 4);
}

TEST_F(StartupClientTest, SilentServerGivesTheTimeoutFromTheTenthMissedReplyOn) {
  CStartupClient& client = StartClient();
  ASSERT_TRUE(WaitConsole("Server reached state RUNUP", 5000));
  m_Server.SetSilent(true);
  ASSERT_TRUE(WaitFor([&] { return client.GetMissedReplies() >= 9; }, 10000));
  EXPECT_EQ(CountConsole("CStartupClient: Server Timeout detected"), 0) << "nine missed replies change nothing";
  ASSERT_TRUE(WaitConsole("CStartupClient: Server Timeout detected", 5000));
  EXPECT_TRUE(WaitConsole("start-up signal 0 (start-up server time-out)", 2000));
  ASSERT_TRUE(WaitConsole("CStartupClient: Server Timeout detected", 5000, 2)) << "repeated while silent";
  EXPECT_GE(CountConsole("CStartupClient: State reply timed out!"), 10);

  m_Server.SetSilent(false);
  ASSERT_TRUE(WaitFor([&] { return client.GetMissedReplies() == 0; }, 5000)) << "a reply resets the count";
}

TEST_F(StartupClientTest, ForcedFallbackCallsTheHostOnce) {
  StartClient();
  ASSERT_TRUE(WaitConsole("Server reached state RUNUP", 5000));
  m_Server.ForceFallback();
  ASSERT_TRUE(WaitConsole("CStartupClient: Server reached state FORCE_COM_FALLBACK", 5000));
  const std::uint32_t requests = m_Server.GetStateRequests();
  ASSERT_TRUE(WaitFor([&] { return m_Server.GetStateRequests() >= requests + 3; }, 5000));
  EXPECT_EQ(CountConsole("start-up signal 16 (FORCE_COM_FALLBACK)"), 1);
}

TEST_F(StartupClientTest, AcknowledgedSendsReachTheServer) {
  CStartupMsgApp app;
  EXPECT_EQ(CStartupClient::GetInstance()->SendAndAcknowledge(app), -1) << "not initialised";
  CStartupClient& client = StartClient();
  CStartupMsg::SetText(app.m_Name, "DNP3");
  CStartupMsg::SetText(app.m_Version, "02.01.00.001");
  app.m_Value3 = 4;
  EXPECT_EQ(client.SendAndAcknowledge(app), 0);
  EXPECT_EQ(client.SendDeviceModeRequest(kModeHwTest, 1, 2), 0);
  const auto components = m_Server.GetComponents();
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0].name, "DNP3");
  EXPECT_EQ(components[0].version, "02.01.00.001");
  const auto modes = m_Server.GetDeviceModeRequests();
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].mode, static_cast<std::uint32_t>(kModeHwTest));
  EXPECT_EQ(modes[0].parameter2, 2u);
}

// A main board that answers acknowledged sends with a state reply.
TEST_F(StartupClientTest, AcknowledgeAnsweredByAnotherTypeFails) {
  CStartupClient& client = StartClient();
  m_Server.Stop();
  CStartupChannel board;
  ASSERT_EQ(board.Create(MainboardAddress(), CStartupChannel::kServerPort, 0, 0), 0);
  std::atomic<int> result{1};
  std::thread sender([&] { result = client.SendDeviceModeRequest(kModeProcess, 0, 0); });
  ASSERT_TRUE(WaitFor(
      [&] {
        CStartupMsg* m = nullptr;
        std::uint32_t from = 0;
        std::uint16_t port = 0;
        if (board.Receive(m, 10, &from, &port) == 0 && m->GetType() == CStartupMsg::kDeviceMode) {
          board.SendTo(CStartupMsgState(CStartupMsg::kStateReply, 1), from, port);
          delete m;
          return true;
        }
        delete m;
        return false;
      },
      5000));
  sender.join();
  EXPECT_EQ(result.load(), -1);
}

// Only the main board steers the start: another sender's datagrams are dropped
// on both ends.
TEST_F(StartupClientTest, DatagramsFromAnotherSenderAreDropped) {
  CStartupClient& client = StartClient();
  ASSERT_TRUE(WaitConsole("Server reached state RUNUP", 5000));
  CStartupChannel intruder;
  ASSERT_EQ(intruder.Create(ForeignAddress(), CStartupChannel::kServerPort, 0, 0), 0);
  const std::uint32_t fallback = StateBit(FORCE_COM_FALLBACK) | StateBit(DCFPARSED);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(intruder.SendTo(CStartupMsgState(CStartupMsg::kStateReply, fallback), ModuleAddress(),
                              CStartupClient::kPollPort),
              0);
    ASSERT_EQ(intruder.SendTo(CStartupMsg(), MainboardAddress(), CStartupChannel::kServerPort), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return m_Server.GetDropped() >= 20; }, 5000));
  const std::uint32_t requests = m_Server.GetStateRequests();
  ASSERT_TRUE(WaitFor([&] { return m_Server.GetStateRequests() >= requests + 3; }, 5000));
  EXPECT_EQ(CountConsole("FORCE_COM_FALLBACK"), 0);
  EXPECT_EQ(client.GetServerStateMask() & StateBit(FORCE_COM_FALLBACK), 0u);

  // Waiting datagrams of the intruder on the acknowledge port neither answer
  // nor cut short the wait for the main board's acknowledge.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(intruder.SendTo(CStartupMsgState(CStartupMsg::kStateReply, fallback), ModuleAddress(),
                              CStartupClient::kAckPort),
              0);
  }
  EXPECT_EQ(client.SendDeviceModeRequest(kModeProcess, 0, 0), 0);
  EXPECT_EQ(m_Server.GetDeviceModeRequests().size(), 1u);
}

}  // namespace

namespace {
// The module's first start steps as the module base runs them: the host's
// boot states, the timer tick, the hardware description, the IP
// configuration and the start-up client reach the first-level check, and the
// main board sees the module's states.
TEST_F(StartupClientTest, FirstLevelStepsWithTheHostsStatesPassTheCheck) {
  CComPlausibChecksModule* checks = CComPlausibChecksModule::GetInstance();
  ASSERT_TRUE(checks->SetStepsFromHost());
  checks->SetStep(ONE_MS_TIMERREADY, RCTimerControl::CTimerTickTask::GetInstance()->StartTick() == 0);
  checks->SetStep(UBRREADY, CComDOHdf::GetInstance()->ReadUBR());
  checks->SetStep(IPCONFIGREADY, KOR_COM::CIpConfig::GetInstance()->IsInitialized());
  CStartupClient& client = StartClient();
  checks->SetStep(STRTUPCLIENT, true);
  // The module base's own first-level steps.
  for (std::uint32_t state : {SMNGRREADY, DISPATCHERREADY, DISPATCHERSTARTED, DTMNGRREADY}) checks->SetStep(state, true);
  checks->PrepareFirstLevelVerdict();
  EXPECT_TRUE(checks->FirstLevelVerdict(CStartupClient::GetDeviceMode()));
  EXPECT_TRUE(WaitConsole("[Base] 1st level com startup successful.", 1000));
  ASSERT_TRUE(m_Server.WaitModuleState(DTMNGRREADY, 3000));
  EXPECT_EQ(m_Server.GetModuleStateMask(), CComPlausibChecksModule::kExpectedFirstLevel);
  EXPECT_EQ(client.GetOwnStateMask(), CComPlausibChecksModule::kExpectedFirstLevel);
}
}  // namespace

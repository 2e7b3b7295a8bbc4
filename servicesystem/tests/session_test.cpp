#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CBaseDclHeader.h"
#include "CComDispatcher.h"
#include "CDocument.h"
#include "CMainBoardComServer.h"
#include "CMainTraceMgr.h"
#include "CStringIdConverter.h"
#include "CTcfDeviceInfo.h"
#include "CTcfGlobalTracePoint.h"
#include "CTcfHWComponents.h"
#include "CTcfStartConditions.h"
#include "CTcfStartPoint.h"
#include "CTcfStopConditions.h"
#include "CTcfStopPoint.h"
#include "CTcfTCF.h"
#include "CTcfTracePoint.h"
#include "CTofProcess.h"
#include "CTofStopTime.h"
#include "CTofStringVal.h"
#include "CTofTOF.h"
#include "CTofTraceMsg.h"
#include "CTofTraceMsgData.h"
#include "CTofTraceSession.h"
#include "CTraceTunnelHandler.h"
#include "Platform.h"
#include "ServiceSystem.h"
#include "TestHost.h"
#include "TofFile.h"
#include "TracePoint.h"

using namespace ComMessages;
using namespace ServiceSystem;
using namespace Orvanta::Korvelan::Scl;
using MainBoard::CMainBoardComServer;

namespace {

class CPlaceholderHandler : public CComMessageHandler {
public:
    const char* GetTaskName() const override { return "tPlaceH"; }
    void Dispatch(CComMessage&) override {}
    CComMessage* CreateMessage(const CComMessageHeader&) override { return nullptr; }
};

int32_t Com1() { return 0; }

// A trace configuration for COM1: trace point 500, start point 501, stop
// point 502, global trace point 503; optionally a duration in seconds.
bool WriteTcf(uint32_t durationSeconds)
{
    Platform::mkdir("/main/hd2/trace");
    CDocument doc;
    auto* root = dynamic_cast<CTcfTCF*>(doc.CreateElementChildByNameId(CTcfTCF::kNameId, nullptr, -1, false));
    if (root == nullptr)
        return false;
    root->CreateBaseDclHeader();
    if (CTcfDeviceInfo* info = root->CreateDeviceInfo())
        info->SetDeviceName("Relay 7");
    CTcfHWComponents* com1 = root->CreateHWComponents();
    com1->SetHwComponentPos(CStringIdConverter::GetInstance()->GetSclStringId("COM1"));
    com1->SetFuncInfo(true);
    com1->CreateTracePoint()->SetValue(500);
    com1->CreateStartConditions()->CreateStartPoint()->SetValue(501);
    CTcfStopConditions* stop = com1->CreateStopConditions();
    stop->CreateStopPoint()->SetValue(502);
    if (durationSeconds != 0)
        stop->SetDuration(durationSeconds);
    root->CreateGlobalTracePoint()->SetValue(503);
    return doc.WriteDclFile("/main/hd2/trace/trace.tcf") == 0;
}

class SessionTest : public ::testing::Test {
protected:
    // The host's run directory is the process's: a trace file an earlier
    // test wrote would keep the next session from activating.
    void SetUp() override { Platform::remove("/main/hd2/trace/COM1.tof"); }
    void Connect(const char* moduleAddress, const char* boardAddress)
    {
        ASSERT_TRUE(board.Start(boardAddress));
        dispatcher.SetPeer(boardAddress);
        dispatcher.SetLocalAddress(moduleAddress);
        dispatcher.SetLocation(0);
        dispatcher.RegisterHandler(placeholder);
        CTraceTunnelHandler& tunnel = CTraceTunnelHandler::GetInstance();
        dispatcher.RegisterHandler(tunnel);
        ASSERT_TRUE(dispatcher.Initialize(true));
        ASSERT_TRUE(tunnel.Initialize(dispatcher));
        ASSERT_TRUE(board.WaitConnected(3000));
        SetModuleLocationProvider(&Com1);
        SetStartTraceTunnel(false);   // the test brought the channel up itself
        ServiceSystem::Start();
    }
    void TearDown() override
    {
        EXPECT_TRUE(StopForTests());
        CTraceTunnelHandler::GetInstance().Shutdown();
        dispatcher.Shutdown();
        board.Stop();
    }
    bool WaitState(int32_t wanted, int timeoutMs)
    {
        int32_t state = -1;
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            if (board.GetTraceState(state) && state == wanted)
                return true;
            DelayMs(50);
        }
        return false;
    }

    CTestHost host;
    CMainBoardComServer board;
    CComDispatcher dispatcher;
    CPlaceholderHandler placeholder;
};

} // namespace

TEST_F(SessionTest, RunsASessionFromTheConfigurationAndWritesTheTraceFile)
{
    ASSERT_TRUE(WriteTcf(0));
    Connect(TestAddress(20, 1).c_str(), TestAddress(20, 2).c_str());
    ASSERT_TRUE(WaitState(2, 5000));   // activated at start-up from the configuration

    DARU_TRACE_TEXT(500, "Test::BeforeStart", "not yet");   // traced only while running
    DARU_TRACE_TEXT(501, "Test::StartPoint", "go");
    int32_t command = 0;
    ASSERT_TRUE(board.WaitTraceNotification(command, 3000));
    EXPECT_EQ(command, 5);
    ASSERT_TRUE(WaitState(3, 2000));
    CMainBoardComServer::SValues values;
    ASSERT_TRUE(board.GetVar("DARU.Trace", "status", values));
    EXPECT_EQ(values.values, std::vector<std::string>{"RUNNING"});

    DARU_TRACE_TEXT(500, "Test::Work", "hello");
    DARU_TRACE_INTS(503, "Test::Global", 7, -8);
    DARU_TRACE_TEXT(600, "Test::NotConfigured", "dropped");
    DARU_TRACE_TEXT(502, "Test::StopPoint", "end");
    ASSERT_TRUE(board.WaitTraceNotification(command, 3000));
    EXPECT_EQ(command, 6);
    ASSERT_TRUE(WaitState(4, 3000));

    CDocument tof;
    ASSERT_EQ(tof.ReadDclFile("/main/hd2/trace/COM1.tof"), 0u);
    auto* root = dynamic_cast<CTofTOF*>(tof.GetChildByClassId(CTofTOF::kClassId, 0));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetTraceSessionCount(), 1);
    auto* session = dynamic_cast<CTofTraceSession*>(root->GetChildByClassId(CTofTraceSession::kClassId, 0));
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->GetStopTime(), nullptr);
    std::vector<uint16_t> ids;
    std::vector<std::string> texts;
    for (int i = 0; i < session->GetChildCount(); ++i) {
        auto* msg = dynamic_cast<CTofTraceMsg*>(session->GetChildIfKindOf(CTofTraceMsg::kClassId, i));
        if (msg == nullptr || msg->GetTraceMsgDataCount() == 0)
            continue;
        ids.push_back(*msg->GetTracePointID());
        auto* data = dynamic_cast<CTofTraceMsgData*>(msg->GetChildIfKindOf(CTofTraceMsgData::kClassId, 0));
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->GetFunctionName()->empty());   // function info is on
        if (auto* s = dynamic_cast<CTofStringVal*>(data->GetChildIfKindOf(CTofStringVal::kClassId, 0)))
            texts.push_back(*s->GetValue());
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{501, 500, 503, 502}));
    EXPECT_EQ(texts, (std::vector<std::string>{"go", "hello", "end"}));

    // This process and its tasks are listed.
    ASSERT_EQ(session->GetProcessCount(), 1);
    auto* process = dynamic_cast<CTofProcess*>(session->GetChildByClassId(CTofProcess::kClassId, 0));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(*process->GetProcName(), "DARU");
    EXPECT_GT(process->GetTaskCount(), 0);

    // The same document as XML text as the main board makes it, checked by xmllint.
    ASSERT_TRUE(MainBoard::WriteTofAsXml(tof, "/main/hd2/trace/COM1.xml"));
    const std::string xml = host.RealPath("/main/hd2/trace/COM1.xml");
    // xmllint reports namespace errors without failing: any output is a finding.
    const std::string report = xml + ".lint";
    const std::string check = "xmllint --noout '" + xml + "' > '" + report + "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << xml;
    std::ifstream lint(report);
    const std::string findings((std::istreambuf_iterator<char>(lint)), std::istreambuf_iterator<char>());
    EXPECT_EQ(findings, "") << xml;
}

TEST_F(SessionTest, StatusVariableControlsTheSessionAndADurationEndsIt)
{
    ASSERT_TRUE(WriteTcf(0));
    Connect(TestAddress(21, 1).c_str(), TestAddress(21, 2).c_str());
    ASSERT_TRUE(WaitState(2, 5000));
    // Stop by command while activated: back to READY.
    ASSERT_TRUE(board.SendTraceCommand(3));
    ASSERT_TRUE(WaitState(1, 3000));
    ASSERT_EQ(Platform::remove("/main/hd2/trace/COM1.tof"), Platform::OK);
    ASSERT_TRUE(WriteTcf(1));   // the next session lasts one second

    bool failed = false;
    ASSERT_TRUE(board.SetVar("DARU.Trace", "status", "10", failed));
    EXPECT_TRUE(failed);
    ASSERT_TRUE(board.SetVar("DARU.Trace", "status", "1", failed));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(WaitState(2, 3000));
    CMainBoardComServer::SValues values;
    ASSERT_TRUE(board.GetVar("DARU.Trace", "status", values));
    EXPECT_EQ(values.values, std::vector<std::string>{"ACTIVATED"});
    // The configured duration (1 s, no stop time) ends the session by itself.
    ASSERT_TRUE(WaitState(4, 4000));
}

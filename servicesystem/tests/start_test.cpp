#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CComDispatcher.h"
#include "CMainBoardComServer.h"
#include "CQueuePort.h"
#include "CTask.h"
#include "CTaskController.h"
#include "CTraceTunnelHandler.h"
#include "CWatchAgent.h"
#include "ComOs.h"
#include "ProcessHost.h"
#include "Platform.h"
#include "ServiceSystem.h"
#include "WatchVars.h"

using namespace ServiceSystem;
using MainBoard::CMainBoardComServer;

namespace {
void PutI32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
} // namespace

// The service system as main starts it: the channel comes up toward the
// main board's address of the host settings, as soon as the board listens.
TEST(ServiceSystemStart, BringsUpTheTunnelAndForwardsOtherProcessesErrors)
{
    CTestHost host;
    char boardAddress[64] = {};
    ASSERT_TRUE(Platform::HostMainboardAddress(boardAddress, sizeof boardAddress));
    ASSERT_EQ(std::string(boardAddress), ProcessMainboardAddress());

    // As in the module: the compiled task table is set up before the start.
    General::CTaskController* controller = General::CTaskController::GetInstance();
    if (controller->GetRowCount() == 0)
        controller->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
    // Task objects stay listed after their task ended (an earlier start in
    // this process leaves its own).
    General::TList<General::CTask*> found(General::TAllocator<General::CTask*>(146, 1));
    const int serviceTasks = controller->FindTasksByName(found, "tServiceTask");
    const int traceTasks = controller->FindTasksByName(found, "tTraceMsg");
    ServiceSystem::Start();   // the main board does not listen yet
    // Its tasks are task objects of their rows, listed in the task controller.
    EXPECT_EQ(controller->FindTasksByName(found, "tServiceTask"), serviceTasks + 1);
    EXPECT_EQ(controller->FindTasksByName(found, "tTraceMsg"), traceTasks + 1);
    ComMessages::DelayMs(300);
    CMainBoardComServer board;
    ASSERT_TRUE(board.Start(boardAddress));
    ASSERT_TRUE(board.WaitConnected(8000));

    CWatchAgent* page = GetRootFolder()->GetFolder("Start", true);
    CDiagVarUInt counter(page, "Counter", 0x0000FFFF, 0, 5);
    CMainBoardComServer::SValues values;
    ASSERT_TRUE(board.GetVar("DARU.Start", "Counter", values));
    EXPECT_EQ(values.values, std::vector<std::string>{"5"});
    ASSERT_TRUE(board.GetVar("DARU.Trace", "status", values));
    EXPECT_FALSE(values.failed);

    // An error record of another process on "/ErrorMQ", announced on "/MainSrvQ".
    CQueuePort errors, service;
    ASSERT_EQ(errors.Open("/ErrorMQ", 604, 10, true), 0);
    ASSERT_EQ(service.Open("/MainSrvQ", SServiceMsg::kSize, 50, true), 0);
    uint8_t record[604] = {};
    PutI32(record, 4);
    PutI32(record + 4, 777);
    PutI32(record + 8, 200);
    std::strcpy(reinterpret_cast<char*>(record + 12), "disk full");
    std::strcpy(reinterpret_cast<char*>(record + 524), "tOther");
    std::strcpy(reinterpret_cast<char*>(record + 556), "KERNEL");
    PutI32(record + 588, 1);
    PutI32(record + 600, 99);
    ASSERT_EQ(errors.Send(record, sizeof record, 0, false), 0);
    SServiceMsg announce;
    announce.type = SServiceMsg::eErrorRecords;
    uint8_t bytes[SServiceMsg::kSize];
    announce.Encode(bytes);
    ASSERT_EQ(service.Send(bytes, sizeof bytes, 0, false), 0);

    ComMessages::CErrorTextMsg error(ComMessages::CComMessageHeader(2, 20));
    ASSERT_TRUE(board.WaitErrorWithId(777, error, 3000));
    EXPECT_EQ(error.m_ModuleName, "KERNEL");
    EXPECT_EQ(error.m_TaskName, "tOther");
    EXPECT_EQ(error.m_Text, "disk full");
    EXPECT_EQ(error.m_Severity, 200);
    EXPECT_EQ(error.m_Response, 1);
    EXPECT_EQ(error.m_TaskId, 99);

    EXPECT_TRUE(StopForTests());
    ComMessages::CTraceTunnelHandler::GetInstance().Shutdown();
    ComMessages::CComDispatcher::GetInstance().Shutdown();
    board.Stop();
}

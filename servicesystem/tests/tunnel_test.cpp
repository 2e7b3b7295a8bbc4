#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CComDispatcher.h"
#include "CMainBoardComServer.h"
#include "CTraceTunnelHandler.h"
#include "CWatchAgent.h"
#include "CallError.h"
#include "TestHost.h"
#include "WatchVars.h"

using namespace ComMessages;
using namespace ServiceSystem;
using MainBoard::CMainBoardComServer;

namespace {

// Takes handler type 1, so that the tunnel gets type 2 as in the module.
class CPlaceholderHandler : public CComMessageHandler {
public:
    const char* GetTaskName() const override { return "tPlaceH"; }
    void Dispatch(CComMessage&) override {}
    CComMessage* CreateMessage(const CComMessageHeader&) override { return nullptr; }
};

// The module's side of the channel with the trace tunnel, and the main board.
class TunnelTest : public ::testing::Test {
protected:
    void Connect(const char* moduleAddress, const char* boardAddress)
    {
        ASSERT_TRUE(board.Start(boardAddress));
        dispatcher.SetPeer(boardAddress);
        dispatcher.SetLocalAddress(moduleAddress);
        dispatcher.SetLocation(0);
        dispatcher.RegisterHandler(placeholder);
        CTraceTunnelHandler& tunnel = CTraceTunnelHandler::GetInstance();
        dispatcher.RegisterHandler(tunnel);
        ASSERT_EQ(tunnel.GetHandlerType(), 2);
        ASSERT_TRUE(dispatcher.Initialize(true));
        ASSERT_TRUE(tunnel.Initialize(dispatcher));
        General::SetErrorSink(&tunnel);
        ASSERT_TRUE(board.WaitConnected(3000));
    }
    void TearDown() override
    {
        General::SetErrorSink(nullptr);
        CTraceTunnelHandler::GetInstance().Shutdown();
        dispatcher.Shutdown();
        board.Stop();
    }

    CTestHost host;
    CMainBoardComServer board;
    CComDispatcher dispatcher;
    CPlaceholderHandler placeholder;
};

} // namespace

TEST_F(TunnelTest, BrowsesTheVirtualTopAndTheDaruTree)
{
    Connect(TestAddress(10, 1).c_str(), TestAddress(10, 2).c_str());
    CWatchAgent* page = GetRootFolder()->GetFolderWithOwner("Browse.Page", 0x0000FFFF, true);
    CDiagVarUInt frames(page, "Frames sent", 0x00010002, 0x00030004, 17);
    CWatchString state(page, "State", 20);
    state.SetValue("running");

    CMainBoardComServer::SNode node;
    ASSERT_TRUE(board.GetNode("", false, node));
    EXPECT_FALSE(node.failed);
    EXPECT_EQ(node.nodeCount, 2);
    EXPECT_EQ(node.varCount, 0);
    CMainBoardComServer::SSubnode sub;
    ASSERT_TRUE(board.CopySubnode(sub));
    EXPECT_EQ(sub.name, "DARU");
    ASSERT_TRUE(board.CopySubnode(sub));
    EXPECT_EQ(sub.name, "Kernel");
    ASSERT_TRUE(board.CopySubnode(sub));
    EXPECT_TRUE(sub.failed);

    std::vector<CMainBoardComServer::SBrowseEntry> entries;
    ASSERT_TRUE(board.Browse("DARU.Browse", false, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "DARU.Browse.Page");
    EXPECT_EQ(entries[0].var.name, "Frames sent");
    EXPECT_EQ(entries[0].var.value, "17");
    EXPECT_EQ(entries[0].var.type, 2);
    EXPECT_EQ(entries[0].var.access, 1);
    EXPECT_EQ(entries[0].var.p1Low, 2);
    EXPECT_EQ(entries[0].var.p1High, 1);
    EXPECT_EQ(entries[0].var.p2Low, 4);
    EXPECT_EQ(entries[0].var.p2High, 3);
    EXPECT_EQ(entries[1].var.value, "running");

    // Only diagnosis variables, and a first part that abbreviates "DARU".
    entries.clear();
    ASSERT_TRUE(board.Browse("DA.Browse", true, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].var.name, "Frames sent");

    ASSERT_TRUE(board.GetNode("DARUX", false, node));
    EXPECT_TRUE(node.failed);
    ASSERT_TRUE(board.GetNode("DARU.Nowhere", false, node));
    EXPECT_TRUE(node.failed);
    EXPECT_EQ(node.nodeCount, 0);
}

TEST_F(TunnelTest, ReadsAndWritesVariables)
{
    Connect(TestAddress(11, 1).c_str(), TestAddress(11, 2).c_str());
    CWatchAgent* page = GetRootFolder()->GetFolder("Settings", true);
    CWatchUInt limit(page, "Limit", "frames", "per second", CBaseVar::eAccessWritable, 10);
    CDiagVarInt fixed(page, "Fixed", 0, 0, -3);

    bool failed = true;
    ASSERT_TRUE(board.SetVar("DARU.Settings", "Limit", "42", failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(limit.Value(), 42u);
    CMainBoardComServer::SValues values;
    ASSERT_TRUE(board.GetVar("DARU.Settings", "Limit", values));
    EXPECT_FALSE(values.failed);
    EXPECT_EQ(values.values, std::vector<std::string>{"42"});

    ASSERT_TRUE(board.SetVar("DARU.Settings", "Fixed", "5", failed));
    EXPECT_TRUE(failed);   // read only from outside
    EXPECT_TRUE(fixed == -3);
    ASSERT_TRUE(board.SetVar("DARU.Settings", "Limit", "many", failed));
    EXPECT_TRUE(failed);
    ASSERT_TRUE(board.GetVar("DARU.Settings", "Missing", values));
    EXPECT_TRUE(values.failed);
    EXPECT_TRUE(values.values.empty());
}

TEST_F(TunnelTest, NodeValuesAreBoundedAndSingleValuesComeWhole)
{
    Connect(TestAddress(12, 1).c_str(), TestAddress(12, 2).c_str());
    CWatchAgent* page = GetRootFolder()->GetFolder("Many", true);
    std::vector<CWatchString*> vars;
    const std::string forty(40, 'x');
    const std::string sixty(60, 'y');
    for (int i = 0; i < 60; ++i) {
        auto* v = new CWatchString(page, ("v" + std::to_string(i)).c_str(), 70);
        v->SetValue(i == 0 ? forty.c_str() : (i == 1 ? sixty.c_str() : "n"));
        vars.push_back(v);
    }
    CMainBoardComServer::SValues values;
    ASSERT_TRUE(board.GetNodeValues("DARU.Many", values));
    EXPECT_FALSE(values.failed);
    ASSERT_EQ(values.values.size(), 50u);
    EXPECT_EQ(values.values[0], std::string(30, 'x'));
    ASSERT_TRUE(board.GetVar("DARU.Many", "v1", values));
    EXPECT_EQ(values.values, std::vector<std::string>{sixty});
    ASSERT_TRUE(board.GetNodeValues("DARU.Gone", values));
    EXPECT_TRUE(values.failed);
    EXPECT_TRUE(values.values.empty());
    for (auto* v : vars)
        delete v;
}

TEST_F(TunnelTest, ErrorReportsReachTheMainBoardAsMessage20)
{
    Connect(TestAddress(13, 1).c_str(), TestAddress(13, 2).c_str());
    CallError(1234, 0, 100, "value %d", 5);
    CErrorTextMsg error(CComMessageHeader(2, 20));
    ASSERT_TRUE(board.WaitErrorWithId(1234, error, 3000));
    EXPECT_EQ(error.m_Response, 0);
    EXPECT_EQ(error.m_Severity, 100);
    EXPECT_EQ(error.m_ModuleName, "DARU");
    EXPECT_EQ(error.m_Text, "value 5");
    EXPECT_NE(error.m_TaskId, 0);
}

TEST_F(TunnelTest, ResponseIdsFromTheMainBoardAreNotAnswered)
{
    Connect(TestAddress(14, 1).c_str(), TestAddress(14, 2).c_str());
    // Message 2 is a response id: no request class, so nothing is answered;
    // the handler reports it (3128) and the channel stays usable.
    ASSERT_TRUE(board.SendRaw(2, 2, -3, {0, 0, 0, 0, 0, 0, 0, 0, 0}));
    CErrorTextMsg error(CComMessageHeader(2, 20));
    ASSERT_TRUE(board.WaitErrorWithId(3128, error, 3000));
    int32_t state = -1;
    ASSERT_TRUE(board.GetTraceState(state));
    EXPECT_EQ(state, 0);   // no trace configuration exists
}

TEST_F(TunnelTest, MalformedRequestIsDroppedAndTheModuleReconnects)
{
    Connect(TestAddress(15, 1).c_str(), TestAddress(15, 2).c_str());
    // A path announced longer than the body: refused, connection rebuilt.
    ASSERT_TRUE(board.SendRaw(2, 1, -1, {0xFF, 0x00, 'D'}));
    ASSERT_TRUE(board.WaitConnected(100));
    const uint32_t accepted = board.GetAcceptCount();
    for (int i = 0; i < 300 && board.GetAcceptCount() == accepted; ++i)
        ComMessages::DelayMs(20);
    EXPECT_GT(board.GetAcceptCount(), accepted);
    ASSERT_TRUE(board.WaitConnected(3000));
    CMainBoardComServer::SNode node;
    ASSERT_TRUE(board.GetNode("", false, node));
    EXPECT_EQ(node.nodeCount, 2);
}

TEST_F(TunnelTest, ReportsMadeBeforeTheMainBoardListensArriveOnceItDoes)
{
    CTraceTunnelHandler& tunnel = CTraceTunnelHandler::GetInstance();
    dispatcher.SetPeer(TestAddress(16, 2).c_str());
    dispatcher.SetLocalAddress(TestAddress(16, 1).c_str());
    dispatcher.RegisterHandler(placeholder);
    dispatcher.RegisterHandler(tunnel);
    General::SetErrorSink(&tunnel);
    EXPECT_FALSE(dispatcher.Initialize(true));
    ASSERT_TRUE(tunnel.Initialize(dispatcher));
    CallError(4321, 1, 200, "before the main board");

    ASSERT_TRUE(board.Start(TestAddress(16, 2).c_str()));
    ASSERT_TRUE(board.WaitConnected(8000));
    CErrorTextMsg error(CComMessageHeader(2, 20));
    ASSERT_TRUE(board.WaitErrorWithId(4321, error, 3000));
    EXPECT_EQ(error.m_Text, "before the main board");
    // The failed connect itself is reported too.
    ASSERT_TRUE(board.WaitErrorWithId(3113, error, 3000));
}

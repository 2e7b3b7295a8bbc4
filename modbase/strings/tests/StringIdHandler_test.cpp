#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "CComDispatcher.h"
#include "CDocument.h"
#include "CMainBoardComServer.h"
#include "CStringIdConverter.h"
#include "CStringIdHandler.h"
#include "CStringIdMaster.h"
#include "CStringIdMessages.h"
#include "IStringTableProvider.h"
#include "CKernel.h"
#include "InProcessHost.h"
#include "ModBaseTestNet.h"
#include "SchemaFactory.h"
#include "XclBuiltinTables.h"

using namespace Orvanta::Korvelan::Scl;
using MainBoard::CMainBoardComServer;
using MainBoard::CStringIdMaster;
using SessionManager::CStringIdHandler;

namespace {

constexpr const char* kOverview = "/tffs0/ramdisk/StringID.ovw";
constexpr const char* kCorrections = "/tffs0/ramdisk/StringID.cor";

// The module's dispatcher with the string-id handler as type 4, and the main
// board's end with the master, over loopback.
class StringIdSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host::BindInProcess();
        InstallSchemaElementFactory();
        CStringIdConverter::DeleteInstance();
        conv = CStringIdConverter::GetInstance();
        conv->SetStringTableProvider(&CAddOnStringTable::GetInstance());
        CStringIdHandler::InstallCallbacks();

        dispatcher.SetPeer(ModBaseTest::MainBoardAddress());
        dispatcher.SetLocalAddress(ModBaseTest::ModuleAddress());
        dispatcher.SetLocation(0);
        for (int i = 0; i < 3; ++i)   // HTTP proxy, trace tunnel, session manager
            dispatcher.ReserveHandlerType();
        ASSERT_TRUE(dispatcher.RegisterHandler(handler()));
        ASSERT_EQ(handler().GetHandlerType(), 4);
    }
    void TearDown() override
    {
        board.Stop();
        handler().Shutdown();
        dispatcher.Shutdown();
        EXPECT_TRUE(ModBaseTest::WaitTasksGone({"comTunnel", "stringIdH", "tMbComSrv"}));
        for (int32_t id = XCL_LAST_READ_ONLY_STRING_ID + 1; id <= 18456; ++id)
            conv->SetFixedStringId(id, id);
        CStringIdConverter::DeleteInstance();
        // The files a synchronisation wrote are not the next test's.
        std::remove(RealPath(kOverview).c_str());
        std::remove(RealPath(kCorrections).c_str());
    }
    static CStringIdHandler& handler() { return CStringIdHandler::GetInstance(); }
    static std::string RealPath(const char* modulePath)
    {
        std::string real;
        Host::CKernel::Instance()->ResolvePath(modulePath, real, false);
        return real;
    }
    void Connect()
    {
        master.Attach(board);
        ASSERT_TRUE(board.Start(ModBaseTest::MainBoardAddress()));
        ASSERT_TRUE(dispatcher.Initialize(true));
        ASSERT_TRUE(handler().Initialize(dispatcher));
        ASSERT_TRUE(board.WaitConnected(3000));
    }

    // A master that answers every question with a 3-byte body.
    class CBadMaster : public MainBoard::IMainBoardHandler {
    public:
        void OnMessage(CMainBoardComServer& server, const ComMessages::CComMessageHeader& h,
                       const std::vector<uint8_t>&) override
        {
            server.SendRaw(h.m_HandlerType, static_cast<uint8_t>(h.m_MessageId + 1),
                           static_cast<int8_t>(-h.m_TransactionSlot), {9, 9, 9});
        }
    };

    CStringIdConverter* conv = nullptr;
    CBadMaster badMaster;
    ComMessages::CComDispatcher& dispatcher = ModBaseTest::Lasting(new ComMessages::CComDispatcher());
    CMainBoardComServer& board = ModBaseTest::Lasting(new CMainBoardComServer());
    // The main board's table lacks the module's add-on ids 18381 to 18456.
    CStringIdMaster master{XCL_LAST_BUILTIN_STRING_ID, kOverview, kCorrections};
};

TEST_F(StringIdSync, OverviewHoldsExactlyTheMissingIdsAndTheCorrectionsAreApplied)
{
    // Texts the main board registered before the module came up keep their ids.
    const int32_t minBoTm = master.AddText("MinBOTm");     // module id 18454
    const int32_t maxBoRet = master.AddText("MaxBORet");   // module id 18456
    Connect();

    conv->SynchronizeWithMaster(kOverview, kCorrections);

    CDocument overview;
    ASSERT_EQ(overview.ReadDclFile(kOverview), 0u);
    CNode* root = overview.GetRootElement();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->CountChildrenByNameId(1198), XCL_ADDON_STRING_COUNT);
    for (int i = 0; i < XCL_ADDON_STRING_COUNT; ++i) {
        CNode* entry = root->GetChildByNameId(1198, i);
        EXPECT_EQ(*entry->GetAttribute(1191).GetInt32(), XCL_FIRST_ADDON_STRING_ID + i);
        EXPECT_EQ(entry->GetAttribute(1190).GetSclString(), g_XclAddOnStrings[i]);
    }

    // Every add-on text now carries the master's id; the old id still reads it.
    EXPECT_EQ(conv->GetSclStringId("MinBOTm"), minBoTm);
    EXPECT_EQ(conv->GetSclStringId("MaxBORet"), maxBoRet);
    EXPECT_EQ(master.LastCorrections().size(), static_cast<size_t>(XCL_ADDON_STRING_COUNT));
    for (const auto& c : master.LastCorrections()) {
        EXPECT_EQ(conv->GetSclStringId(g_XclAddOnStrings[c.original - XCL_FIRST_ADDON_STRING_ID]), c.corrected);
        EXPECT_STREQ(conv->GetBufferFromStringId(c.corrected), master.TextOf(c.corrected).c_str());
    }
    EXPECT_STREQ(conv->GetBufferFromStringId(18456), "MaxBORet");

    // Both files as an independent decoder reads them.
    std::string command = std::string(MODBASE_TEST_PYTHON) + " " + MODBASE_STRING_ID_CHECK + " --decoder " +
                          MODBASE_DCL_DECODER_DIR + " --data " + MODBASE_XCL_DATA_DIR + " --overview " +
                          RealPath(kOverview) + " --first 18381 --last 18456 --corrections " +
                          RealPath(kCorrections) + " --expect";
    for (const auto& c : master.LastCorrections())
        command += " " + std::to_string(c.original) + "=" + std::to_string(c.corrected);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // The console commands show the reassigned ids.
    const std::size_t before = Host::CKernel::Instance()->ConsoleText().size();
    EXPECT_TRUE(ShowIdOfString("MaxBORet"));
    EXPECT_TRUE(ShowStringOfId(minBoTm));
    const std::string console = Host::CKernel::Instance()->ConsoleText();
    const std::string shown = console.size() > before ? console.substr(before) : console;
    EXPECT_NE(shown.find("String: MaxBORet / StringId: " + std::to_string(maxBoRet) + " \n"), std::string::npos);
    EXPECT_NE(shown.find("String: MinBOTm / StringId: " + std::to_string(minBoTm) + " \n"), std::string::npos);
}

TEST_F(StringIdSync, NothingIsWrittenWhenTheMasterKnowsEveryId)
{
    master.SetMaxFixedId(18456);
    master.Attach(board);
    ASSERT_TRUE(board.Start(ModBaseTest::MainBoardAddress()));
    ASSERT_TRUE(dispatcher.Initialize(true));
    ASSERT_TRUE(handler().Initialize(dispatcher));
    conv->SynchronizeWithMaster(kOverview, kCorrections);
    CDocument overview;
    EXPECT_NE(overview.ReadDclFile(kOverview), 0u);
    EXPECT_EQ(conv->GetSclStringId("MaxBORet"), 18456);
}

TEST_F(StringIdSync, UnknownTextsAndIdsAreAskedOfTheMaster)
{
    const int32_t known = master.AddText("a text only the main board knew");
    Connect();
    const int32_t fresh = conv->GetSclStringId("a text the module brings");
    EXPECT_LT(fresh, 0);
    EXPECT_EQ(master.TextOf(fresh), "a text the module brings");
    EXPECT_STREQ(conv->GetBufferFromStringId(known), "a text only the main board knew");
    EXPECT_TRUE(conv->IsValidStringId(known));
    EXPECT_FALSE(conv->IsValidStringId(-4000));
    EXPECT_EQ(handler().GetMasterMaxId(), XCL_LAST_BUILTIN_STRING_ID);
}

TEST_F(StringIdSync, EachCallerKeepsItsOwnTextAndLongTextsComeWhole)
{
    const std::string first(600, 'a');
    const std::string second = std::string(511, 'b');
    const int32_t firstId = master.AddText(first);
    const int32_t secondId = master.AddText(second);
    Connect();

    std::promise<void> firstAsked, secondAsked;
    auto firstTask = std::async(std::launch::async, [&] {
        const char* text = CStringIdHandler::TextOfIdCallback(firstId);
        firstAsked.set_value();
        secondAsked.get_future().wait();
        return std::string(text != nullptr ? text : "(none)");
    });
    firstAsked.get_future().wait();
    const char* other = CStringIdHandler::TextOfIdCallback(secondId);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::string(other), second);
    secondAsked.set_value();
    EXPECT_EQ(firstTask.get(), first);   // not overwritten by the second question
}

TEST_F(StringIdSync, WithoutTheMainBoardQuestionsFailAtOnce)
{
    ASSERT_FALSE(dispatcher.Initialize(true));   // nobody listens
    ASSERT_TRUE(handler().Initialize(dispatcher));
    const uint64_t start = ComMessages::MonotonicMs();
    EXPECT_EQ(handler().GetIdFromString("nobody answers"), 0);
    EXPECT_EQ(CStringIdHandler::TextOfIdCallback(-7), nullptr);
    EXPECT_FALSE(handler().IsValidId(-7));
    EXPECT_EQ(handler().StartMergeWithMaster(18456), 0);
    EXPECT_EQ(handler().GetMasterMaxId(), 0);
    EXPECT_LT(ComMessages::MonotonicMs() - start, 1000u);
}

TEST_F(StringIdSync, UnsolicitedMessagesAreDroppedAndTheChannelGoesOn)
{
    Connect();
    ASSERT_TRUE(board.SendRaw(4, 2, 0, {3, 0, 'a', 'b', 'c'}));   // an answer nobody asked for
    ASSERT_TRUE(board.SendRaw(4, 8, 5, {1, 0, 0, 0}));            // a reply for a free slot
    EXPECT_EQ(handler().GetMasterMaxId(), XCL_LAST_BUILTIN_STRING_ID);
    EXPECT_TRUE(dispatcher.IsConnected(4));
}

TEST_F(StringIdSync, AnswersOfTheWrongShapeFailTheQuestion)
{
    board.SetHandler(4, &badMaster);
    ASSERT_TRUE(board.Start(ModBaseTest::MainBoardAddress()));
    ASSERT_TRUE(dispatcher.Initialize(true));
    ASSERT_TRUE(handler().Initialize(dispatcher));
    handler().SetTimeout(2000);
    EXPECT_EQ(handler().GetMasterMaxId(), 0);
    handler().SetTimeout(CStringIdHandler::kTimeoutMs);
}

// Layout of the bodies, written by hand: little-endian numbers, texts as a
// 16-bit length and the characters.
TEST(StringIdMessages, BodiesHaveTheLayoutOfTheChannel)
{
    struct SCase {
        ComMessages::CComMessage* message;
        std::vector<uint8_t> header;
        std::vector<uint8_t> body;
    };
    SessionManager::CGetIdFromStrReqMsg idOfText("ab");
    SessionManager::CGetStrFromIdReqMsg textOfId(-2);
    SessionManager::CIsValidIdRespMsg valid;
    valid.m_Valid = 1;
    SessionManager::CStartMergeWithMasterReqMsg merge(18456);
    const SCase cases[] = {
        {&idOfText, {4, 3, 5, 0, 0, 0, 0, 4, 0, 0, 0}, {2, 0, 'a', 'b'}},
        {&textOfId, {4, 1, 5, 0, 0, 0, 0, 4, 0, 0, 0}, {0xFE, 0xFF, 0xFF, 0xFF}},
        {&valid, {4, 6, 5, 0, 0, 0, 0, 1, 0, 0, 0}, {1}},
        {&merge, {4, 9, 5, 0, 0, 0, 0, 4, 0, 0, 0}, {0x18, 0x48, 0, 0}},
    };
    for (const SCase& c : cases) {
        ComMessages::CMsgWriter header, body;
        ASSERT_TRUE(ComMessages::EncodeMessage(*c.message, header, body));
        EXPECT_EQ(header.Bytes(), c.header);
        EXPECT_EQ(body.Bytes(), c.body);
    }
}

} // namespace

// The module's session manager against the main board's session end over
// the ComMessages connection on loopback.
#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

#include "CAsyncOperate.h"
#include "CComDispatcher.h"
#include "CMainBoardComServer.h"
#include "CMainBoardSessions.h"
#include "CSessionManager.h"
#include "CSessionManagerHandler.h"
#include "CMsgWriter.h"
#include "CNumIdPath.h"
#include "InProcessHost.h"
#include "LogServiceScan.h"
#include "SessionMessages.h"

using namespace SessionManager;
using MainBoard::CMainBoardSessions;

namespace {

uint32_t Hash()
{
    unsigned h = 2166136261u;
    for (const char* p = SESSION_TEST_TREE; *p != 0; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
}
std::string Address(unsigned last) { return "127.20." + std::to_string(1 + Hash() % 250) + "." + std::to_string(last); }
uint16_t Port() { return static_cast<uint16_t>(20000 + (Hash() >> 8) % 30000); }

class CVar : public ISessionVar {
public:
    explicit CVar(int& ended) : m_Ended(ended) {}
    void OnSessionDestroy(CSession&, uint8_t& deleteMe) override
    {
        ++m_Ended;
        deleteMe = 1;
    }
    const char* GetName() const override { return "var"; }
    int& m_Ended;
};

class Sessions : public ::testing::Test {
protected:
    Sessions() : m_Kernel(Host::BindInProcess()), m_Board(m_Server), m_Manager(m_Handler) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_Server.Start(Address(2), Port()));
        m_Dispatcher.SetPeer(Address(2), Port());
        m_Dispatcher.SetLocalAddress(Address(1));
        m_Dispatcher.SetLocation(0);
        // The session manager is the third handler.
        m_Dispatcher.ReserveHandlerType();
        m_Dispatcher.ReserveHandlerType();
        ASSERT_TRUE(m_Dispatcher.RegisterHandler(m_Handler));
        ASSERT_EQ(m_Handler.GetHandlerType(), 3);
        ASSERT_EQ(m_Manager.Initialize(), 0);
        m_Manager.UseModuleLocation(0);
        ASSERT_TRUE(m_Dispatcher.Initialize(true));
        ASSERT_TRUE(m_Handler.AllocReqOriginators(m_Dispatcher));
        ASSERT_TRUE(m_Server.WaitConnected(3000));
    }
    void TearDown() override
    {
        m_Handler.Shutdown();
        m_Dispatcher.Shutdown();
        m_Server.Stop();
    }
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
        while (!condition()) {
            if (ComMessages::MonotonicMs() > end)
                return false;
            ComMessages::DelayMs(10);
        }
        return true;
    }

    Host::CKernel& m_Kernel;
    MainBoard::CMainBoardComServer m_Server;
    CMainBoardSessions m_Board;
    ComMessages::CComDispatcher m_Dispatcher;
    CSessionManagerHandler m_Handler;
    CSessionManagerCom m_Manager;
};

}  // namespace

TEST_F(Sessions, OpenRefreshAndClose)
{
    const std::string longName(70, 'n');
    CSession* s = m_Manager.OpenSession(longName.c_str(), 30000, 1);
    ASSERT_TRUE(s->IsValid());
    const uint32_t id = s->GetId();
    CMainBoardSessions::SSession board;
    ASSERT_TRUE(m_Board.Get(id, board));
    EXPECT_EQ(board.name, longName);  // the whole name travels
    EXPECT_EQ(board.timeoutMs, 30000u);
    EXPECT_EQ(board.flag, 1);
    EXPECT_EQ(std::string(s->GetName()), std::string(63, 'n'));
    EXPECT_EQ(s->GetTimeoutSeconds(), 30u);

    // Each use of a session with a time-out refreshes it on the main board.
    EXPECT_EQ(m_Manager.GetSession(id), s);
    EXPECT_TRUE(m_Board.WaitUsed(id, 1, 2000));

    EXPECT_TRUE(m_Manager.CloseSession(id));
    EXPECT_FALSE(s->IsValid());
    EXPECT_FALSE(m_Board.IsOpen(id));
    // Closing a free id sends nothing.
    const uint32_t closes = m_Board.GetCloseRequests();
    EXPECT_FALSE(m_Manager.CloseSession(id));
    EXPECT_EQ(m_Board.GetCloseRequests(), closes);
}

TEST_F(Sessions, ShortTimeOutCountsAsNoneAndRefusedOpenGivesTheInvalidSession)
{
    CSession* s = m_Manager.OpenSession("short", 999, 0);
    ASSERT_TRUE(s->IsValid());
    EXPECT_EQ(s->GetTimeoutSeconds(), 0u);
    m_Manager.GetSession(s->GetId());
    EXPECT_FALSE(m_Board.WaitUsed(s->GetId(), 1, 200));

    m_Board.SetRefuseOpen(true);
    CSession* refused = m_Manager.OpenSession("refused", 1000, 0);
    EXPECT_FALSE(refused->IsValid());
    EXPECT_EQ(refused, m_Manager.GetInvalidSession());
}

TEST_F(Sessions, SessionClosedAndConnectionLossFreeSlots)
{
    int ended = 0;
    CSession* a = m_Manager.OpenSession("a", 0, 1);
    CSession* b = m_Manager.OpenSession("b", 0, 1);
    ASSERT_TRUE(a->IsValid() && b->IsValid());
    const uint32_t idA = a->GetId();
    ASSERT_TRUE(a->AddSessionVar(new CVar(ended)));
    // Unknown id: nothing changes.
    m_Board.CloseAndNotify(0x7777);
    m_Board.CloseAndNotify(idA);
    ASSERT_TRUE(WaitFor([&] { return !a->IsValidFor(idA); }));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(b->IsValid());

    m_Server.Disconnect();
    EXPECT_TRUE(WaitFor([&] { return m_Manager.CountUsed() == 0; }));
}

TEST_F(Sessions, AccessChanges)
{
    CSession* s = m_Manager.OpenSession("DNP", 150000, 0);
    ASSERT_TRUE(s->IsValid());
    const uint32_t id = s->GetId();
    EXPECT_EQ(m_Manager.ChangeAccess(id, 2, 0, 2000), s);
    EXPECT_EQ(s->GetAccessRight(), 2);

    // Denied: the slot keeps its rights.
    m_Board.SetDenyAccess(true);
    EXPECT_EQ(m_Manager.ChangeAccess(id, 1, 2, 2000), s);
    EXPECT_EQ(s->GetAccessRight(), 2);

    // No answer: the fallback asks for the rights; previous 0 never grants.
    m_Board.SetDenyAccess(false);
    m_Board.SetSilentAccess(true);
    EXPECT_EQ(m_Manager.ChangeAccess(id, 1, 0, 100), s);
    EXPECT_EQ(s->GetAccessRight(), 2);

    uint8_t value = 9;
    std::string text;
    EXPECT_FALSE(m_Manager.ObserveAccessChange(id, 1, 2, value, text, 100));
    EXPECT_TRUE(WaitFor([&] { return m_Board.GetCancelCount() == 1; }));

    // An access change for an unknown session sends nothing.
    EXPECT_EQ(m_Manager.ChangeAccess(0x5555, 2, 0, 100), m_Manager.GetInvalidSession());
}

TEST_F(Sessions, FullTableClosesTheSessionOnTheMainBoardAgain)
{
    std::vector<CSession*> slots;
    for (uint32_t i = 0; i < CSessionManager::kSlots; ++i) {
        CSession* s = m_Manager.OpenSession(("s" + std::to_string(i)).c_str(), 0, 0);
        ASSERT_TRUE(s->IsValid()) << i;
        slots.push_back(s);
    }
    EXPECT_EQ(m_Board.Count(), 64u);
    CSession* extra = m_Manager.OpenSession("extra", 0, 0);
    EXPECT_FALSE(extra->IsValid());
    // The main board opened it and was told to close it again.
    EXPECT_EQ(m_Board.Count(), 64u);
    EXPECT_EQ(m_Board.GetCloseRequests(), 1u);
}

// A stopped main board that goes on answers the opens the module gave up
// meanwhile: the session each of them opened is closed there again, and
// only such a session.
TEST_F(Sessions, LateAnswerOfAGivenUpOpenClosesTheSessionItOpened)
{
    CSession* held = m_Manager.OpenSession("held", 0, 0);
    ASSERT_TRUE(held->IsValid());
    const uint32_t heldId = held->GetId();

    m_Board.SetHoldOpen(true);
    CSession* givenUp = m_Manager.OpenSession("IEC61850-8-1", 30000, 0);
    EXPECT_FALSE(givenUp->IsValid());
    EXPECT_EQ(m_Board.GetCloseRequests(), 0u);
    m_Board.SetHoldOpen(false);  // opened and answered now
    EXPECT_TRUE(WaitFor([&] { return m_Board.GetCloseRequests() == 1u && m_Board.Count() == 1u; }));
    EXPECT_TRUE(m_Board.IsOpen(heldId));
    EXPECT_EQ(m_Manager.CountUsed(), 1u);

    // Answers that name a session the module holds, or refuse, close nothing.
    for (const auto& [result, id] : {std::pair<uint8_t, uint32_t>{1, heldId}, {0, 0x4242}, {1, 0}}) {
        CByteWordByte late(3, kOpenSessionResponse);
        late.m_First = result;
        late.m_Word = id;
        ComMessages::CMsgWriter body;
        late.Write(body);
        ASSERT_TRUE(m_Server.SendRaw(3, kOpenSessionResponse, 0, body.Bytes()));
    }
    // The handler takes messages in order: once the next open is answered,
    // the answers before it have been handled.
    CSession* next = m_Manager.OpenSession("next", 0, 0);
    ASSERT_TRUE(next->IsValid());
    EXPECT_EQ(m_Board.GetCloseRequests(), 1u);
    EXPECT_TRUE(held->IsValidFor(heldId));
    EXPECT_TRUE(m_Board.IsOpen(heldId));
    EXPECT_EQ(m_Board.Count(), 2u);
}

TEST_F(Sessions, ReusedSlotIsNeverReachedUnderTheOldId)
{
    std::vector<uint32_t> ids;
    CSession* first = nullptr;
    for (uint32_t i = 0; i < CSessionManager::kSlots; ++i) {
        CSession* s = m_Manager.OpenSession("s", 0, 0);
        ASSERT_TRUE(s->IsValid());
        ids.push_back(s->GetId());
        if (i == 0)
            first = s;
    }
    const uint32_t oldId = ids[0];
    m_Board.CloseAndNotify(oldId);
    ASSERT_TRUE(WaitFor([&] { return !first->IsValidFor(oldId); }));
    CSession* reused = m_Manager.OpenSession("new", 0, 0);
    ASSERT_TRUE(reused->IsValid());
    EXPECT_EQ(reused, first);  // the only free slot
    const uint32_t newId = reused->GetId();
    ASSERT_NE(newId, oldId);

    EXPECT_FALSE(first->IsValidFor(oldId));
    EXPECT_FALSE(m_Manager.GetSession(oldId)->IsValid());
    EXPECT_EQ(m_Manager.ChangeAccess(oldId, 2, 0, 100), m_Manager.GetInvalidSession());
    EXPECT_FALSE(m_Manager.CloseSession(oldId));
    EXPECT_TRUE(m_Board.IsOpen(newId));
    EXPECT_EQ(reused->GetAccessRight(), 0);
}

TEST_F(Sessions, NewSessionTakesTheFirstFreeSlotInTableOrder)
{
    CSession* a = m_Manager.OpenSession("a", 0, 0);
    CSession* b = m_Manager.OpenSession("b", 0, 0);
    CSession* c = m_Manager.OpenSession("c", 0, 0);
    const uint32_t aId = a->GetId();
    ASSERT_TRUE(m_Manager.CloseSession(c->GetId()));
    ASSERT_TRUE(m_Manager.CloseSession(aId));
    // a's slot comes first in the table, before c's freed one.
    CSession* d = m_Manager.OpenSession("d", 0, 0);
    ASSERT_TRUE(d->IsValid());
    EXPECT_EQ(d, a);
    EXPECT_FALSE(d->IsValidFor(aId));
    CSession* e = m_Manager.OpenSession("e", 0, 0);
    EXPECT_EQ(e, c);
    EXPECT_NE(e, b);
}

TEST_F(Sessions, SessionClosedDuringAnOpenDoesNotHoldTheOpenUp)
{
    CSession* old = m_Manager.OpenSession("old", 0, 0);
    ASSERT_TRUE(old->IsValid());
    const uint32_t oldId = old->GetId();
    m_Board.CloseBeforeNextOpen(oldId);
    const uint64_t start = ComMessages::MonotonicMs();
    CSession* opened = m_Manager.OpenSession("new", 0, 0);
    EXPECT_TRUE(opened->IsValid());
    EXPECT_LT(ComMessages::MonotonicMs() - start, 3000u);
    EXPECT_TRUE(WaitFor([&] { return !m_Manager.FindSession(oldId)->IsValid(); }));
}

// The log services ask the manager: an id it does not hold is refused; a
// held session sees restricted and tagged entries and may clear a log only
// at log access level 0 or 1 (3 after open).
TEST_F(Sessions, LogServicesSeeOnlyHeldSessionsAtTheirLogAccessLevel)
{
    namespace Log = FirmwareBase::ApplicationFramework::Log;
    ASSERT_EQ(Log::Acsi::GetSessionAccess(), &m_Manager.GetLogSessionAccess());
    CSession* s = m_Manager.OpenSession("IEC61850-8-1", 30000, 0);
    ASSERT_TRUE(s->IsValid());
    const uint32_t id = s->GetId();
    EXPECT_EQ(s->GetLogAccessLevel(), 3);
    struct SCase {
        uint32_t session;
        int32_t level;  // -1: leave as it is
        bool plain, restricted, tagged, clear;
    };
    const SCase cases[] = {
        {id, -1, true, false, false, false},
        {id, 1, true, true, true, true},
        {id, 0, true, true, true, true},
        {id, 2, true, false, false, false},
        {id ^ 0x5A5A, -1, false, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "session " << c.session << " level " << c.level);
        if (c.level >= 0) {
            ASSERT_TRUE(m_Manager.SetLogAccessLevel(c.session, c.level));
        }
        Log::CEntryVisibility plain(c.session), restricted(c.session), tagged(c.session);
        EXPECT_EQ(plain.IsVisible(0x02, 0), c.plain);
        EXPECT_EQ(restricted.IsVisible(0x40, 0), c.restricted);
        EXPECT_EQ(tagged.IsVisible(0x02, 1), c.tagged);
        EXPECT_EQ(Log::Acsi::GetSessionAccess()->MayClearLog(c.session, 1), c.clear);
    }
    ASSERT_TRUE(m_Manager.CloseSession(id));
    EXPECT_FALSE(Log::Acsi::GetSessionAccess()->IsSessionValid(id));
    EXPECT_FALSE(m_Manager.SetLogAccessLevel(id, 1));
}

// The slot is the asynchronous operate's session: the operation is one of
// its variables, under its name; the session's end deletes the idle
// operation and tells its callback so; the slot given to the next session
// does not know it, and an operate on the ended session creates nothing.
TEST_F(Sessions, SlotIsTheSessionOfAnAsynchronousOperate)
{
    struct CCallback : IEC61850::IAsyncOperateCB {
        void OnOperate(const tAsyncOpResult*) override {}
        void OnProcessCmdTerm(const tAsyncOpResult*) override {}
        // Called by the task that ends the session, after the slot's id is gone.
        void OnDelete(uint8_t sessionEnded) override
        {
            if (calls.fetch_add(1) == 0) first = sessionEnded;
        }
        std::atomic<int> calls{0};
        std::atomic<int> first{-1};
    } callback;
    CSession* s = m_Manager.OpenSession("T103", 30000, 0);
    ASSERT_TRUE(s->IsValid());
    const uint32_t id = s->GetId();
    IEC61850::tCompressedPath reference = Orvanta::Korvelan::Scl::CNumIdPath("7/1/20").GetCompressedPath();
    tAsyncOpResult outcome;
    IEC61850::CAsyncOperate* op = IEC61850::CAsyncOperate::GetInstance(outcome, s, reference, true, &callback);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(s->FindSessionVar(IEC61850::CAsyncOperate::MakeName(reference).c_str()), op);
    EXPECT_EQ(IEC61850::CAsyncOperate::GetInstance(outcome, s, reference, false, &callback), op);

    m_Board.CloseAndNotify(id);
    ASSERT_TRUE(WaitFor([&] { return !s->IsValidFor(id) && callback.calls.load() > 0; }));
    ASSERT_EQ(callback.calls.load(), 1);
    ASSERT_EQ(callback.first.load(), 1);

    CSession* next = m_Manager.OpenSession("next", 0, 0);
    ASSERT_TRUE(next->IsValid());
    EXPECT_EQ(next->FindSessionVar(IEC61850::CAsyncOperate::MakeName(reference).c_str()), nullptr);
    const tAsyncOpResult ended = IEC61850::CAsyncOperate::Operate(s, reference, IEC61850::SCtlVal{}, IEC61850::SOrigin{},
                                                                 1, 0, 0, 0, 0, &callback);
    // The slot serves "next" now; its variables are not the old session's,
    // and the operate (without a dispatcher) is refused and ends its object.
    EXPECT_EQ(ended.m_Kind, tAsyncOpResult::kServiceError);
    EXPECT_EQ(next->FindSessionVar(IEC61850::CAsyncOperate::MakeName(reference).c_str()), nullptr);
    ASSERT_TRUE(m_Manager.CloseSession(next->GetId()));
    EXPECT_EQ(IEC61850::CAsyncOperate::Operate(s, reference, IEC61850::SCtlVal{}, IEC61850::SOrigin{}, 1, 0, 0, 0, 0,
                                               &callback)
                  .m_ServiceError,
              3);
}

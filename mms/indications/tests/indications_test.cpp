// Indications and association sessions over loopback with the kit's client.
#include "CMmsIndications.h"

#include "CBoardWaitTask.h"
#include "CMmsClient.h"
#include "InProcessHost.h"
#include "WaitFor.h"
#include "CTestServer.h"

#include "CallError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace Client = MmsKit::Client;
namespace Mms = MmsKit::Mms;

namespace {

std::string ProcessAddress(int n)
{
    unsigned pid = static_cast<unsigned>(::getpid());
    return "127.10." + std::to_string((pid >> 6) & 0xFF) + "." + std::to_string(((pid & 0x3F) << 2) + static_cast<unsigned>(n));
}

class CFakeSessions : public MMS::IAssociationSessions {
public:
    std::uint32_t Open(const char* name, std::uint32_t timeoutMs) override
    {
        ++asked;
        // The main board's answer may be held back: like one that is
        // stopped, it waits while the gate is shut, at most the open's bound.
        {
            std::unique_lock<std::mutex> gate(m_gateLock);
            m_gate.wait_for(gate, std::chrono::milliseconds(timeoutMs), [this] { return !m_shut; });
        }
        std::lock_guard<std::mutex> l(m_lock);
        if (refuse) return 0;
        EXPECT_STREQ(name, "IEC61850-8-1");
        EXPECT_EQ(timeoutMs, 30000u);
        open.insert(++next);
        return next;
    }
    bool StartRefresh(std::uint32_t, std::uint32_t refreshMs) override
    {
        EXPECT_EQ(refreshMs, 15000u);
        return !refreshFails;
    }
    void Close(std::uint32_t session) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        open.erase(session);
    }
    std::size_t OpenCount()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return open.size();
    }
    std::atomic<bool> refuse{false};
    std::atomic<bool> refreshFails{false};
    void Shut(bool shut)
    {
        {
            std::lock_guard<std::mutex> gate(m_gateLock);
            m_shut = shut;
        }
        m_gate.notify_all();
    }
    std::atomic<int> asked{0};
    std::set<std::uint32_t> open;
    std::uint32_t next = 0;

private:
    std::mutex m_gateLock;
    std::condition_variable m_gate;
    bool m_shut = false;
    std::mutex m_lock;
};

struct IndicationsFixture : ::testing::Test {
    void Start(int n)
    {
        address = ProcessAddress(n);
        server = std::make_unique<MmsKit::KitTest::CTestServer>(address);
        server->user.forward = &indications;
    }
    std::string address;
    CFakeSessions sessions;
    MMS::CMmsIndications indications{MMS::SIdentitySettings{}, sessions};
    std::unique_ptr<MmsKit::KitTest::CTestServer> server;
};

// The error ids reported while it is registered.
class CErrorIds : public General::IErrorSink {
public:
    CErrorIds() { General::SetErrorSink(this); }
    ~CErrorIds() override { General::SetErrorSink(nullptr); }
    void ReportError(int errorId, int, int, int, const char*, const char*, const char*) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_ids.insert(errorId);
    }
    bool Seen(int id)
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_ids.count(id) != 0;
    }

private:
    std::mutex m_lock;
    std::multiset<int> m_ids;
};

} // namespace

TEST_F(IndicationsFixture, IdentifyStatusCapabilitiesAndJournalsAnswerForTheModule)
{
    Start(0);
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server->Port()), 0) << c.LastError();
    Mms::SIdentifyResponse id;
    ASSERT_EQ(c.Identify(id), 0);
    EXPECT_EQ(id.vendor, "ORVANTA");
    EXPECT_EQ(id.model, "DARU-CM");
    EXPECT_EQ(id.revision, "1.0");
    Mms::SStatusResponse st{7, 7};
    ASSERT_EQ(c.Status(st), 0);
    EXPECT_EQ(st.logical, 0);
    EXPECT_EQ(st.physical, 0);
    // The journal's entries are the main board's: none is deleted here.
    std::uint32_t deleted = 99;
    ASSERT_EQ(c.InitializeJournal({Mms::Scope::Domain, "LD0", "LOG1"}, deleted), 0) << c.LastError();
    EXPECT_EQ(deleted, 0u);
    Mms::SJournalStatus js;
    ASSERT_EQ(c.ReportJournalStatus({Mms::Scope::Domain, "LD0", "LOG1"}, js), 0);
    EXPECT_EQ(js.entries, 3u);
    EXPECT_NE(c.InitializeJournal({Mms::Scope::Domain, "LD0", "NOLOG"}, deleted), 0);
    // File services without a file transfer are answered with an error.
    Mms::SFileOpenResponse fo;
    EXPECT_NE(c.FileOpen("/COMTRADE/FLT00001.cfg", fo), 0);
}

TEST_F(IndicationsFixture, EachAssociationHoldsOneSessionUntilItEnds)
{
    Start(1);
    {
        Client::CMmsClient a, b;
        ASSERT_EQ(a.Connect(address, server->Port()), 0) << a.LastError();
        ASSERT_EQ(b.Connect(address, server->Port()), 0) << b.LastError();
        EXPECT_EQ(sessions.OpenCount(), 2u);
        int conn = -1;
        server->Sync([&](MmsKit::Server::CMmsServer&) { conn = indications.FindBySession(1); });
        EXPECT_GE(conn, 0);
        ASSERT_EQ(a.Release(), 0);
        for (int i = 0; i < 500 && sessions.OpenCount() != 1; ++i) usleep(2000);
        EXPECT_EQ(sessions.OpenCount(), 1u);
    }
    for (int i = 0; i < 500 && sessions.OpenCount() != 0; ++i) usleep(2000);
    EXPECT_EQ(sessions.OpenCount(), 0u);
    // No session: the association is refused.
    sessions.refuse = true;
    Client::CMmsClient c;
    EXPECT_NE(c.Connect(address, server->Port()), 0);
}

TEST_F(IndicationsFixture, DataSetsMustLieInAnExistingLogicalNode)
{
    Start(2);
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server->Port()), 0) << c.LastError();
    Mms::SVariableRef member{{Mms::Scope::Domain, "LD0", "GGIO1$MX$AnIn"}, {}};
    ASSERT_EQ(c.DefineNamedVariableList({{Mms::Scope::Domain, "LD0", "GGIO1$DS2"}, {member}}), 0) << c.LastError();
    Mms::SNvlAttributes attr;
    EXPECT_EQ(c.GetNamedVariableListAttributes({Mms::Scope::Domain, "LD0", "GGIO1$DS2"}, attr), 0) << c.LastError();
    struct Case {
        const char* item;
        const char* error;
    } cases[] = {{"NOLN$DS", "class 2 code 2"}, {"NODOLLAR", "class 2 code 2"}, {"GGIO1$DS2", "class 2 code 5"}};
    for (const Case& k : cases) {
        EXPECT_EQ(c.DefineNamedVariableList({{Mms::Scope::Domain, "LD0", k.item}, {member}}), -1) << k.item;
        EXPECT_NE(c.LastError().find(k.error), std::string::npos) << k.item << ": " << c.LastError();
    }
    EXPECT_EQ(c.GetNamedVariableListAttributes({Mms::Scope::Domain, "LD0", "NOLN$DS"}, attr), -1);
    EXPECT_NE(c.LastError().find("class 2 code 1"), std::string::npos) << c.LastError();
}

TEST_F(IndicationsFixture, ASessionOrItsTimerThatCannotBeHadIsReported)
{
    Start(3);
    CErrorIds errors;
    // Without a refresh timer the association is accepted all the same.
    sessions.refreshFails = true;
    Client::CMmsClient a;
    ASSERT_EQ(a.Connect(address, server->Port()), 0) << a.LastError();
    EXPECT_TRUE(errors.Seen(4658));
    EXPECT_FALSE(errors.Seen(2781));
    // Without a session it is refused.
    sessions.refuse = true;
    Client::CMmsClient b;
    EXPECT_NE(b.Connect(address, server->Port()), 0);
    EXPECT_TRUE(errors.Seen(2781));
    a.Release();
}

TEST_F(IndicationsFixture, AnAssociationWaitsForItsSessionWhileTheOthersAreServed)
{
    Host::BindInProcess();
    Start(0);
    MMS::CBoardWaitTask task;
    ASSERT_EQ(task.Start([this, &task] { server->OnServiceThread([&task](MmsKit::Server::CMmsServer&) { task.RunDone(); }); }), 0);
    indications.UseWaitTask(&task);
    Client::CMmsClient held;
    ASSERT_EQ(held.Connect(address, server->Port()), 0) << held.LastError();
    // The main board holds its answer back: the next association waits for
    // its session, the held one is answered at once meanwhile.
    sessions.Shut(true);
    Client::SClientConfig patient;
    patient.timeoutMs = 10000;
    Client::CMmsClient waiting(patient);
    std::thread connecting([&] { EXPECT_EQ(waiting.Connect(address, server->Port()), 0) << waiting.LastError(); });
    ASSERT_TRUE(DaruTest::WaitFor([&] { return sessions.asked == 2; }, 3000));
    for (int i = 0; i < 20; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        Mms::SIdentifyResponse id;
        ASSERT_EQ(held.Identify(id), 0) << held.LastError();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(200));
    }
    sessions.Shut(false);
    connecting.join();
    EXPECT_EQ(sessions.OpenCount(), 2u);
    // A client that leaves while its session is being opened: the session
    // that comes afterwards is closed again.
    sessions.Shut(true);
    Client::CMmsClient leaving;
    std::thread dropping([&] { leaving.Connect(address, server->Port()); });
    ASSERT_TRUE(DaruTest::WaitFor([&] { return sessions.asked == 3; }, 3000));
    ::shutdown(leaving.Descriptor(), SHUT_RDWR);
    dropping.join();
    sessions.Shut(false);
    EXPECT_TRUE(DaruTest::WaitFor([&] { return sessions.OpenCount() == 2; }, 3000));
    Mms::SIdentifyResponse id;
    EXPECT_EQ(waiting.Identify(id), 0);
    waiting.Release();
    held.Release();
    EXPECT_TRUE(DaruTest::WaitFor([&] { return sessions.OpenCount() == 0; }, 3000));
    // The server goes first: nothing may call the task after it.
    server.reset();
    indications.UseWaitTask(nullptr);
}

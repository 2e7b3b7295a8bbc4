// The general leaf functions on the kit's server: quality and vendor reads,
// read-only leaves, forwarded leaves without a request bridge, and where a
// forwarded leaf whose answer never comes is completed.
#include "CMmsClient.h"
#include "CMmsRequests.h"
#include "ComBase.h"
#include "CNumIdPath.h"
#include "CTestServer.h"
#include "MmsLeafFunctions.h"

#include <gtest/gtest.h>

#include <future>

namespace KitTest = MmsKit::KitTest;
namespace Mms = MmsKit::Mms;

namespace {

class LeafFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GGIO1: ST.Ind {stVal 3, q 4, t 5}, MX.AnIn {mag.f 11, cnt 13}, CF.name 17.
        Leaf(3).readLeaf = 2;
        Leaf(4).readLeaf = 1;
        Leaf(13).writeLeaf = 5;
        Leaf(17).readLeaf = 4;
        Leaf(11).writeLeaf = 0;
        m_server.Sync([](MmsKit::Server::CMmsServer& s) { MMS::MmsInstallGeneralLeaves(s); });
        ASSERT_EQ(m_client.Connect("127.7.9.1", m_server.Port()), 0) << m_client.LastError();
    }
    MmsKit::SRuntimeElement& Leaf(std::size_t i) { return const_cast<MmsKit::SRuntimeElement&>(m_server.m_ggioVar->type[i]); }
    Mms::SObjectName Name(const char* item) { return {Mms::Scope::Domain, "LD0", item}; }
    struct SAccess {
        MmsKit::SRuntimeElement& leaf;
        MmsKit::Client::CMmsClient* client;
        Mms::SObjectName name;
    };
    SAccess Access(const char* item) { return {Leaf(17), &m_client, Name(item)}; }

    KitTest::CTestServer m_server{"127.7.9.1"};
    MmsKit::Client::CMmsClient m_client;
};

}  // namespace

TEST_F(LeafFunctions, AQualityNeverWrittenReadsInvalidWithFailure)
{
    Mms::SAccessResult r;
    ASSERT_EQ(m_client.Read(Name("GGIO1$ST$Ind$q"), r), 0) << m_client.LastError();
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.data.kind, Mms::DataKind::BitString);
    EXPECT_EQ(r.data.bitCount, 13u);
    ASSERT_EQ(r.data.bytes.size(), 2u);
    EXPECT_EQ(r.data.bytes[0], 0x42);
    EXPECT_EQ(r.data.bytes[1], 0x00);
}

TEST_F(LeafFunctions, TheVendorLeafNamesTheMakerAndReadOnlyLeavesRefuseWrites)
{
    Mms::SAccessResult r;
    ASSERT_EQ(m_client.Read(Name("GGIO1$CF$name"), r), 0) << m_client.LastError();
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.data.text, "ORVANTA");
    Mms::SWriteResult w;
    ASSERT_EQ(m_client.Write(Name("GGIO1$MX$AnIn$cnt"), Mms::SMmsData::Int(5), w), 0);
    EXPECT_FALSE(w.success);
    EXPECT_EQ(w.error, Mms::DataAccessError::kObjectAccessDenied);
}

TEST_F(LeafFunctions, ForwardedLeavesWithoutTheBridgeFailWithHardwareFault)
{
    Mms::SAccessResult r;
    ASSERT_EQ(m_client.Read(Name("GGIO1$ST$Ind$stVal"), r), 0) << m_client.LastError();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, Mms::DataAccessError::kHardwareFault);
    Mms::SWriteResult w;
    ASSERT_EQ(m_client.Write(Name("GGIO1$MX$AnIn$mag$f"), Mms::SMmsData::Float(1.5f), w), 0);
    EXPECT_FALSE(w.success);
    EXPECT_EQ(w.error, Mms::DataAccessError::kHardwareFault);
}

namespace {

// A dispatcher that takes every call and never answers, registered at the
// ComBase as the dispatcher is (id 3).
struct CSilentAccess : KOR_COM::Types::CObserverBase, IEC61850::IServiceAccess {
    CSilentAccess() : CObserverBase("DISPATCHER7_2", 3, 0, 0, this) {}
    void Notify(std::int32_t, std::int32_t) override {}
    int Submit(IEC61850::CAcsiBaseData* record) override { return last = record, ++submitted, 0; }
    std::atomic<int> submitted{0};
    std::atomic<IEC61850::CAcsiBaseData*> last{nullptr};
};

// CF.name of GGIO1 fetched through the bridge (a reference record with an
// object path and the component's path) by a client's read, submitted to
// the silent dispatcher; the test's clock and the pipe to the server's task
// are the test's own.
struct CForwardedRead {
    template <class TAccess>
    explicit CForwardedRead(TAccess fixture) : m_leaf(fixture.leaf)
    {
        const auto bytes = [](const char* text) {
            const auto p = Orvanta::Korvelan::Scl::CNumIdPath(text).GetCompressedPath();
            return std::vector<std::uint8_t>(p.GetData(), p.GetData() + p.GetLength());
        };
        image.paths = {bytes("7/1"), bytes("3")};
        record.basePath = 0;
        record.relativePath = 1;
        m_leaf.readLeaf = 2;
        m_leaf.rtRef = &record;
        EXPECT_EQ(ComBase::RegisterObserver(&access, 0, 0), 0);
        MMS::SRequestHost host;
        host.image = &image;   // the submission interface: the ComBase's dispatcher
        host.sessionOf = [](int) { return 1u; };
        host.nowMs = [this] { return now.load(); };
        host.post = [this](std::int32_t kind, void* object) {
            std::lock_guard<std::mutex> guard(lock);
            if (kind == 1) posted.push_back(object);
            return true;
        };
        requests = std::make_unique<MMS::CMmsRequests>(std::move(host));
        MMS::CMmsRequests::SetInstance(requests.get());
        read = std::async(std::launch::async, [this, client = fixture.client, name = fixture.name] {
            Mms::SAccessResult r;
            client->Read(name, r);
            return r;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (access.submitted.load() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    ~CForwardedRead()
    {
        MMS::CMmsRequests::SetInstance(nullptr);
        m_leaf.rtRef = nullptr;
        EXPECT_EQ(ComBase::UnregisterObserver(&access), 0);
    }
    std::size_t Posted()
    {
        std::lock_guard<std::mutex> guard(lock);
        return posted.size();
    }

    MmsKit::SRuntimeElement& m_leaf;
    MMS::SIec8ParDbImage image;
    MMS::SParDbRtRef record;
    CSilentAccess access;
    std::atomic<std::uint64_t> now{1000};
    std::mutex lock;
    std::vector<void*> posted;
    std::unique_ptr<MMS::CMmsRequests> requests;
    std::future<Mms::SAccessResult> read;
};

}  // namespace

TEST_F(LeafFunctions, AnAnswerTimeOutIsOnlyMarkedByTheTimerAndCompletedWhereThePipeLeads)
{
    CForwardedRead f(Access("GGIO1$CF$name"));
    ASSERT_EQ(f.access.submitted.load(), 1);
    MMS::CMmsRequests& requests = *f.requests;

    // The timer's check (this thread stands for the timer task) only marks
    // and posts the item once its 5000 ms have passed.
    requests.CheckDeadlines();
    EXPECT_EQ(f.Posted(), 0u);
    f.now += MMS::CMmsRequests::kAnswerMs;
    requests.CheckDeadlines();
    ASSERT_EQ(f.Posted(), 1u);
    EXPECT_EQ(f.read.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the leaf was completed outside the server's task";
    // The server's task completes it.
    m_server.Sync([&](MmsKit::Server::CMmsServer&) { requests.CompleteItem(f.posted[0]); });
    const Mms::SAccessResult r = f.read.get();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, Mms::DataAccessError::kHardwareFault);
    EXPECT_EQ(requests.Count(), 0u);
}

// The hand-back of an item deleted at its time-out may come with the
// address of a new item made in its place: the new item is not taken as
// answered until its own answer is in it.
TEST_F(LeafFunctions, AHandBackReachesOnlyAnItemThatHoldsItsAnswer)
{
    CForwardedRead f(Access("GGIO1$CF$name"));
    ASSERT_EQ(f.access.submitted.load(), 1);
    IEC61850::CAcsiBaseData* item = f.access.last.load();
    ASSERT_NE(item, nullptr);

    f.requests->IndRespHandler(item);
    EXPECT_EQ(f.Posted(), 0u) << "an item without its answer was taken as answered";
    item->MarkAnswered();
    f.requests->IndRespHandler(item);
    ASSERT_EQ(f.Posted(), 1u);
    f.requests->IndRespHandler(item);
    EXPECT_EQ(f.Posted(), 1u) << "an answered item was posted twice";
    m_server.Sync([&](MmsKit::Server::CMmsServer&) { f.requests->CompleteItem(f.posted[0]); });
    f.read.get();
    EXPECT_EQ(f.requests->Count(), 0u);
}

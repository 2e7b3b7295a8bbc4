// Association limits, aborts, bad PDUs and leaf functions completing later.
#include "CMmsClient.h"
#include "CTestServer.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <memory>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KitTest = MmsKit::KitTest;
namespace Client = MmsKit::Client;
namespace Server = MmsKit::Server;
namespace Mms = MmsKit::Mms;
using Mms::Scope;

namespace {

bool IdentifyWorks(Client::CMmsClient& c)
{
    Mms::SIdentifyResponse id;
    return c.Identify(id) == 0 && id.vendor == "ORVANTA";
}

// A plain TCP connection to the server, receiving with a 5 s time-out; -1
// when it cannot connect.
int ConnectRaw(const char* address, std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

} // namespace

TEST(MmsKitAssociations, FourAtOnceFifthRefusedWithTransportDisconnect)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<Client::CMmsClient>());
        ASSERT_EQ(clients.back()->Connect(address, server.Port()), 0) << clients.back()->LastError();
    }
    Client::CMmsClient fifth;
    EXPECT_EQ(fifth.Connect(address, server.Port()), -1);
    EXPECT_EQ(fifth.LastError(), "transport disconnected (DR)");
    for (auto& c : clients) EXPECT_TRUE(IdentifyWorks(*c));
    // A released association frees its record for the next client.
    ASSERT_EQ(clients[0]->Release(), 0) << clients[0]->LastError();
    Client::CMmsClient later;
    ASSERT_EQ(later.Connect(address, server.Port()), 0) << later.LastError();
    EXPECT_TRUE(IdentifyWorks(later));
}

TEST(MmsKitAssociations, AbortAndTcpCloseMidRequestLeaveOthersServed)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    // Reads of GGIO1$CF$name wait for a leaf that never completes by itself.
    std::vector<Server::CLeafCall*> held;
    server.Sync([&](Server::CMmsServer& s) {
        s.SetReadLeaves({nullptr, [](Server::CLeafCall& call) {
                             auto* list = static_cast<std::vector<Server::CLeafCall*>*>(call.variable->user);
                             list->push_back(&call);
                         }});
    });
    server.m_ggioVar->user = &held;
    // Bind the leaf of CF.name to read function 1.
    const_cast<MmsKit::SRuntimeElement&>(server.m_ggioVar->type[server.m_ggioVar->type.size() - 3]).readLeaf = 1;

    Client::SClientConfig quick;
    quick.timeoutMs = 300;
    Client::CMmsClient stay, aborter(quick), dropper(quick);
    ASSERT_EQ(stay.Connect(address, server.Port()), 0);
    ASSERT_EQ(aborter.Connect(address, server.Port()), 0);
    ASSERT_EQ(dropper.Connect(address, server.Port()), 0);
    Mms::SAccessResult r;
    EXPECT_EQ(aborter.Read({Scope::Domain, "LD0", "GGIO1$CF$name"}, r), -1);   // times out, leaf held
    EXPECT_EQ(dropper.Read({Scope::Domain, "LD0", "GGIO1$CF$name"}, r), -1);
    aborter.Abort();
    dropper.Drop();
    for (int i = 0; i < 200 && server.m_ggioVar->user; ++i) {
        bool gone = false;
        server.Sync([&](Server::CMmsServer& s) { gone = s.AssociationCount() == 1; });
        if (gone) break;
    }
    // Completing the held leaves of the ended associations sends nothing and
    // frees them.
    server.Sync([&](Server::CMmsServer& s) {
        EXPECT_EQ(s.AssociationCount(), 1u);
        for (auto* call : held) s.LeafDone(*call, true);
        held.clear();
    });
    EXPECT_TRUE(IdentifyWorks(stay));
    ASSERT_EQ(stay.Read({Scope::Domain, "LD0", "GGIO1$MX$AnIn$cnt"}, r), 0) << stay.LastError();
    EXPECT_TRUE(r.success);
}

TEST(MmsKitAssociations, LeafFunctionsCompleteLaterAndFailuresCarryTheirCode)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    std::vector<Server::CLeafCall*> held;
    server.m_ggioVar->user = &held;
    server.Sync([&](Server::CMmsServer& s) {
        s.SetReadLeaves({nullptr, [](Server::CLeafCall& call) {
                             static_cast<std::vector<Server::CLeafCall*>*>(call.variable->user)->push_back(&call);
                         }});
        s.SetWriteLeaves({nullptr, [](Server::CLeafCall& call) {
                              call.errorCode = Mms::DataAccessError::kObjectAccessDenied;
                              call.server->LeafDone(call, false);
                          }});
    });
    auto& q = const_cast<MmsKit::SRuntimeElement&>(server.m_ggioVar->type[4]);   // ST.Ind.q
    q.readLeaf = 1;
    q.writeLeaf = 1;
    std::thread completer([&] {
        for (int i = 0; i < 500; ++i) {
            bool done = false;
            server.Sync([&](Server::CMmsServer& s) {
                if (held.empty()) return;
                // Fill the quality while completing: 13 bits, validity invalid.
                std::uint8_t* d = held[0]->data;
                d[0] = 13;
                d[1] = 0;
                d[2] = 0x40;
                d[3] = 0x00;
                s.LeafDone(*held[0], true);
                held.clear();
                done = true;
            });
            if (done) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server.Port()), 0);
    Mms::SAccessResult r;
    ASSERT_EQ(c.Read({Scope::Domain, "LD0", "GGIO1$ST$Ind"}, r), 0) << c.LastError();
    completer.join();
    ASSERT_TRUE(r.success);
    ASSERT_EQ(r.data.children.size(), 3u);
    EXPECT_EQ(r.data.children[1].bitCount, 13u);
    EXPECT_EQ(r.data.children[1].bytes[0], 0x40);
    Mms::SWriteResult wr;
    std::vector<std::uint8_t> bits{0, 0};
    ASSERT_EQ(c.Write({Scope::Domain, "LD0", "GGIO1$ST$Ind$q"}, Mms::SMmsData::Bits(bits, 13), wr), 0);
    EXPECT_FALSE(wr.success);
    EXPECT_EQ(wr.error, Mms::DataAccessError::kObjectAccessDenied);
}

TEST(MmsKitAssociations, BadPdusAreRejectedAndTheAssociationStays)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server.Port()), 0);
    struct Case {
        std::vector<std::uint8_t> pdu;
        std::uint8_t rejectTag;   // context tag of the reject reason
    } cases[] = {
        {{0xA0, 0x05, 0x02, 0x01, 0x07, 0xBF, 0x7F}, 0x81},           // truncated service: invalid argument
        {{0xA0, 0x06, 0x02, 0x01, 0x07, 0x9F, 0x3A, 0x00}, 0x81},     // unknown service 58
        {{0xA0, 0x06, 0x02, 0x01, 0x07, 0xA4, 0x01, 0x00}, 0x81},     // read without variable access
        {{0xBE, 0x00}, 0x85},                                         // unknown PDU type
    };
    for (const Case& k : cases) {
        std::vector<std::uint8_t> answer;
        ASSERT_EQ(c.SendRawPdu(k.pdu, answer), 0) << c.LastError();
        ASSERT_GE(answer.size(), 2u);
        EXPECT_EQ(answer[0], 0xA4);   // RejectPDU
        bool found = false;
        for (std::uint8_t b : answer) found = found || b == k.rejectTag;
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(IdentifyWorks(c));
}

TEST(MmsKitAssociations, NameListStaysWithinASmallPduAndContinuesAfterTheLastName)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    Client::SClientConfig small;
    small.initiate.localDetail = 200;   // the server takes the smaller PDU size
    Client::CMmsClient c(small), big;
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();
    ASSERT_EQ(big.Connect(address, server.Port()), 0) << big.LastError();
    EXPECT_EQ(c.Negotiated().localDetail, 200);
    Mms::SGetNameListRequest req{Mms::ObjectClass::kNamedVariable, Scope::Domain, "LD0", {}};
    Mms::SGetNameListResponse first;
    ASSERT_EQ(c.GetNameList(req, first), 0) << c.LastError();
    EXPECT_TRUE(first.moreFollows);
    std::vector<std::string> pieced, whole;
    ASSERT_EQ(c.GetAllNames(req, pieced), 0) << c.LastError();
    ASSERT_EQ(big.GetAllNames(req, whole), 0) << big.LastError();
    EXPECT_GT(whole.size(), first.names.size());
    EXPECT_EQ(pieced, whole);
}

TEST(MmsKitAssociations, ALongNameListComesInByteOrderAndPagesGiveEveryNameOnce)
{
    // 300 logical nodes whose components come in type order (ST before MX),
    // a name between a node and its components ("GGIO7#"), and small PDUs:
    // a few thousand names in dozens of pages.
    std::vector<std::uint8_t> data(301 * 64, 0);   // outlives the server
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    std::vector<std::string> expected;
    server.Sync([&](Server::CMmsServer& s) {
        std::uint32_t type = 0;
        s.Types().CreateFromText(KitTest::CTestServer::kGgioType, "BIG_T", type);
        MmsKit::SDomain* ld = s.Vmd().AddDomain("BIG", 400, 1, 0, true);
        for (int i = 0; i < 300; ++i) {
            std::string name = "GGIO" + std::to_string(i);
            s.Vmd().AddVariable(MmsKit::Scope::Domain, ld, name, type, s.Types(), data.data() + 64 * i, 64, true)
                ->logicalNode = true;
        }
        s.Vmd().AddVariable(MmsKit::Scope::Domain, ld, "GGIO7#", type, s.Types(), data.data() + 64 * 300, 64, true);
        s.Vmd().ListNames(MmsKit::NameClass::Variable, MmsKit::Scope::Domain, ld, nullptr, expected);
    });
    ASSERT_GT(expected.size(), 3000u);
    ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));
    Client::SClientConfig small;
    small.initiate.localDetail = 1000;
    Client::CMmsClient c(small);
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();

    Mms::SGetNameListRequest req{Mms::ObjectClass::kNamedVariable, Scope::Domain, "BIG", {}};
    std::vector<std::string> all;
    std::size_t pages = 0;
    for (bool more = true; more && pages < 1000; ++pages) {
        Mms::SGetNameListResponse page;
        ASSERT_EQ(c.GetNameList(req, page), 0) << c.LastError();
        ASSERT_FALSE(page.names.empty());
        if (req.continueAfter) {
            EXPECT_GT(page.names.front(), *req.continueAfter);
        }
        all.insert(all.end(), page.names.begin(), page.names.end());
        req.continueAfter = page.names.back();
        more = page.moreFollows;
    }
    EXPECT_GT(pages, 10u);
    EXPECT_EQ(all, expected);
    auto at = std::find(all.begin(), all.end(), "GGIO7#");
    ASSERT_NE(at, all.end());
    EXPECT_EQ(*(at - 1), "GGIO7");
    EXPECT_EQ(*(at + 1), "GGIO7$CF");

    // With a large PDU a page still holds no more names than a decoder
    // takes: every page decodes.
    Client::CMmsClient big;
    ASSERT_EQ(big.Connect(address, server.Port()), 0) << big.LastError();
    std::vector<std::string> whole;
    ASSERT_EQ(big.GetAllNames({Mms::ObjectClass::kNamedVariable, Scope::Domain, "BIG", {}}, whole), 0)
        << big.LastError();
    EXPECT_EQ(whole, expected);

    // A page after a name that is not in the list starts at the next one.
    req.continueAfter = "GGIO7$MX$AnIn$mag$g";
    Mms::SGetNameListResponse page;
    ASSERT_EQ(c.GetNameList(req, page), 0) << c.LastError();
    ASSERT_FALSE(page.names.empty());
    EXPECT_EQ(page.names.front(), "GGIO7$ST");
}

TEST(MmsKitAssociations, ADomainOfMoreNamesThanOnePageIsListedThroughContinuation)
{
    // 1500 short names fit one PDU of the default size: the server stops a
    // page at kMaxNameListPage names and the client goes on after the last.
    std::vector<std::uint8_t> data(8, 0);   // outlives the server
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    std::vector<std::string> expected;
    server.Sync([&](Server::CMmsServer& s) {
        std::uint32_t type = 0;
        s.Types().CreateFromText("Bool", "B_T", type);
        MmsKit::SDomain* ld = s.Vmd().AddDomain("WIDE", 1600, 1, 0, true);
        for (int i = 0; i < 1500; ++i)
            s.Vmd().AddVariable(MmsKit::Scope::Domain, ld, "V" + std::to_string(i), type, s.Types(), data.data(), 1, true);
        s.Vmd().ListNames(MmsKit::NameClass::Variable, MmsKit::Scope::Domain, ld, nullptr, expected);
    });
    ASSERT_EQ(expected.size(), 1500u);
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();
    Mms::SGetNameListRequest req{Mms::ObjectClass::kNamedVariable, Scope::Domain, "WIDE", {}};
    Mms::SGetNameListResponse first;
    ASSERT_EQ(c.GetNameList(req, first), 0) << c.LastError();
    EXPECT_EQ(first.names.size(), Mms::kMaxNameListPage);
    EXPECT_TRUE(first.moreFollows);
    std::vector<std::string> all;
    ASSERT_EQ(c.GetAllNames(req, all), 0) << c.LastError();
    EXPECT_EQ(all, expected);
}

TEST(MmsKitAssociations, ConcludeRefusedWhileAFileIndicationIsPendingAndLateAnswerIsDropped)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    Server::CIndication* held = nullptr;
    server.Sync([&](Server::CMmsServer&) {
        server.user.hook = [&](Server::CMmsServer&, Server::CIndication& ind) {
            if (ind.ServiceNumber() != Mms::Service::kFileRead) return false;
            held = &ind;
            return true;
        };
    });
    Client::SClientConfig quick;
    quick.timeoutMs = 300;
    Client::CMmsClient c(quick), other;
    ASSERT_EQ(c.Connect(address, server.Port()), 0);
    ASSERT_EQ(other.Connect(address, server.Port()), 0);
    Mms::SFileReadResponse r;
    EXPECT_EQ(c.FileRead(1, r), -1);   // the answer is held back
    EXPECT_EQ(c.Release(), -1);
    EXPECT_EQ(c.LastServiceError().errorClass, Mms::ErrorClass::kConclude);
    EXPECT_EQ(c.LastServiceError().code, 1);
    c.Abort();
    // The file task answers after the association has gone: nothing is sent.
    for (int i = 0; i < 100; ++i) {
        std::size_t n = 2;
        server.Sync([&](Server::CMmsServer& s) { n = s.AssociationCount(); });
        if (n == 1) break;
    }
    int rc = 0;
    server.Sync([&](Server::CMmsServer& s) {
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->Orphaned());
        const std::uint8_t data[] = {1};
        rc = s.RespondFileRead(*held, data, false);
    });
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(IdentifyWorks(other));
}

TEST(MmsKitAssociations, ASocketThatNeverAssociatesIsClosedAndFreesItsRecord)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address, 1, 1500);
    int fd = ConnectRaw(address.c_str(), server.Port());
    ASSERT_GE(fd, 0);
    // Silent peer: closed by the server after the time-out.
    char b;
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0);
    ::close(fd);
    bool logged = false;
    for (const std::string& line : server.Log())
        logged = logged || line.find("no connection request within") != std::string::npos;
    EXPECT_TRUE(logged);
    // The only association record is free again.
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();
    EXPECT_TRUE(IdentifyWorks(c));
}

TEST(MmsKitAssociations, AnInvalidTpduIsAnsweredWithErOfItsCauseAndTheConnectionEnds)
{
    // ER: TPKT, LI, 0x70, DST-REF, reject cause (0 unspecified, 1 invalid
    // parameter code, 2 invalid TPDU type, 3 invalid parameter value), then
    // the invalid-TPDU parameter 0xC1 holding the refused TPDU.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request, answer;
    } cases[] = {
        {"expedited data is not class 0",
         {0x03, 0x00, 0x00, 0x07, 0x02, 0x10, 0x80},
         {0x03, 0x00, 0x00, 0x0E, 0x09, 0x70, 0x00, 0x00, 0x02, 0xC1, 0x03, 0x02, 0x10, 0x80}},
        {"CR with TPDU size code 14 (16384)",
         {0x03, 0x00, 0x00, 0x0E, 0x09, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00, 0xC0, 0x01, 0x0E},
         {0x03, 0x00, 0x00, 0x15, 0x10, 0x70, 0x12, 0x34, 0x03, 0xC1, 0x0A,
          0x09, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00, 0xC0, 0x01, 0x0E}},
        {"CR with TPDU size code 6 (64)",
         {0x03, 0x00, 0x00, 0x0E, 0x09, 0xE0, 0x00, 0x00, 0x00, 0x07, 0x00, 0xC0, 0x01, 0x06},
         {0x03, 0x00, 0x00, 0x15, 0x10, 0x70, 0x00, 0x07, 0x03, 0xC1, 0x0A,
          0x09, 0xE0, 0x00, 0x00, 0x00, 0x07, 0x00, 0xC0, 0x01, 0x06}},
        {"CR with a two-byte TPDU size",
         {0x03, 0x00, 0x00, 0x0F, 0x0A, 0xE0, 0x00, 0x00, 0x00, 0x08, 0x00, 0xC0, 0x02, 0x00, 0x0D},
         {0x03, 0x00, 0x00, 0x16, 0x11, 0x70, 0x00, 0x08, 0x03, 0xC1, 0x0B,
          0x0A, 0xE0, 0x00, 0x00, 0x00, 0x08, 0x00, 0xC0, 0x02, 0x00, 0x0D}},
    };
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    for (const Case& t : cases) {
        int fd = ConnectRaw(address.c_str(), server.Port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, t.request.data(), t.request.size(), 0), static_cast<ssize_t>(t.request.size()));
        // Everything until the server closes: the ER and nothing else.
        std::uint8_t buf[64];
        std::size_t got = 0;
        for (ssize_t n; (n = ::recv(fd, buf + got, sizeof buf - got, 0)) > 0;) got += static_cast<std::size_t>(n);
        ::close(fd);
        EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + got), t.answer) << t.what;
    }
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();
}

namespace {

// Sends a COTP CR (class 0, no options) and waits for the CC.
bool SendCrAndWaitCc(int fd)
{
    const std::uint8_t cr[] = {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00};
    if (::send(fd, cr, sizeof cr, 0) != static_cast<ssize_t>(sizeof cr)) return false;
    std::uint8_t b[64];
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    return n > 5 && b[5] == 0xD0;
}

} // namespace

TEST(MmsKitAssociations, SilentConnectionsGiveWayToAClientThatAssociates)
{
    std::string address = KitTest::ProcessAddress(0);
    // Time-outs far beyond the test: only displacement can let clients in,
    // at once for those that sent nothing, after 100 ms for those that sent
    // their CR and stopped.
    KitTest::CTestServer server(address, 4, 60000, 100);
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(ConnectRaw(address.c_str(), server.Port()));
        ASSERT_GE(silent.back(), 0);
    }
    // Three of them also send their connection request and then stay silent.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendCrAndWaitCc(silent[static_cast<std::size_t>(i)]));
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < 4; ++i) {
        auto start = std::chrono::steady_clock::now();
        // Refused while those that sent their CR are still within their step.
        ASSERT_TRUE(DaruTest::WaitFor([&] {
            clients.push_back(std::make_unique<Client::CMmsClient>());
            if (clients.back()->Connect(address, server.Port()) == 0) return true;
            clients.pop_back();
            return false;
        }, 1000, 20)) << i;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_TRUE(IdentifyWorks(*clients.back()));
    }
    // Associated connections are never displaced: a fifth one is refused,
    // and so is it after more silent connections.
    for (int i = 0; i < 3; ++i) silent.push_back(ConnectRaw(address.c_str(), server.Port()));
    Client::CMmsClient fifth;
    EXPECT_EQ(fifth.Connect(address, server.Port()), -1);
    EXPECT_EQ(fifth.LastError(), "transport disconnected (DR)");
    for (auto& c : clients) EXPECT_TRUE(IdentifyWorks(*c));
    bool displaced = false;
    for (const std::string& line : server.Log()) displaced = displaced || line.find("goes to a newer") != std::string::npos;
    EXPECT_TRUE(displaced);
    for (int fd : silent)
        if (fd >= 0) ::close(fd);
}

TEST(MmsKitAssociations, ConnectionRequestAndInitiateHaveTheirOwnShortTimeOut)
{
    std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address, 1, 700);
    int fd = ConnectRaw(address.c_str(), server.Port());
    ASSERT_GE(fd, 0);
    // The CR comes late but within its time; the Initiate never comes.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendCrAndWaitCc(fd));
    char b;
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(600));
    EXPECT_LT(took, std::chrono::seconds(4));
    ::close(fd);
    bool logged = false;
    for (const std::string& line : server.Log()) logged = logged || line.find("no association within 700") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(MmsKitAssociations, InitiateProposalsTheServerCannotServeAreRefusedWithTheirInitiateError)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    struct SCase {
        const char* what;
        std::int32_t version, pduSize, calling, called, nesting;
        int refusal;            // initiate error code, -1 accepted
        std::int32_t nestingAnswered;
    };
    const SCase cases[] = {
        {"version 0", 0, 65536, 5, 5, 5, Mms::InitiateError::kVersionIncompatible, 0},
        {"version -1", -1, 65536, 5, 5, 5, Mms::InitiateError::kVersionIncompatible, 0},
        {"PDU size 1", 1, 1, 5, 5, 5, Mms::InitiateError::kMaxSegmentInsufficient, 0},
        {"PDU size just below the floor", 1, 127, 5, 5, 5, Mms::InitiateError::kMaxSegmentInsufficient, 0},
        {"no outstanding calling", 1, 65536, 0, 5, 5, Mms::InitiateError::kMaxServOutstandingCallingInsufficient, 0},
        {"no outstanding called", 1, 65536, 5, 0, 5, Mms::InitiateError::kMaxServOutstandingCalledInsufficient, 0},
        {"nesting -128", 1, 65536, 5, 5, -128, -1, 5},
        {"nesting 3", 1, 65536, 5, 5, 3, -1, 3},
        {"version 2, PDU size at the floor", 2, 128, 5, 5, 5, -1, 5},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.what);
        Client::SClientConfig cfg;
        cfg.initiate.versionNumber = k.version;
        cfg.initiate.localDetail = k.pduSize;
        cfg.initiate.maxServOutstandingCalling = k.calling;
        cfg.initiate.maxServOutstandingCalled = k.called;
        cfg.initiate.nestingLevel = k.nesting;
        Client::CMmsClient c(cfg);
        const int rc = c.Connect(address, server.Port());
        if (k.refusal >= 0) {
            ASSERT_EQ(rc, -1);
            EXPECT_EQ(c.LastServiceError().errorClass, Mms::ErrorClass::kInitiate) << c.LastError();
            EXPECT_EQ(c.LastServiceError().code, k.refusal) << c.LastError();
            continue;
        }
        ASSERT_EQ(rc, 0) << c.LastError();
        EXPECT_EQ(c.Negotiated().versionNumber, 1);
        EXPECT_EQ(c.Negotiated().nestingLevel, k.nestingAnswered);
        EXPECT_EQ(c.Negotiated().localDetail, k.pduSize);
        EXPECT_TRUE(IdentifyWorks(c));
        c.Release();
    }
}

TEST(MmsKitAssociations, RequestsBeyondTheNegotiatedOutstandingLimitAreRejected)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    // Reads of GGIO1$CF$name wait for a leaf that the test completes.
    std::vector<Server::CLeafCall*> held;
    server.Sync([&](Server::CMmsServer& s) {
        s.SetReadLeaves({nullptr, [](Server::CLeafCall& call) {
                             static_cast<std::vector<Server::CLeafCall*>*>(call.variable->user)->push_back(&call);
                         }});
    });
    server.m_ggioVar->user = &held;
    const_cast<MmsKit::SRuntimeElement&>(server.m_ggioVar->type[server.m_ggioVar->type.size() - 3]).readLeaf = 1;

    Client::SClientConfig quick;
    quick.timeoutMs = 300;
    quick.initiate.maxServOutstandingCalled = 3;   // the server takes the smaller limit
    Client::CMmsClient c(quick);
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();
    ASSERT_EQ(c.Negotiated().maxServOutstandingCalled, 3);
    // One read, its request kept, left outstanding; then 19 more at once.
    std::vector<std::uint8_t> request;
    c.OnWire([&](bool sent, std::span<const std::uint8_t> bytes) {
        if (sent) request.assign(bytes.begin(), bytes.end());
    });
    Mms::SAccessResult r;
    EXPECT_EQ(c.Read({Scope::Domain, "LD0", "GGIO1$CF$name"}, r), -1);
    c.OnWire(nullptr);
    std::uint32_t rejectsBefore = 0;
    server.Sync([&](Server::CMmsServer& s) { rejectsBefore = s.Counters().rejects; });
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 19; ++i) burst.insert(burst.end(), request.begin(), request.end());
    ASSERT_EQ(c.SendRawTpkt(burst), 0);
    std::size_t pending = 0;
    std::uint32_t rejects = 0;
    DaruTest::WaitFor([&] {
        server.Sync([&](Server::CMmsServer& s) {
            pending = held.size();
            rejects = s.Counters().rejects - rejectsBefore;
        });
        return pending + rejects >= 20;
    });
    EXPECT_EQ(pending, 3u);
    EXPECT_EQ(rejects, 17u);
    // The first PDU that comes back is a reject of the burst, with its reason.
    Mms::SIdentifyResponse id;
    EXPECT_EQ(c.Identify(id), -1);
    EXPECT_EQ(c.LastRejectCode(), Mms::RejectCode::kMaxServOutstandingExceeded) << c.LastError();
    server.Sync([&](Server::CMmsServer& s) {
        for (auto* call : held) s.LeafDone(*call, true);
        held.clear();
    });
}

TEST(MmsKitAssociations, AHandshakeInProgressIsNotPushedOutByANewerOne)
{
    const std::string address = KitTest::ProcessAddress(2);
    // One association; a connection stops progressing 400 ms after its CC.
    KitTest::CTestServer server(address, 1, 60000, 400);
    const int first = ConnectRaw(address.c_str(), server.Port());
    ASSERT_GE(first, 0);
    ASSERT_TRUE(SendCrAndWaitCc(first));
    // A newer connection's CR waits while the first one's Initiate is
    // still due, and the first one stays.
    const int second = ConnectRaw(address.c_str(), server.Port());
    ASSERT_GE(second, 0);
    const std::uint8_t cr[] = {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00};
    ASSERT_EQ(::send(second, cr, sizeof cr, 0), static_cast<ssize_t>(sizeof cr));
    timeval shortWait{0, 150000};
    for (int fd : {first, second}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
    std::uint8_t b[64];
    EXPECT_LT(::recv(second, b, sizeof b, 0), 0);   // no answer yet
    EXPECT_LT(::recv(first, b, sizeof b, 0), 0);    // nothing, and not closed
    // Once the first has stopped, its record goes to the waiting request.
    timeval longWait{3, 0};
    for (int fd : {first, second}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &longWait, sizeof longWait);
    const ssize_t n = ::recv(second, b, sizeof b, 0);
    EXPECT_TRUE(n > 5 && b[5] == 0xD0) << n;
    EXPECT_EQ(::recv(first, b, 1, 0), 0);
    ::close(first);
    ::close(second);
}

namespace {

// Decides on Initiates only when told (ticks on the service thread).
class CLaterUser : public Server::IServerUser {
public:
    int AssociateInd(Server::CMmsServer&, int conn, const Server::SAssociateInfo&) override
    {
        waiting.push_back(conn);
        return kDecideLater;
    }
    void AssociateGivenUp(Server::CMmsServer&, int conn) override
    {
        givenUp.push_back(conn);
        waiting.erase(std::remove(waiting.begin(), waiting.end(), conn), waiting.end());
    }
    void Indication(Server::CMmsServer& s, Server::CIndication& ind) override
    {
        if (ind.ServiceNumber() == Mms::Service::kIdentify) s.RespondIdentify(ind, {"ORVANTA", "MMSKIT", "1.0"});
        else s.RespondDefault(ind);
    }
    std::vector<int> waiting, givenUp;
};

} // namespace

TEST(MmsKitAssociations, AnInitiateDecidedLaterWaitsWhileTheOthersAreServed)
{
    const std::string address = KitTest::ProcessAddress(3);
    CLaterUser later;   // outlives the server
    KitTest::CTestServer server(address);
    server.user.forward = &later;
    auto waitingCount = [&] {
        std::size_t n = 0;
        server.Sync([&](Server::CMmsServer&) { n = later.waiting.size(); });
        return n;
    };
    // The first client is accepted once the program decides so.
    Client::CMmsClient held;
    std::thread accepting([&] {
        EXPECT_TRUE(DaruTest::WaitFor([&] { return waitingCount() == 1; }, 3000, 5));
        server.Sync([&](Server::CMmsServer& s) {
            EXPECT_EQ(s.AssociateDecided(later.waiting.front(), 0), 0);
            later.waiting.clear();
        });
    });
    ASSERT_EQ(held.Connect(address, server.Port()), 0) << held.LastError();
    accepting.join();
    // A second one waits for its decision far beyond its Initiate time-out
    // (3 s): the held association is served meanwhile, every time.
    Client::SClientConfig patient;
    patient.timeoutMs = 10000;
    Client::CMmsClient second(patient), third;
    std::thread connecting([&] { EXPECT_EQ(second.Connect(address, server.Port()), -1); });
    ASSERT_TRUE(DaruTest::WaitFor([&] { return waitingCount() == 1; }, 3000, 5));
    const auto waitBegun = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - waitBegun < std::chrono::milliseconds(3500)) {
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(IdentifyWorks(held));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(200));
    }
    // Refused when the program says so, with an Initiate error.
    server.Sync([&](Server::CMmsServer& s) {
        ASSERT_EQ(later.waiting.size(), 1u);
        EXPECT_EQ(s.AssociateDecided(later.waiting.front(), 1), 0);
        later.waiting.clear();
    });
    connecting.join();
    EXPECT_NE(second.LastError().find("association refused"), std::string::npos) << second.LastError();
    // A client that closes while it waits gives its decision up: the
    // program is told, and a decision for it is no longer taken.
    std::thread dropping([&] { third.Connect(address, server.Port()); });
    ASSERT_TRUE(DaruTest::WaitFor([&] { return waitingCount() == 1; }, 3000, 5));
    int gone = -1;
    server.Sync([&](Server::CMmsServer&) { gone = later.waiting.front(); });
    ::shutdown(third.Descriptor(), SHUT_RDWR);
    dropping.join();
    EXPECT_TRUE(DaruTest::WaitFor([&] {
        bool told = false;
        server.Sync([&](Server::CMmsServer&) { told = !later.givenUp.empty(); });
        return told;
    }, 3000, 5));
    server.Sync([&](Server::CMmsServer& s) {
        EXPECT_EQ(later.givenUp, std::vector<int>{gone});
        EXPECT_EQ(s.AssociateDecided(gone, 0), -1);
    });
    EXPECT_TRUE(IdentifyWorks(held));
    held.Release();
}

TEST(MmsKitAssociations, ConnectionRequestsWaitForAFreeAssociationInTheirOrder)
{
    const std::string address = KitTest::ProcessAddress(3);
    // Handshakes that never stall within the test.
    KitTest::CTestServer server(address, 1, 60000, 60000);
    Client::CMmsClient held;
    ASSERT_EQ(held.Connect(address, server.Port()), 0) << held.LastError();
    // Two requests come while the one association is held; the older one
    // gets it when it comes free, the younger one then waits its time and
    // is refused.
    const int older = ConnectRaw(address.c_str(), server.Port());
    const int younger = ConnectRaw(address.c_str(), server.Port());
    ASSERT_GE(older, 0);
    ASSERT_GE(younger, 0);
    const std::uint8_t cr[] = {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00};
    ASSERT_EQ(::send(older, cr, sizeof cr, 0), static_cast<ssize_t>(sizeof cr));
    // The younger one's CR surely comes second.
    ASSERT_TRUE(DaruTest::WaitFor([&] {
        bool waits = false;
        server.Sync([&](Server::CMmsServer& s) {
            for (int i = 0; i < 8; ++i) waits = waits || (s.Connection(i) && s.Connection(i)->crWaiting);
        });
        return waits;
    }, 2000, 2));
    ASSERT_EQ(::send(younger, cr, sizeof cr, 0), static_cast<ssize_t>(sizeof cr));
    held.Release();
    std::uint8_t b[64];
    ssize_t n = ::recv(older, b, sizeof b, 0);
    EXPECT_TRUE(n > 5 && b[5] == 0xD0) << n;   // CC
    const auto asked = std::chrono::steady_clock::now();
    n = ::recv(younger, b, sizeof b, 0);
    EXPECT_TRUE(n > 5 && b[5] == 0x80) << n;   // DR
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(800));
    ::close(older);
    ::close(younger);
}

// The server answers on its own address only: a connect for another
// transport, session or presentation selector is refused by that layer
// (COTP DR "address unknown", session RF "selector unknown", CPR "called
// presentation address unknown"); one that leaves the selectors out is
// served; the client reads the server's selectors, and the responding AP
// title and AE qualifier, from the CC, AC, CPA and AARE.
TEST(MmsKitAssociations, ConnectsOnlyOnTheServersSelectorsAndLearnsItsAddress)
{
    const std::string address = KitTest::ProcessAddress(2);
    MmsKit::Iso::IsoAddress own;
    own.tsel = {0x00, 0x02};
    own.ssel = {0x00, 0x03};
    own.psel = {0x00, 0x00, 0x00, 0x04};
    own.ae.apTitle = {0x2B, 0xCE, 0x0F, 0x21};  // 1.3.9999.33
    own.ae.aeQualifier = 33;
    KitTest::CTestServer server(address, 4, 2000, 500, [&](Server::SServerConfig& c) { c.local = own; });
    const struct {
        const char* what;
        std::vector<std::uint8_t> tsel, ssel, psel;
        const char* error;
        int drReason;
    } cases[] = {
        {"default selectors", {0, 1}, {0, 1}, {0, 0, 0, 1}, "transport disconnected (DR)", 3},
        {"wrong SSEL", own.tsel, {0, 1}, own.psel, "association refused: session reason 129", -1},
        {"wrong PSEL", own.tsel, own.ssel, {0, 0, 0, 1}, "association refused: presentation provider reason 3", -1},
    };
    for (const auto& c : cases) {
        Client::SClientConfig config;
        config.remote.tsel = c.tsel;
        config.remote.ssel = c.ssel;
        config.remote.psel = c.psel;
        Client::CMmsClient client(config);
        EXPECT_EQ(client.Connect(address, server.Port()), -1) << c.what;
        EXPECT_EQ(client.LastError(), c.error) << c.what;
        EXPECT_EQ(client.LastDisconnectReason(), c.drReason) << c.what;
    }
    for (bool given : {true, false}) {
        Client::SClientConfig config;
        config.remote.tsel = given ? own.tsel : std::vector<std::uint8_t>{};
        config.remote.ssel = given ? own.ssel : std::vector<std::uint8_t>{};
        config.remote.psel = given ? own.psel : std::vector<std::uint8_t>{};
        Client::CMmsClient client(config);
        ASSERT_EQ(client.Connect(address, server.Port()), 0) << client.LastError();
        EXPECT_EQ(client.Responding().tsel, own.tsel);
        EXPECT_EQ(client.Responding().ssel, own.ssel);
        EXPECT_EQ(client.Responding().psel, own.psel);
        EXPECT_EQ(client.Responding().ae.apTitle, own.ae.apTitle);
        EXPECT_EQ(client.Responding().ae.aeQualifier, 33);
        EXPECT_TRUE(IdentifyWorks(client));
    }
}

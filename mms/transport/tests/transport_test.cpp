// The transport port on the platform with the kit's server and client over
// loopback: accepting only after the gate, associations, the fifth refused,
// an oversized TPKT ending its connection, a client that reads none of its
// answers stalling only itself and ending when its queue is full.
#include "CTp0Transport.h"

#include "CMmsClient.h"
#include "CTestServer.h"
#include "InProcessHost.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>
#include <utility>

namespace Client = MmsKit::Client;
namespace Server = MmsKit::Server;

namespace {

std::string ModuleAddress()
{
    return "127.11." + std::to_string(::getpid() % 250) + ".1";
}

Host::CKernel& Kernel()
{
    Host::SHostSettings s = Host::SHostSettings::ForTests();
    s.moduleAddress = ModuleAddress();
    return Host::BindInProcess(s);
}

// A small VMD served through the port by a service thread ("tIEC8").
struct TransportFixture : ::testing::Test {
    void SetUp() override
    {
        Kernel();
        MmsKit::SKitLimits limits;
        limits.ApplyDefaults();
        vmd = std::make_unique<MmsKit::CVmd>(limits);
        std::uint32_t t = 0;
        types.CreateFromText("Short", "I16_T", t);
        vmd->AddVariable(MmsKit::Scope::Vmd, nullptr, "Temperature", t, types, temp, sizeof temp, true);
        // An answer of four TPKTs.
        ASSERT_EQ(types.CreateFromText("Ostring30000", "Big", t), 0);
        vmd->AddVariable(MmsKit::Scope::Vmd, nullptr, "Big", t, types, big.data(), big.size(), true);
        StartServer();
    }
    // A fresh port and server; the listen task starts at the gate.
    void StartServer(MMS::STp0Settings settings = {})
    {
        settings.port = 0;
        settings.acceptClients = [this] { return gate.load(); };
        port = std::make_unique<MMS::CTp0Transport>(settings);
        ASSERT_EQ(port->Initialise(), 0);
        Server::SServerConfig cfg;
        cfg.log = [](const char*) {};
        server = std::make_unique<Server::CMmsServer>(cfg, *port, timer, memory, *vmd, types, user);
        thread = std::thread([this] {
            while (!stop) {
                while (server->Service()) {
                }
                port->Wait(20);
            }
        });
    }
    void TearDown() override
    {
        stop = true;
        thread.join();
        port->End();
    }
    void Restart(const MMS::STp0Settings& settings)
    {
        stop = true;
        thread.join();
        port->End();
        stop = false;
        StartServer(settings);
    }
    int Raw()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port->ListenPort());
        ::inet_pton(AF_INET, ModuleAddress().c_str(), &a.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    std::atomic<bool> gate{true};
    std::atomic<bool> stop{false};
    std::uint8_t temp[2] = {0x2A, 0};
    std::vector<std::uint8_t> big = std::vector<std::uint8_t>(30000, 0x55);
    MmsKit::CTypeRegistry types{100};
    std::unique_ptr<MmsKit::CVmd> vmd;
    MmsKit::KitTest::CSteadyTimer timer;
    MmsKit::KitTest::CHeapMemory memory;
    Server::IServerUser user;
    std::unique_ptr<MMS::CTp0Transport> port;
    std::unique_ptr<Server::CMmsServer> server;
    std::thread thread;
};

// The port's own end of a TCP connection in this process (the in-process
// host's sockets are this process's): local port `local` and, for an
// accepted connection, peer port `peer` (0: the listening socket); -1 when
// there is none.
int OwnSocket(std::uint16_t local, std::uint16_t peer)
{
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in a{}, b{};
        socklen_t la = sizeof a, lb = sizeof b;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) != 0 || a.sin_family != AF_INET ||
            ntohs(a.sin_port) != local)
            continue;
        const bool connected = ::getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) == 0;
        if (peer == 0 ? !connected : connected && ntohs(b.sin_port) == peer) return fd;
    }
    return -1;
}

// Keep-alive on with idle time, interval and probes as set on fd.
struct SKeepAlive {
    int on = 0, idle = 0, interval = 0, probes = 0;
    bool operator==(const SKeepAlive&) const = default;
};
SKeepAlive KeepAliveOf(int fd)
{
    SKeepAlive k;
    socklen_t n = sizeof(int);
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &k.on, &n);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &k.idle, &n);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &k.interval, &n);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &k.probes, &n);
    return k;
}

// Associates c, reads Big once (keeping the request's bytes) and sends that
// request count times more at once; c reads none of their answers.
void SendUnreadReads(Client::CMmsClient& c, std::uint16_t port, int count)
{
    std::vector<std::uint8_t> request;
    bool capture = false;
    c.OnWire([&](bool sent, std::span<const std::uint8_t> bytes) {
        if (sent && capture) request.insert(request.end(), bytes.begin(), bytes.end());
    });
    ASSERT_EQ(c.Connect(ModuleAddress(), port), 0) << c.LastError();
    capture = true;
    MmsKit::Mms::SAccessResult r;
    ASSERT_EQ(c.Read(MmsKit::Mms::SObjectName{MmsKit::Mms::Scope::Vmd, "", "Big"}, r), 0) << c.LastError();
    ASSERT_TRUE(r.success) << r.error;
    c.OnWire(nullptr);
    std::vector<std::uint8_t> all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), request.begin(), request.end());
    ASSERT_EQ(c.SendRawTpkt(all), 0) << c.LastError();
}

// Whether the peer has ended the connection (a close or a reset), seen in
// the socket's TCP state: the answers waiting unread stay before a close.
bool Ended(int fd)
{
    tcp_info info{};
    socklen_t n = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0 || info.tcpi_state != TCP_ESTABLISHED;
}

} // namespace

TEST_F(TransportFixture, ListeningAndConnectionSocketsProbeAVanishedPeerWithinSeconds)
{
    const int fd = Raw();
    ASSERT_GE(fd, 0);
    sockaddr_in me{};
    socklen_t len = sizeof me;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len), 0);
    const SKeepAlive expected{1, 4, 2, 3};
    const int listening = OwnSocket(port->ListenPort(), 0);
    ASSERT_GE(listening, 0);
    EXPECT_TRUE(DaruTest::WaitFor([&] { return KeepAliveOf(listening) == expected; }));
    // The connection's read task sets its socket's keep-alive itself.
    int accepted = -1;
    EXPECT_TRUE(DaruTest::WaitFor([&] {
        accepted = OwnSocket(port->ListenPort(), ntohs(me.sin_port));
        return accepted >= 0 && KeepAliveOf(accepted) == expected;
    }));
    ::close(fd);
}

TEST_F(TransportFixture, FourAssociationsAreServedAndTheFifthIsRefused)
{
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<Client::CMmsClient>());
        ASSERT_EQ(clients.back()->Connect(ModuleAddress(), port->ListenPort()), 0) << clients.back()->LastError();
    }
    Client::CMmsClient fifth;
    EXPECT_EQ(fifth.Connect(ModuleAddress(), port->ListenPort()), -1);
    for (auto& c : clients) {
        MmsKit::Mms::SIdentifyResponse id;
        EXPECT_EQ(c->Identify(id), 0) << c->LastError();
    }
    ASSERT_EQ(clients[0]->Release(), 0);
    Client::CMmsClient later;
    EXPECT_EQ(later.Connect(ModuleAddress(), port->ListenPort()), 0) << later.LastError();
}

TEST_F(TransportFixture, ClientsWaitUntilTheGateOpensAndAnOversizedTpktEndsTheConnection)
{
    gate = false;
    // The listen task of the fixture's port is past the gate already.
    stop = true;
    thread.join();
    port->End();
    stop = false;
    StartServer();
    int fd = Raw();
    ASSERT_GE(fd, 0);
    const std::uint8_t cr[] = {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00};
    ASSERT_EQ(::send(fd, cr, sizeof cr, 0), static_cast<ssize_t>(sizeof cr));
    timeval shortWait{0, 300000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
    std::uint8_t b[64];
    EXPECT_LT(::recv(fd, b, sizeof b, 0), 0);   // still in the backlog
    EXPECT_EQ(port->ConnectionsInUse(), 0u);
    gate = true;
    timeval longWait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &longWait, sizeof longWait);
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    ASSERT_GT(n, 5);
    EXPECT_EQ(b[5], 0xD0);   // CC
    // A TPKT of 8197 bytes (TPDU size plus header plus one) ends the connection.
    const std::uint8_t big[] = {0x03, 0x00, 0x20, 0x05};
    ASSERT_EQ(::send(fd, big, sizeof big, 0), 4);
    EXPECT_EQ(::recv(fd, b, sizeof b, 0), 0);
    ::close(fd);
    for (int i = 0; i < 500 && port->ConnectionsInUse() != 0; ++i) usleep(2000);
    EXPECT_EQ(port->ConnectionsInUse(), 0u);
}

TEST_F(TransportFixture, FiveSilentConnectionsDoNotKeepAClientOut)
{
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(Raw());
        ASSERT_GE(silent.back(), 0);
    }
    auto start = std::chrono::steady_clock::now();
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(ModuleAddress(), port->ListenPort()), 0) << c.LastError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    MmsKit::Mms::SIdentifyResponse id;
    EXPECT_EQ(c.Identify(id), 0) << c.LastError();
    for (int fd : silent) ::close(fd);
}

// The read task cuts the byte stream into TPKTs whatever the receives
// bring: a connection request that comes in three pieces (inside its
// header, then inside its body) is one TPKT and is answered.
TEST_F(TransportFixture, ATpktInPiecesIsOneTpkt)
{
    const std::uint8_t cr[] = {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x00, 0x12, 0x34, 0x00};
    std::uint8_t b[64];
    int fd = Raw();
    ASSERT_GE(fd, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (auto [from, to] : {std::pair{0, 2}, std::pair{2, 7}, std::pair{7, 11}}) {
        ASSERT_EQ(::send(fd, cr + from, static_cast<std::size_t>(to - from), 0), to - from);
        // Each piece has reached the server's side before the next is sent.
        ASSERT_TRUE(DaruTest::WaitFor([&] {
            int unsent = 0;
            return ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent == 0;
        }));
    }
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    ASSERT_GT(n, 5);
    EXPECT_EQ(b[5], 0xD0);   // CC
    ::close(fd);
}

// A client that reads none of its answers of several TPKTs each, whose
// socket is full, holds up no other client: its answers wait in its own
// queue while another association's are sent at once, long before its send
// time-out.
TEST_F(TransportFixture, AClientThatReadsNothingStallsOnlyItself)
{
    MMS::STp0Settings settings;
    settings.sendTimeoutMs = 20000;
    Restart(settings);
    Client::CMmsClient stalled;
    SendUnreadReads(stalled, port->ListenPort(), 100);
    Client::CMmsClient other;
    ASSERT_EQ(other.Connect(ModuleAddress(), port->ListenPort()), 0) << other.LastError();
    // Its socket holds more and more answers until it is full; then the
    // server's side fills, and the answers left wait in the port.
    int held = 0;
    ASSERT_TRUE(DaruTest::WaitFor([&] {
        int now = 0;
        return ::ioctl(stalled.Descriptor(), FIONREAD, &now) == 0 && now > 32 * 1024 && std::exchange(held, now) == now;
    }, 10000, 100));
    for (int i = 0; i < 20; ++i) {
        const auto begun = std::chrono::steady_clock::now();
        MmsKit::Mms::SAccessResult r;
        ASSERT_EQ(other.Read(MmsKit::Mms::SObjectName{MmsKit::Mms::Scope::Vmd, "", "Temperature"}, r), 0) << other.LastError();
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(500)) << "read " << i;
    }
    // The stalled one is still there: its send time-out has not come.
    EXPECT_FALSE(Ended(stalled.Descriptor()));
    EXPECT_EQ(other.Release(), 0) << other.LastError();
}

// A connection whose answers would outgrow its queue's bound ends at once,
// as one that takes nothing for the send time-out does (long before that
// here); the port then has its record back.
TEST_F(TransportFixture, AConnectionWhoseQueueIsFullEnds)
{
    MMS::STp0Settings settings;
    settings.sendTimeoutMs = 20000;
    settings.sendQueueBytes = 1;   // the first TPKT its socket cannot take whole ends it
    Restart(settings);
    Client::CMmsClient stalled;
    SendUnreadReads(stalled, port->ListenPort(), 100);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_TRUE(DaruTest::WaitFor([&] { return Ended(stalled.Descriptor()); }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    EXPECT_TRUE(DaruTest::WaitFor([&] { return port->ConnectionsInUse() == 0; }));
    Client::CMmsClient later;
    ASSERT_EQ(later.Connect(ModuleAddress(), port->ListenPort()), 0) << later.LastError();
    MmsKit::Mms::SIdentifyResponse id;
    EXPECT_EQ(later.Identify(id), 0) << later.LastError();
}

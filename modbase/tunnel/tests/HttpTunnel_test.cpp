#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CComDispatcher.h"
#include "CallError.h"
#include "CHttpProxy.h"
#include "CHttpProxyHandler.h"
#include "CHttpProxyMessages.h"
#include "CHttpRelay.h"
#include "CMainBoardComServer.h"
#include "InProcessHost.h"
#include "ModBaseTestNet.h"

using namespace ComMessages;
using MainBoard::CHttpRelay;
using MainBoard::CMainBoardComServer;

namespace {

constexpr uint16_t kTunnelPort = 10443;   // 443 as the host moves it
constexpr uint16_t kServerPort = 4433;

// Plain Linux sockets of the test's own clients and servers.
int ConnectTo(const std::string& address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// recv with a bound: bytes, 0 at the peer's close, -1 on time-out or error.
long ReceiveWithin(int fd, void* buffer, size_t size, int ms)
{
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return ::recv(fd, buffer, size, 0);
}

// Waits until a peer's close reaches the socket (reading what still comes).
bool ClosedWithin(int fd, int ms)
{
    char buffer[65536];
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(ms);
    while (MonotonicMs() < end) {
        const long n = ReceiveWithin(fd, buffer, sizeof buffer, 200);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
    }
    return false;
}

// A web server stand-in: echoes what a connection sends, and floods a
// connection whose first bytes are "FLOOD" with data until it is closed.
class CEchoServer {
public:
    bool Start(const std::string& address, uint16_t port)
    {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_Fd, 16) != 0)
            return false;
        m_Thread = std::thread([this] { Accepting(); });
        return true;
    }
    ~CEchoServer()
    {
        m_Stop = true;
        ::shutdown(m_Fd, SHUT_RDWR);
        ::close(m_Fd);
        if (m_Thread.joinable())
            m_Thread.join();
        for (auto& t : m_Workers)
            t.join();
    }
    std::atomic<size_t> flooded{0};

private:
    void Accepting()
    {
        while (!m_Stop) {
            const int c = ::accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            m_Workers.emplace_back([this, c] { Serve(c); });
        }
    }
    void Serve(int c)
    {
        char buffer[16384];
        long n = ReceiveWithin(c, buffer, sizeof buffer, 5000);
        if (n >= 5 && std::string(buffer, 5) == "FLOOD") {
            std::vector<char> chunk(65536, 'x');
            timeval tv{0, 200000};
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            while (!m_Stop && flooded < (64u << 20)) {
                const long sent = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    flooded += static_cast<size_t>(sent);
                else if (errno != EAGAIN && errno != EWOULDBLOCK)
                    break;
            }
        } else {
            while (!m_Stop) {
                if (n > 0)
                    ::send(c, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
                else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    break;
                n = ReceiveWithin(c, buffer, sizeof buffer, 200);
            }
        }
        ::close(c);
    }
    int m_Fd = -1;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    std::vector<std::thread> m_Workers;
};

// The ids of the error reports made while it is installed.
class CErrorIds : public General::IErrorSink {
public:
    CErrorIds() : m_Previous(General::GetErrorSink()) { General::SetErrorSink(this); }
    ~CErrorIds() override { General::SetErrorSink(m_Previous); }
    void ReportError(int errorId, int, int, int, const char*, const char*, const char*) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Ids.push_back(errorId);
    }
    int Count(int id)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return static_cast<int>(std::count(m_Ids.begin(), m_Ids.end(), id));
    }

private:
    General::IErrorSink* m_Previous;
    std::mutex m_Lock;
    std::vector<int> m_Ids;
};

// The module's proxy with its dispatcher, and the main board with its relay,
// over loopback on this process's addresses.
class HttpTunnel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host::SHostSettings settings = Host::SHostSettings::ForTests();
        settings.moduleAddress = ModBaseTest::ModuleAddress();
        settings.mainboardAddress = ModBaseTest::MainBoardAddress();
        settings.portMove = Host::EPortMove::kAlways;
        Host::BindInProcess(settings);
    }
    void Start(uint16_t serverPort, const CHttpProxyHandler::SLimits& limits = {})
    {
        relay = &ModBaseTest::Lasting(new CHttpRelay(ModBaseTest::PeerAddress(), serverPort));
        ASSERT_TRUE(relay->Start(board));
        ASSERT_TRUE(board.Start(ModBaseTest::MainBoardAddress()));
        dispatcher.SetPeer(ModBaseTest::MainBoardAddress());
        dispatcher.SetLocalAddress(ModBaseTest::ModuleAddress());
        dispatcher.SetLocation(0);
        ASSERT_TRUE(dispatcher.RegisterHandler(handler()));
        ASSERT_EQ(handler().GetHandlerType(), 1);
        handler().SetLimits(limits);
        ASSERT_TRUE(dispatcher.Initialize(true));
        ASSERT_TRUE(CHttpProxy::GetInstance().Initialize(dispatcher, true));
        ASSERT_TRUE(board.WaitConnected(3000));
    }
    void TearDown() override
    {
        CHttpProxy::GetInstance().Shutdown();
        if (relay != nullptr)
            relay->Stop();
        board.Stop();
        dispatcher.Shutdown();
        EXPECT_TRUE(ModBaseTest::WaitTasksGone({"httpProxy", "httpProxyH", "comTunnel", "tMbComSrv", "tMbHttpRelay"}));
    }
    static CHttpProxyHandler& handler() { return CHttpProxyHandler::GetInstance(); }

    CComDispatcher& dispatcher = ModBaseTest::Lasting(new CComDispatcher());
    CMainBoardComServer& board = ModBaseTest::Lasting(new CMainBoardComServer());
    CHttpRelay* relay = nullptr;
};

// openssl s_server with a certificate made for the test, serving a page from
// its own folder.
class CTlsServer {
public:
    bool Start(const std::string& address, uint16_t port, const std::string& page)
    {
        char pattern[] = "/tmp/daru-tls-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return false;
        m_Dir = pattern;
        std::ofstream(m_Dir + "/index.html") << page;
        const std::string makeCert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=daru-test -keyout '" +
                                     m_Dir + "/key.pem' -out '" + m_Dir + "/cert.pem' >/dev/null 2>&1";
        if (std::system(makeCert.c_str()) != 0)
            return false;
        const std::string accept = address + ":" + std::to_string(port);
        m_Pid = ::fork();
        if (m_Pid == 0) {
            if (::chdir(m_Dir.c_str()) != 0)
                ::_exit(127);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", "cert.pem",
                     "-key", "key.pem", "-WWW", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return m_Pid > 0 && ModBaseTest::WaitFor(
                                [&] {
                                    const int fd = ConnectTo(address, port);
                                    if (fd >= 0)
                                        ::close(fd);
                                    return fd >= 0;
                                },
                                10000);
    }
    ~CTlsServer()
    {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            ::waitpid(m_Pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_Dir.empty())
            std::filesystem::remove_all(m_Dir, ec);
    }

private:
    pid_t m_Pid = -1;
    std::string m_Dir;
};

std::string RunCurl(const std::string& url)
{
    const std::string command = "curl -k -s -S --max-time 20 '" + url + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

TEST_F(HttpTunnel, CurlThroughTheTunnelGetsThePageOfTheTlsServer)
{
    const std::string page = "<html><body>relay page behind the main board</body></html>\n";
    CTlsServer server;
    ASSERT_TRUE(server.Start(ModBaseTest::PeerAddress(), kServerPort, page));
    Start(kServerPort);
    const std::string url = "https://" + ModBaseTest::ModuleAddress() + ":" + std::to_string(kTunnelPort) + "/index.html";
    EXPECT_EQ(RunCurl(url), page);
    EXPECT_EQ(RunCurl(url), page);   // a second connection, a second id
    EXPECT_GE(relay->GetOpened(), 2u);
    EXPECT_TRUE(ModBaseTest::WaitFor([] { return handler().GetConnectionCount() == 0; }, 5000));
    EXPECT_TRUE(ModBaseTest::WaitFor([&] { return relay->GetOpenCount() == 0; }, 5000));
}

TEST_F(HttpTunnel, AClientThatStopsReadingIsClosedWhileOthersAndTheChannelGoOn)
{
    CEchoServer server;
    ASSERT_TRUE(server.Start(ModBaseTest::PeerAddress(), kServerPort));
    CHttpProxyHandler::SLimits limits;
    limits.maxQueuedPerClient = 64 * 1024;
    CErrorIds errors;
    Start(kServerPort, limits);

    const int stuck = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    ASSERT_GE(stuck, 0);
    int small = 4096;   // keep the kernel's buffers from hiding the stall
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(::send(stuck, "FLOOD", 5, 0), 5);
    ASSERT_TRUE(ModBaseTest::WaitFor([&] { return server.flooded > (1u << 20); }, 10000));

    // Another client is served in the meantime.
    const int other = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::send(other, "hello", 5, 0), 5);
    char answer[16] = {};
    ASSERT_EQ(ReceiveWithin(other, answer, sizeof answer, 5000), 5);
    EXPECT_EQ(std::string(answer, 5), "hello");

    // The stalled client is dropped, and the main board told so.
    EXPECT_TRUE(ModBaseTest::WaitFor([&] { return relay->GetStopsFromModule() >= 1; }, 10000));
    EXPECT_TRUE(ModBaseTest::WaitFor([] { return handler().GetConnectionCount() == 1; }, 5000));
    EXPECT_TRUE(dispatcher.IsConnected(4));
    EXPECT_EQ(errors.Count(CHttpProxyHandler::kErrorClientStalled), 1);
    ::close(stuck);
    ::close(other);
}

TEST_F(HttpTunnel, ConnectionsAreCappedAndIdleOnesTimeOut)
{
    CEchoServer server;
    ASSERT_TRUE(server.Start(ModBaseTest::PeerAddress(), kServerPort));
    CHttpProxyHandler::SLimits limits;
    limits.maxConnections = 2;
    limits.idleTimeoutMs = 400;
    limits.silentTimeoutMs = 20000;
    CErrorIds errors;
    Start(kServerPort, limits);

    const int first = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    const int second = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    ASSERT_TRUE(ModBaseTest::WaitFor([] { return handler().GetConnectionCount() == 2; }, 3000));
    const int third = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    ASSERT_GE(third, 0);
    EXPECT_TRUE(ClosedWithin(third, 3000));   // refused at once
    EXPECT_EQ(handler().GetConnectionCount(), 2u);

    // A stop or data from the main board for an id that is not open changes nothing.
    ASSERT_TRUE(board.SendRaw(1, eHttpStop, 0, {99, 0, 0, 0}));
    ASSERT_TRUE(board.SendRaw(1, eHttpData, 0, {99, 0, 0, 0, 'x'}));

    // The two idle ones are closed by the proxy, and the main board told.
    EXPECT_TRUE(ClosedWithin(first, 5000));
    EXPECT_TRUE(ClosedWithin(second, 5000));
    EXPECT_TRUE(ModBaseTest::WaitFor([&] { return relay->GetStopsFromModule() >= 2; }, 5000));
    EXPECT_TRUE(ModBaseTest::WaitFor([&] { return relay->GetOpenCount() == 0; }, 5000));
    // Each limit reports its own id.
    EXPECT_EQ(errors.Count(CHttpProxyHandler::kErrorClientRefused), 1);
    EXPECT_EQ(errors.Count(CHttpProxyHandler::kErrorClientIdle), 2);
    EXPECT_EQ(errors.Count(CHttpProxyHandler::kErrorClientSilent), 0);
    ::close(first);
    ::close(second);
    ::close(third);
}

TEST_F(HttpTunnel, ASilentConnectionIsClosedSoonWhileOneThatSpokeKeepsItsIdleBound)
{
    CEchoServer server;
    ASSERT_TRUE(server.Start(ModBaseTest::PeerAddress(), kServerPort));
    CHttpProxyHandler::SLimits limits;
    limits.maxConnections = 2;
    limits.silentTimeoutMs = 300;
    limits.idleTimeoutMs = 20000;
    CErrorIds errors;
    Start(kServerPort, limits);

    const int silent = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    const int talker = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    ASSERT_GE(silent, 0);
    ASSERT_GE(talker, 0);
    char b[16] = {};
    ASSERT_EQ(::send(talker, "ping", 4, 0), 4);
    ASSERT_EQ(ReceiveWithin(talker, b, sizeof b, 3000), 4);
    // Both places are taken until the silent one goes, after its short bound.
    EXPECT_TRUE(ClosedWithin(silent, 3000));
    EXPECT_TRUE(ModBaseTest::WaitFor([] { return handler().GetConnectionCount() == 1; }, 3000));
    EXPECT_EQ(errors.Count(CHttpProxyHandler::kErrorClientSilent), 1);
    // The one that spoke is still served, well past the silent bound, and a
    // new client has the freed place.
    ASSERT_EQ(::send(talker, "pong", 4, 0), 4);
    EXPECT_EQ(ReceiveWithin(talker, b, sizeof b, 3000), 4);
    const int next = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
    ASSERT_GE(next, 0);
    ASSERT_EQ(::send(next, "next", 4, 0), 4);
    EXPECT_EQ(ReceiveWithin(next, b, sizeof b, 3000), 4);
    ::close(silent);
    ::close(talker);
    ::close(next);
}

// Records the tunnel's messages as the main board receives them.
class CRecorder : public MainBoard::IMainBoardHandler {
public:
    void OnMessage(CMainBoardComServer&, const CComMessageHeader& h, const std::vector<uint8_t>& body) override
    {
        CComLockGuard lock(m_Lock);
        uint32_t id = 0;
        CMsgReader reader(body.data(), body.size());
        reader.ReadU32(id);
        m_Seen.push_back({h.m_MessageId, id});
    }
    std::vector<std::pair<uint8_t, uint32_t>> Seen()
    {
        CComLockGuard lock(m_Lock);
        return m_Seen;
    }

private:
    CComMutex m_Lock;
    std::vector<std::pair<uint8_t, uint32_t>> m_Seen;
};

TEST_F(HttpTunnel, AClientThatClosesAtOnceGivesAConnectAndAStopOfOneId)
{
    CRecorder& recorder = ModBaseTest::Lasting(new CRecorder());
    Start(kServerPort);
    board.SetHandler(1, &recorder);   // in place of the relay
    for (int i = 0; i < 2; ++i) {
        const int fd = ConnectTo(ModBaseTest::ModuleAddress(), kTunnelPort);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_TRUE(ModBaseTest::WaitFor([&] { return recorder.Seen().size() == 2u * (i + 1); }, 5000));
    }
    // Connection ids go on from the connections of earlier tests in this
    // process: each client has one id, the next client the next one.
    const auto seen = recorder.Seen();
    const uint32_t first = seen[0].second;
    EXPECT_GE(first, 1u);
    EXPECT_EQ(seen[0], std::make_pair(static_cast<uint8_t>(eHttpConnect), first));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<uint8_t>(eHttpStop), first));
    EXPECT_EQ(seen[2], std::make_pair(static_cast<uint8_t>(eHttpConnect), first + 1));
    EXPECT_EQ(seen[3], std::make_pair(static_cast<uint8_t>(eHttpStop), first + 1));
    EXPECT_EQ(handler().GetConnectionCount(), 0u);
}

// Layout of the tunnel's messages, written by hand.
TEST(HttpTunnelMessages, BodiesHaveTheLayoutOfTheChannel)
{
    CHttpConnectMsg connect(7, 0x7F000001);
    CHttpDataMsg data;
    data.m_ConnectionId = 0x01020304;
    data.m_Data = {0x16, 0x03, 0x01};
    CHttpStopMsg stop(7);
    struct SCase {
        CComMessage* message;
        std::vector<uint8_t> header;
        std::vector<uint8_t> body;
    } cases[] = {
        {&connect, {1, 1, 5, 0, 0, 0, 0, 8, 0, 0, 0}, {7, 0, 0, 0, 1, 0, 0, 0x7F}},
        {&data, {1, 2, 5, 0, 0, 0, 0, 7, 0, 0, 0}, {4, 3, 2, 1, 0x16, 0x03, 0x01}},
        {&stop, {1, 3, 5, 0, 0, 0, 0, 4, 0, 0, 0}, {7, 0, 0, 0}},
    };
    for (auto& c : cases) {
        CMsgWriter header, body;
        ASSERT_TRUE(EncodeMessage(*c.message, header, body));
        EXPECT_EQ(header.Bytes(), c.header);
        EXPECT_EQ(body.Bytes(), c.body);
    }
    // A data body beyond 16384 bytes is refused.
    std::vector<uint8_t> big(4 + 16385, 0);
    CMsgReader reader(big.data(), big.size());
    CHttpDataMsg received;
    EXPECT_FALSE(received.Read(reader));
}

} // namespace

// End-to-end benchmarks of the module's MMS server: the simulated main board
// (mainboard-sim with the sample device) and daru-host with the module run
// as child processes on loopback addresses of this build tree and process;
// the kit's client reads from the module as a user's client would. In the
// same run, a plain TCP echo whose request and answer have the sizes of the
// Read request and response TPKTs gives the machine's floor.
//  - BM_TcpEchoOfReadSizes: the echo.
//  - BM_ReadOneLeafRoundTrip: Read of one FLOAT32 leaf, round trip (goal: at
//    most twice the echo).
//  - BM_ReadsPerSecond/1 and /4: reads per second on one and on four
//    associations, each association reading in its own thread.
//  - BM_KitServer...: the same reads from the kit's own server (the test
//    server of the kit, in this process, its plain TCP port), the MMS work
//    without the module around it.
//  - BM_TcpEchoPerSecond/1 and /4: echoes of the read sizes per second on one
//    and on four connections.
//  - BM_SyscallsPerRead: Linux system calls of daru-host per read, counted
//    by strace -c -f attached to daru-host during 2000 reads (strace slows
//    the reads; only the count matters).
// At the end the ratios are printed (each beside its peer of the same run).
#include "Ratios.h"
#include "TcpEcho.h"
#include "CMmsClient.h"
#include "CTestServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace MmsKit;
namespace fs = std::filesystem;

namespace {

const Mms::SObjectName kLeaf{Mms::Scope::Domain, "PR1MEAS", "MMXU1$MX$TotW$mag$f"};

// Loopback addresses of this build tree and process, so that parallel runs
// and the system tests do not meet.
std::uint32_t Hash()
{
    unsigned h = 2166136261u;
    for (const char* p = MMS_BENCH_TREE; *p != 0; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
}
std::string Address(unsigned last) { return "127.24." + std::to_string(1 + Hash() % 250) + "." + std::to_string(last); }
std::string ModuleAddress() { return Address(1 + 2 * ((Hash() >> 8) % 120)); }
std::string MainboardAddress() { return Address(2 + 2 * ((Hash() >> 8) % 120)); }
std::string EchoAddress() { return Address(253); }

// A child process whose standard output and error are collected as lines;
// its standard input stays open (both programs read commands from it).
class CChild {
public:
    CChild(const std::string& name, std::vector<std::string> argv, const fs::path& cwd) : m_name(name)
    {
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return;
        // Everything the child needs is made before the fork: between fork
        // and exec it only calls what is safe beside the parent's threads.
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const std::string dir = cwd.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (m_pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return;
        }
        m_stdin = in[1];
        m_reader = std::thread([this, fd = out[0]] { Read(fd); });
    }
    ~CChild() { Stop(); }
    pid_t Pid() const { return m_pid; }

    // Waits up to ms for a line that holds text; false when the time runs
    // out or the process ends first.
    bool Expect(const std::string& text, int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Has(text) || m_ended; }) &&
               Has(text);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    // The last lines, for the message of a failed start.
    std::string Tail(std::size_t count = 8)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::string text = m_name + ":";
        for (std::size_t i = m_lines.size() > count ? m_lines.size() - count : 0; i < m_lines.size(); ++i)
            text += " | " + m_lines[i];
        return text;
    }
    // SIGINT, a bounded wait for the end, then SIGKILL.
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGINT);
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 100 && !ended; ++i) {
                ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!ended) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
            m_pid = -1;
        }
        if (m_stdin >= 0) ::close(m_stdin);
        m_stdin = -1;
        if (m_reader.joinable()) m_reader.join();
    }

private:
    bool Has(const std::string& text) const
    {
        for (const std::string& l : m_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void Read(int fd)
    {
        std::string partial;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(m_lock);
            partial.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1))
                m_lines.push_back(partial.substr(0, end));
            m_changed.notify_all();
        }
        ::close(fd);
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
        m_changed.notify_all();
    }

    std::string m_name;
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_ended = false;
};

// The main board and the module, started once for the whole run.
struct SModule {
    SModule()
    {
        const fs::path source = MMS_BENCH_SOURCE;
        work = fs::path(MMS_BENCH_TREE) / "bench" / "mms" / ("run-" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work / "run");
        board = std::make_unique<CChild>(
            "mainboard-sim",
            std::vector<std::string>{MMS_BENCH_SIM, "--scl", (source / "examples" / "relay.scd").string(), "--run-dir",
                                     (work / "run").string(), "--address", MainboardAddress(), "--module-address",
                                     ModuleAddress(), "--records", (source / "examples" / "records").string()},
            work);
        if (!board->Expect("running;", 30000)) {
            error = "the main board did not start: " + board->Tail();
            return;
        }
        host = std::make_unique<CChild>(
            "daru-host",
            std::vector<std::string>{MMS_BENCH_HOST, "--module", MMS_BENCH_MODULE, "--run-dir",
                                     (work / "run").string(), "--module-address", ModuleAddress(),
                                     "--mainboard-address", MainboardAddress(), "--board-file",
                                     (source / "examples" / "host.cfg").string(), "--port-move", "always"},
            work);
        if (!host->Expect("[Base] Module ready.", 60000)) {
            error = "the module did not become ready: " + host->Tail();
            return;
        }
        port = 0;
        const std::string moved = "host: port 102 of " + ModuleAddress() + " is moved to ";
        for (const std::string& l : host->Lines())
            if (l.rfind(moved, 0) == 0) port = static_cast<std::uint16_t>(std::stoi(l.substr(moved.size())));
        if (port == 0) error = "daru-host did not say where it moved port 102";
    }
    ~SModule()
    {
        if (host) host->Stop();
        if (board) board->Stop();
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    fs::path work;
    std::unique_ptr<CChild> board, host;
    std::uint16_t port = 0;
    std::string error;
};

SModule* g_Module = nullptr;

// An associated client, or null with the benchmark marked as failed.
std::unique_ptr<Client::CMmsClient> Associate(benchmark::State& state)
{
    if (!g_Module->error.empty()) {
        state.SkipWithError(g_Module->error.c_str());
        return nullptr;
    }
    auto c = std::make_unique<Client::CMmsClient>();
    if (c->Connect(ModuleAddress(), g_Module->port) != 0) {
        state.SkipWithError(("associate: " + c->LastError()).c_str());
        return nullptr;
    }
    return c;
}

bool ReadLeaf(Client::CMmsClient& c)
{
    Mms::SAccessResult r;
    return c.Read(kLeaf, r) == 0 && r.success;
}

// Sizes of the TPKTs of one Read of the leaf, as they went over the wire.
struct SSizes {
    std::size_t request = 0, answer = 0;
};
SSizes ReadSizes(Client::CMmsClient& c)
{
    SSizes s;
    c.OnWire([&](bool sent, std::span<const std::uint8_t> bytes) { (sent ? s.request : s.answer) += bytes.size(); });
    const bool ok = ReadLeaf(c);
    c.OnWire(nullptr);
    return ok ? s : SSizes{};
}

void BM_TcpEchoOfReadSizes(benchmark::State& state)
{
    auto c = Associate(state);
    if (!c) return;
    const SSizes sizes = ReadSizes(*c);
    c->Release();
    if (sizes.request == 0 || sizes.answer == 0) {
        state.SkipWithError("the leaf did not read");
        return;
    }
    Bench::RunTcpEcho(state, EchoAddress(), 0, sizes.request, sizes.answer);
}
BENCHMARK(BM_TcpEchoOfReadSizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReadOneLeafRoundTrip(benchmark::State& state)
{
    auto c = Associate(state);
    if (!c) return;
    const SSizes sizes = ReadSizes(*c);
    for (auto _ : state) {
        if (!ReadLeaf(*c)) {
            state.SkipWithError(("read: " + c->LastError()).c_str());
            break;
        }
    }
    state.counters["request_bytes"] = static_cast<double>(sizes.request);
    state.counters["answer_bytes"] = static_cast<double>(sizes.answer);
    c->Release();
}
BENCHMARK(BM_ReadOneLeafRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReadsPerSecond(benchmark::State& state)
{
    const int associations = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < associations; ++i) {
        clients.push_back(Associate(state));
        if (!clients.back()) return;
    }
    const int perClient = 200;
    std::int64_t total = 0;
    std::atomic<std::int64_t> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&c, &failed] {
                for (int i = 0; i < perClient; ++i)
                    if (!ReadLeaf(*c)) ++failed;
            });
        for (auto& t : threads) t.join();
        total += perClient * associations;
    }
    if (failed.load() != 0) state.SkipWithError("reads failed");
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    for (auto& c : clients) c->Release();
}
BENCHMARK(BM_ReadsPerSecond)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The kit's own server with its test model, in this process.
const Mms::SObjectName kKitLeaf{Mms::Scope::Domain, "LD0", "GGIO1$MX$AnIn$cnt"};   // a 32-bit integer

KitTest::CTestServer& KitServer()
{
    static KitTest::CTestServer* server = new KitTest::CTestServer(Address(250));
    return *server;
}

void BM_KitServerReadOneLeafRoundTrip(benchmark::State& state)
{
    Client::CMmsClient c;
    if (c.Connect(Address(250), KitServer().Port()) != 0) {
        state.SkipWithError(c.LastError().c_str());
        return;
    }
    Mms::SAccessResult r;
    for (auto _ : state) {
        if (c.Read(kKitLeaf, r) != 0 || !r.success) {
            state.SkipWithError(c.LastError().c_str());
            break;
        }
    }
    c.Release();
}
BENCHMARK(BM_KitServerReadOneLeafRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_KitServerReadsPerSecond(benchmark::State& state)
{
    const int associations = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < associations; ++i) {
        clients.push_back(std::make_unique<Client::CMmsClient>());
        if (clients.back()->Connect(Address(250), KitServer().Port()) != 0) {
            state.SkipWithError("connect failed");
            return;
        }
    }
    const int perClient = 200;
    std::int64_t total = 0;
    std::atomic<std::int64_t> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&c, &failed] {
                Mms::SAccessResult r;
                for (int i = 0; i < perClient; ++i)
                    if (c->Read(kKitLeaf, r) != 0 || !r.success) ++failed;
            });
        for (auto& t : threads) t.join();
        total += perClient * associations;
    }
    if (failed.load() != 0) state.SkipWithError("reads failed");
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    for (auto& c : clients) c->Release();
}
BENCHMARK(BM_KitServerReadsPerSecond)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// Echoes of the read sizes per second on n connections, each with its own
// echo thread and its own client thread.
void BM_TcpEchoPerSecond(benchmark::State& state)
{
    const int connections = static_cast<int>(state.range(0));
    auto c = Associate(state);
    if (!c) return;
    const SSizes sizes = ReadSizes(*c);
    c->Release();
    if (sizes.request == 0 || sizes.answer == 0) {
        state.SkipWithError("the leaf did not read");
        return;
    }
    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, EchoAddress().c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 8) != 0 ||
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(ls);
        state.SkipWithError("echo bind failed");
        return;
    }
    auto exact = [](int fd, char* p, std::size_t n, bool send) {
        while (n > 0) {
            const ssize_t r = send ? ::send(fd, p, n, 0) : ::recv(fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    };
    std::vector<std::thread> echoes;
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("echo connect failed");
            break;
        }
        fds.push_back(fd);
        const int peer = ::accept(ls, nullptr, nullptr);
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        echoes.emplace_back([peer, sizes, exact] {
            std::vector<char> in(sizes.request), out(sizes.answer, 'y');
            while (exact(peer, in.data(), in.size(), false) && exact(peer, out.data(), out.size(), true)) {
            }
            ::close(peer);
        });
    }
    const int perClient = 200;
    std::int64_t total = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int fd : fds)
            threads.emplace_back([fd, sizes, exact] {
                std::vector<char> out(sizes.request, 'x'), in(sizes.answer);
                for (int i = 0; i < perClient; ++i)
                    if (!exact(fd, out.data(), out.size(), true) || !exact(fd, in.data(), in.size(), false)) return;
            });
        for (auto& t : threads) t.join();
        total += perClient * static_cast<std::int64_t>(fds.size());
    }
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    for (int fd : fds) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    for (auto& t : echoes) t.join();
    ::close(ls);
}
BENCHMARK(BM_TcpEchoPerSecond)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// System calls of daru-host (all its threads), counted by strace -c -f
// while `work` runs; prints strace's table. -1 when strace cannot attach.
double CountSyscalls(const std::string& what, const std::function<void()>& work)
{
    const fs::path out = g_Module->work / "strace.txt";
    std::error_code ignored;
    fs::remove(out, ignored);
    CChild strace("strace",
                  {"/usr/bin/strace", "-f", "-c", "-o", out.string(), "-p", std::to_string(g_Module->host->Pid())},
                  g_Module->work);
    if (!strace.Expect("attached", 10000)) return -1;
    // Let the attaches of every thread settle before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    work();
    strace.Stop();
    // The summary's last line: "100.00 seconds [usecs/call] calls [errors] total".
    FILE* f = std::fopen(out.c_str(), "r");
    char line[256];
    double calls = 0;
    std::string table;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        table += line;
        double pct = 0, seconds = 0, a = 0, b = 0;
        if (std::strstr(line, "total") != nullptr) {
            const int n = std::sscanf(line, "%lf %lf %lf %lf", &pct, &seconds, &a, &b);
            calls = n == 4 ? b : a;  // with or without the usecs/call column
        }
    }
    if (f != nullptr) std::fclose(f);
    std::fprintf(stderr, "daru-host system calls %s (strace -c -f):\n%s", what.c_str(), table.c_str());
    return calls;
}

// System calls per read: the calls during 2000 reads less those of an idle
// stretch as long (the host's clock thread and the module's periodic tasks).
void BM_SyscallsPerRead(benchmark::State& state)
{
    auto c = Associate(state);
    if (!c) return;
    const int reads = 2000;
    double perRead = 0;
    for (auto _ : state) {
        bool failed = false;
        auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration took{};
        const double busy = CountSyscalls("during 2000 reads", [&] {
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < reads && !failed; ++i) failed = !ReadLeaf(*c);
            took = std::chrono::steady_clock::now() - start;
        });
        const double idle =
            CountSyscalls("while idle as long", [&] { std::this_thread::sleep_for(took); });
        if (busy < 0 || idle < 0 || failed) {
            state.SkipWithError("strace did not attach or a read failed");
            return;
        }
        perRead = (busy - idle) / reads;
        state.counters["idle_calls"] = idle;
    }
    state.counters["syscalls/read"] = perRead;
    c->Release();
}
BENCHMARK(BM_SyscallsPerRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_Module = new SModule();
    if (!g_Module->error.empty()) std::fprintf(stderr, "mms_bench: %s\n", g_Module->error.c_str());
    Bench::CRatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    auto rate = [&](const char* name) { return r.Counter(name, "reads/s"); };
    std::printf("\nratios (one run):\n");
    Bench::PrintRatio("read round trip: module / kit's server", r.Time("BM_ReadOneLeafRoundTrip"),
                      r.Time("BM_KitServerReadOneLeafRoundTrip"), "goal <= 1.3");
    Bench::PrintRatio("read round trip: module / TCP echo", r.Time("BM_ReadOneLeafRoundTrip"),
                      r.Time("BM_TcpEchoOfReadSizes"), "goal <= 2.0");
    Bench::PrintRatio("reads/s, 1 association: kit's server / module", rate("BM_KitServerReadsPerSecond/1"),
                      rate("BM_ReadsPerSecond/1"), "goal <= 1.3");
    Bench::PrintRatio("reads/s, 4 associations: kit's server / module", rate("BM_KitServerReadsPerSecond/4"),
                      rate("BM_ReadsPerSecond/4"), "goal <= 1.3");
    Bench::PrintRatio("reads/s, 1 connection: TCP echo / module", rate("BM_TcpEchoPerSecond/1"),
                      rate("BM_ReadsPerSecond/1"), "goal <= 2.0");
    Bench::PrintRatio("reads/s, 4 connections: TCP echo / module", rate("BM_TcpEchoPerSecond/4"),
                      rate("BM_ReadsPerSecond/4"), "goal <= 2.0");
    const double calls = r.Counter("BM_SyscallsPerRead", "syscalls/read");
    if (calls > 0) std::printf("%-52s %8.2f   (goal <= 8)\n", "daru-host system calls per read", calls);
    benchmark::Shutdown();
    delete g_Module;
    return 0;
}

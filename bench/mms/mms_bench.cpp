// End-to-end benchmarks of the module's MMS server: the simulated main board
// (mainboard-sim with the sample device) and daru-host with the module run
// as child processes on loopback addresses of this build tree and process;
// the kit's client reads from the module as a user's client would. In the
// same run, a plain TCP echo whose request and answer have the sizes of the
// Read request and response TPKTs gives the machine's floor.
//  - BM_TcpEchoOfReadSizes: the echo.
//  - BM_ReadOneLeafRoundTrip: Read of one FLOAT32 leaf, round trip (goal: at
//    most twice the echo).
//  - BM_ForwardedReadRoundTrip: Read of a value of FC SP, which the module
//    reads from the main board, split where its ComLink telegrams pass a
//    relay in front of the board.
//  - BM_ReadsPerSecond/assoc:1 and :4, busy:0 and :1: reads per second on
//    one and on four associations, each association reading in its own
//    thread, on the machine as it is and with every processor kept busy,
//    with the server's and the clients' processor time per 10,000 reads.
//  - BM_ReportFlood: the main board changes MMXU1.TotW 20000 times as fast
//    as the ComLink takes the reports (its "flood" command), four floods in
//    a row, while a client has the unbuffered urcbMx01 enabled: changes
//    received, the last value's delay after the flood's end, GIs the module
//    asked for (goals: half, one second, one per flood).
//  - BM_ReportFloodPaced: 32000 changes at 16000 a second (goal: none lost).
//  - BM_KitServer...: the same reads from the kit's own server (the test
//    server of the kit, in this process, its plain TCP port), the MMS work
//    without the module around it.
//  - BM_TcpEchoPerSecond/...: echoes of the read sizes per second on one
//    and on four connections, idle and busy.
//  - BM_SyscallsPerRead: Linux system calls of daru-host per read, counted
//    by strace -c -f attached to daru-host during 2000 reads (strace slows
//    the reads; only the count matters).
// At the end the ratios are printed (each beside its peer of the same run).
#include "CpuTime.h"
#include "Ratios.h"
#include "TcpEcho.h"
#include "CMmsClient.h"
#include "CTestServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
// The main board's own address; the module is told the relay's
// (MainboardAddress), which passes everything on.
std::string BoardBehindRelayAddress() { return Address(251); }

// Between the module and the main board: every TCP connection the module
// opens to the board's ports and the start-up datagrams pass through this
// process. The relay's threads poll their sockets without sleeping, so that
// the times noted when a telegram passes are those of its arrival, not of a
// wake-up: the ComLink's requests (module to board) and answers (board to
// module) on port 50016, for the split of a forwarded read.
class CBoardRelay {
public:
    CBoardRelay(const std::string& front, const std::string& board, const std::string& module) : m_board(board)
    {
        for (std::uint16_t port : {std::uint16_t{50016}, std::uint16_t{11222}}) {
            sockaddr_in a{};
            const int ls = Bench::ListenOn(front, port, 8, a);
            if (ls < 0) {
                error = "the relay cannot listen on " + front + ":" + std::to_string(port);
                return;
            }
            m_fds.push_back(ls);
            m_threads.emplace_back([this, ls, port] { Accept(ls, port); });
        }
        // Start-up datagrams (UDP 5656), both ways: the board's answers to
        // the relay go back to where the module's last datagram came from.
        const int u = ::socket(AF_INET, SOCK_DGRAM, 0), out = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5656);
        ::inet_pton(AF_INET, front.c_str(), &a.sin_addr);
        if (::bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) error = "the relay cannot bind UDP 5656";
        // The board takes start-up datagrams from the module's address only.
        sockaddr_in m{};
        m.sin_family = AF_INET;
        ::inet_pton(AF_INET, module.c_str(), &m.sin_addr);
        if (::bind(out, reinterpret_cast<sockaddr*>(&m), sizeof m) != 0) error = "the relay cannot bind " + module;
        m_fds.push_back(u);
        m_fds.push_back(out);
        m_threads.emplace_back([this, u, out] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(5656);
            ::inet_pton(AF_INET, m_board.c_str(), &to.sin_addr);
            char b[2048];
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(u, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0 || m_stop) return;
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    m_module = from;
                }
                ::sendto(out, b, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
        });
        m_threads.emplace_back([this, u, out] {
            char b[2048];
            for (;;) {
                const ssize_t n = ::recv(out, b, sizeof b, 0);
                if (n < 0 || m_stop) return;
                sockaddr_in back{};
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    back = m_module;
                }
                ::sendto(u, b, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&back), sizeof back);
            }
        });
    }
    ~CBoardRelay()
    {
        m_stop = true;
        {
            std::lock_guard<std::mutex> l(m_lock);
            for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : m_threads) t.join();
        for (int fd : m_fds) ::close(fd);
    }
    // While set, the relay notes arrivals without waking (it keeps four
    // processors busy).
    void Fast(bool on) { m_fast = on; }
    // Times (steady clock, s) of the ComLink chunks that passed from start on.
    void Marks(double start, std::vector<double>& toBoard, std::vector<double>& toModule)
    {
        std::lock_guard<std::mutex> l(m_lock);
        toBoard.clear();
        toModule.clear();
        for (const auto& [t, up] : m_marks)
            if (t >= start) (up ? toBoard : toModule).push_back(t);
        m_marks.clear();
    }
    std::string error;

private:
    void Accept(int ls, std::uint16_t port)
    {
        for (;;) {
            const int from = ::accept(ls, nullptr, nullptr);
            if (from < 0 || m_stop) return;
            const int to = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            ::inet_pton(AF_INET, m_board.c_str(), &a.sin_addr);
            Bench::NoDelay(from);
            Bench::NoDelay(to);
            if (::connect(to, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(from);
                ::close(to);
                continue;
            }
            std::lock_guard<std::mutex> l(m_lock);
            m_fds.push_back(from);
            m_fds.push_back(to);
            const bool comLink = port == 50016;
            m_threads.emplace_back([this, from, to, comLink] { Pump(from, to, comLink, true); });
            m_threads.emplace_back([this, from, to, comLink] { Pump(to, from, comLink, false); });
        }
    }
    void Pump(int in, int out, bool comLink, bool toBoard)
    {
        char b[65536];
        for (;;) {
            // Polled without sleeping only while a split is measured.
            if (!m_fast) {
                pollfd p{in, POLLIN, 0};
                ::poll(&p, 1, 20);
            }
            const ssize_t n = ::recv(in, b, sizeof b, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (m_stop) return;
                continue;
            }
            if (n <= 0) {
                ::shutdown(out, SHUT_WR);
                return;
            }
            if (comLink) {
                const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
                std::lock_guard<std::mutex> l(m_lock);
                if (m_marks.size() < 100000) m_marks.emplace_back(t, toBoard);
            }
            if (!Bench::Exact(out, b, static_cast<std::size_t>(n), true)) return;
        }
    }

    std::string m_board;
    std::atomic<bool> m_stop{false}, m_fast{false};
    std::mutex m_lock;
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
    std::vector<std::pair<double, bool>> m_marks;
    sockaddr_in m_module{};
};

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
    // Writes one command line to the child's standard input.
    bool Send(const std::string& line)
    {
        const std::string text = line + "\n";
        return m_stdin >= 0 && ::write(m_stdin, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Waits up to ms until more than `after` lines hold text; the last of them.
    bool ExpectNth(const std::string& text, std::size_t after, int ms, std::string& line)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto more = [&] {
            std::size_t n = 0;
            for (const std::string& l : m_lines)
                if (l.find(text) != std::string::npos && ++n > after) line = l;
            return n > after;
        };
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return more() || m_ended; }) && more();
    }
    std::size_t Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::size_t n = 0;
        for (const std::string& l : m_lines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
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
                                     (work / "run").string(), "--address", BoardBehindRelayAddress(), "--module-address",
                                     ModuleAddress(), "--records", (source / "examples" / "records").string()},
            work);
        if (!board->Expect("running;", 30000)) {
            error = "the main board did not start: " + board->Tail();
            return;
        }
        relay = std::make_unique<CBoardRelay>(MainboardAddress(), BoardBehindRelayAddress(), ModuleAddress());
        if (!relay->error.empty()) {
            error = relay->error;
            return;
        }
        // Another daru-host and module to compare with (the same benchmark
        // program against an older build): MMS_BENCH_HOST_BINARY and
        // MMS_BENCH_MODULE_FILE.
        const char* hostBinary = std::getenv("MMS_BENCH_HOST_BINARY");
        const char* moduleFile = std::getenv("MMS_BENCH_MODULE_FILE");
        std::vector<std::string> hostArgs{hostBinary != nullptr ? hostBinary : MMS_BENCH_HOST, "--module",
                                          moduleFile != nullptr ? moduleFile : MMS_BENCH_MODULE, "--run-dir",
                                          (work / "run").string(), "--module-address", ModuleAddress(),
                                          "--mainboard-address", MainboardAddress(), "--board-file",
                                          (source / "examples" / "host.cfg").string(), "--port-move", "always"};
        // Further daru-host options from the environment ("--spin-us 0"),
        // separated by spaces.
        if (const char* extra = std::getenv("MMS_BENCH_HOST_ARGS")) {
            std::string word;
            for (const char* p = extra;; ++p) {
                if (*p == ' ' || *p == 0) {
                    if (!word.empty()) hostArgs.push_back(word);
                    word.clear();
                    if (*p == 0) break;
                } else {
                    word += *p;
                }
            }
        }
        host = std::make_unique<CChild>("daru-host", hostArgs, work);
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
        relay.reset();
        if (board) board->Stop();
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    fs::path work;
    std::unique_ptr<CChild> board, host;
    std::unique_ptr<CBoardRelay> relay;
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

// The sizes of a one-leaf read on an association of its own; zeros, with
// the benchmark skipped, when the leaf does not read.
SSizes ReadSizesOrSkip(benchmark::State& state)
{
    auto c = Associate(state);
    if (!c) return SSizes{};
    const SSizes sizes = ReadSizes(*c);
    c->Release();
    if (sizes.request == 0 || sizes.answer == 0) {
        state.SkipWithError("the leaf did not read");
        return SSizes{};
    }
    return sizes;
}

void BM_TcpEchoOfReadSizes(benchmark::State& state)
{
    const SSizes sizes = ReadSizesOrSkip(state);
    if (sizes.request == 0) return;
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

// A read of a value of FC SP, which the module forwards to the main board,
// round trip, split where the ComLink telegrams pass the relay: from the
// client's request to the ComLink request (the module's first half), the
// board's answer time (the relay's hop and the board), from the ComLink
// answer to the client's response (the module's second half). Beside it
// "tIEC8"'s processor time per read (it waits for the board meanwhile).
const Mms::SObjectName kForwardedLeaf{Mms::Scope::Domain, "PR1PROT", "PTOC1$SP$StrVal$setMag$f"};

void BM_ForwardedReadRoundTrip(benchmark::State& state)
{
    auto c = Associate(state);
    if (!c) return;
    Mms::SAccessResult r;
    if (c->Read(kForwardedLeaf, r) != 0 || !r.success) {
        state.SkipWithError("the SP leaf did not read");
        return;
    }
    auto now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    std::vector<double> up, down, first, second, board, whole;
    g_Module->relay->Fast(true);
    const auto before = Bench::ThreadCpuSeconds(g_Module->host->Pid());
    std::int64_t reads = 0;
    for (auto _ : state) {
        const double t0 = now();
        if (c->Read(kForwardedLeaf, r) != 0 || !r.success) {
            state.SkipWithError(("read: " + c->LastError()).c_str());
            break;
        }
        const double t3 = now();
        ++reads;
        whole.push_back(t3 - t0);
        g_Module->relay->Marks(t0, up, down);
        if (up.size() != 1 || down.size() != 1) continue;   // other ComLink traffic meanwhile
        first.push_back(up[0] - t0);
        board.push_back(down[0] - up[0]);
        second.push_back(t3 - down[0]);
    }
    g_Module->relay->Fast(false);
    double tiec8 = 0;
    for (const auto& [name, after] : Bench::ThreadCpuSeconds(g_Module->host->Pid()))
        if (name == "tIEC8")
            for (const auto& [n, v] : before)
                if (n == name) tiec8 = after - v;
    auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2] * 1e6;
    };
    // The slow tail, and where its time went: the reads above four medians,
    // by the share of the round trip that took longest.
    std::vector<double> sorted = whole;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        state.counters["p99_us"] = sorted[sorted.size() * 99 / 100] * 1e6;
        state.counters["max_us"] = sorted.back() * 1e6;
        const double slow = 4 * sorted[sorted.size() / 2];
        double inFirst = 0, inBoard = 0, inSecond = 0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i] + board[i] + second[i] <= slow) continue;
            const double most = std::max({first[i], board[i], second[i]});
            (most == first[i] ? inFirst : most == board[i] ? inBoard : inSecond) += 1;
        }
        state.counters["slow_reads"] =
            static_cast<double>(std::count_if(whole.begin(), whole.end(), [&](double w) { return w > slow; }));
        state.counters["slow_in_request_half"] = inFirst;
        state.counters["slow_in_board"] = inBoard;
        state.counters["slow_in_response_half"] = inSecond;
    }
    state.counters["median_us"] = median(whole);
    state.counters["request_to_comlink_us"] = median(first);
    state.counters["board_and_relay_us"] = median(board);
    state.counters["comlink_to_response_us"] = median(second);
    state.counters["split_reads"] = static_cast<double>(first.size());
    if (reads > 0) state.counters["tIEC8_cpu_us_per_read"] = tiec8 * 1e6 / static_cast<double>(reads);
    c->Release();
}
BENCHMARK(BM_ForwardedReadRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reads per second: every client reads in a thread of its own, 200 reads a
// client per iteration; read(client) says whether a read came back well.
// With state.range(1) set, as many busy loops as processors run meanwhile.
// Beside the rate: the processor time per 10,000 reads of the server and of
// the clients (their threads' time). serverCpu() gives the seconds so far
// of the server's process; when that is this process (clientsInside), the
// clients' time is taken off it.
template <class TRead>
void MeasureReadsPerSecond(benchmark::State& state, std::vector<std::unique_ptr<Client::CMmsClient>>& clients,
                           TRead read, const std::function<double()>& serverCpu, bool clientsInside)
{
    const int perClient = 200;
    std::int64_t total = 0;
    std::atomic<std::int64_t> failed{0};
    std::unique_ptr<Bench::CBusyLoops> busy;
    if (state.range(1) != 0) busy = std::make_unique<Bench::CBusyLoops>();
    std::mutex lock;
    double clientCpu = 0;
    const double serverStart = serverCpu();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&] {
                const double start = Bench::ThreadCpuSeconds();
                for (int i = 0; i < perClient; ++i)
                    if (!read(*c)) ++failed;
                std::lock_guard<std::mutex> l(lock);
                clientCpu += Bench::ThreadCpuSeconds() - start;
            });
        for (auto& t : threads) t.join();
        total += perClient * static_cast<std::int64_t>(clients.size());
    }
    const double server = serverCpu() - serverStart - (clientsInside ? clientCpu : 0.0);
    busy.reset();
    if (failed.load() != 0) state.SkipWithError("reads failed");
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    if (total > 0) {
        state.counters["server_cpu_s_per_10k"] = server * 10000.0 / static_cast<double>(total);
        state.counters["client_cpu_s_per_10k"] = clientCpu * 10000.0 / static_cast<double>(total);
    }
    for (auto& c : clients) c->Release();
}

// The module's processor time per task over a run, per 10,000 reads, to
// standard error (tasks of one name summed; those under 1 % left out).
void PrintTaskCpu(const char* what, const std::vector<std::pair<std::string, double>>& before, std::int64_t reads)
{
    if (reads <= 0) return;
    std::fprintf(stderr, "daru-host processor time per 10,000 reads, %s:", what);
    for (const auto& [name, after] : Bench::ThreadCpuSeconds(g_Module->host->Pid())) {
        double was = 0;
        for (const auto& [n, v] : before)
            if (n == name) was = v;
        const double per = (after - was) * 10000.0 / static_cast<double>(reads);
        if (per >= 0.01) std::fprintf(stderr, " %s %.3f s", name.c_str(), per);
    }
    std::fprintf(stderr, "\n");
}

void BM_ReadsPerSecond(benchmark::State& state)
{
    const int associations = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < associations; ++i) {
        clients.push_back(Associate(state));
        if (!clients.back()) return;
    }
    const auto before = Bench::ThreadCpuSeconds(g_Module->host->Pid());
    MeasureReadsPerSecond(
        state, clients, [](Client::CMmsClient& c) { return ReadLeaf(c); },
        [] { return Bench::ProcessCpuSeconds(g_Module->host->Pid()); }, false);
    PrintTaskCpu((std::to_string(associations) + (state.range(1) != 0 ? " association(s), busy" : " association(s), idle")).c_str(), before,
                 static_cast<std::int64_t>(state.iterations()) * 200 * associations);
}
BENCHMARK(BM_ReadsPerSecond)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"assoc", "busy"})->UseRealTime()->Unit(benchmark::kMillisecond);
// The GIs of Rp_Measurement the module asked for, from the board's states.
long GiRequests()
{
    const std::string key = "general interrogations asked for:";
    const std::size_t seen = g_Module->board->Count(key);
    g_Module->board->Send("states");
    std::string line;
    if (!g_Module->board->ExpectNth(key, seen, 10000, line)) return -1;
    const std::size_t at = line.find("Rp_Measurement ");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + 15));
}

// The TotW value a report of urcbMx01 carries: the last float of the first
// structure (TotW {mag {i, f}, q, t}); false for another report.
bool TotWOf(const Mms::SInformationReport& r, double& value)
{
    for (const Mms::SAccessResult& a : r.results) {
        if (!a.success || a.data.kind != Mms::DataKind::Structure || a.data.children.empty()) continue;
        const Mms::SMmsData& mag = a.data.children[0];
        bool found = false;
        if (mag.kind == Mms::DataKind::FloatingPoint) {
            value = mag.real;
            found = true;
        }
        for (const Mms::SMmsData& c : mag.children)
            if (c.kind == Mms::DataKind::FloatingPoint) {
                value = c.real;
                found = true;
            }
        if (found) return true;
    }
    return false;
}

// One flood per iteration; the figures are the means over the iterations
// and the worst of them.
void RunFlood(benchmark::State& state, long count, long perSecond)
{
    auto c = Associate(state);
    if (!c) return;
    Mms::SObjectName ena{Mms::Scope::Domain, "PR1PROT", "LLN0$RP$urcbMx01$RptEna"};
    Mms::SWriteResult w;
    if (c->Write(ena, Mms::SMmsData::Bool(true), w) != 0 || !w.success) {
        state.SkipWithError("urcbMx01 could not be enabled");
        return;
    }
    std::vector<char> seen(static_cast<std::size_t>(count) + 1, 0);
    long received = 0;
    c->OnReport([&](const Mms::SInformationReport& r) {
        double v = 0;
        if (!TotWOf(r, v) || v < 1 || v > static_cast<double>(count) || v != static_cast<double>(static_cast<long>(v)))
            return;
        char& s = seen[static_cast<std::size_t>(v)];
        if (s == 0) ++received;
        s = 1;
    });
    double receivedSum = 0, delaySum = 0, worstShare = 1, worstDelay = 0, boardRate = 0;
    long gisSum = 0, worstGis = 0, floods = 0;
    const std::string done = "flood done:";
    for (auto _ : state) {
        std::fill(seen.begin(), seen.end(), 0);
        received = 0;
        const long gis = GiRequests();
        const std::size_t before = g_Module->board->Count(done);
        const std::size_t full = g_Module->host->Count("Pipe to main full");
        const std::size_t noBuffers = g_Module->host->Count("ERROR (MMS_REPORTS) - Stack buffers not available");
        g_Module->board->Send("flood PR1MEAS/MMXU1.TotW " + std::to_string(count) +
                              (perSecond > 0 ? " " + std::to_string(perSecond) : ""));
        std::string line;
        auto ended = std::chrono::steady_clock::time_point{};
        bool last = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < limit) {
            c->WaitReport(5);
            if (ended == std::chrono::steady_clock::time_point{} && g_Module->board->ExpectNth(done, before, 0, line))
                ended = std::chrono::steady_clock::now();
            if (seen[static_cast<std::size_t>(count)] != 0 && !last) last = true;
            if (last && ended != std::chrono::steady_clock::time_point{}) break;
            if (ended != std::chrono::steady_clock::time_point{} &&
                std::chrono::steady_clock::now() > ended + std::chrono::seconds(10))
                break;
        }
        const auto arrived = std::chrono::steady_clock::now();
        if (!last || ended == std::chrono::steady_clock::time_point{}) {
            state.SkipWithError("the flood's last value did not arrive within 10 s of its end");
            break;
        }
        // Reports still on the way after the last value are counted too.
        for (int i = 0; i < 20 && c->WaitReport(20) == 0; ++i) {
        }
        const double delayMs = std::chrono::duration<double, std::milli>(arrived - ended).count();
        const long asked = GiRequests() - gis;
        const std::size_t at = line.find("(");
        if (at != std::string::npos) boardRate += std::stod(line.substr(at + 1));
        const double share = static_cast<double>(received) / static_cast<double>(count);
        std::printf("  flood %ld: %ld of %ld changes received (%.1f %%), last value %.1f ms after the end, "
                    "%ld GI(s) asked for; module: %zu overload(s) of its report queue, %zu report(s) to the "
                    "client dropped for want of send buffers; %s\n",
                    floods + 1, received, count, 100.0 * share, delayMs, asked,
                    g_Module->host->Count("Pipe to main full") - full,
                    g_Module->host->Count("ERROR (MMS_REPORTS) - Stack buffers not available") - noBuffers,
                    line.c_str());
        receivedSum += share;
        delaySum += delayMs;
        gisSum += asked;
        worstShare = std::min(worstShare, share);
        worstDelay = std::max(worstDelay, delayMs);
        worstGis = std::max(worstGis, asked);
        ++floods;
    }
    if (floods > 0) {
        state.counters["received_pct"] = 100.0 * receivedSum / static_cast<double>(floods);
        state.counters["worst_received_pct"] = 100.0 * worstShare;
        state.counters["last_value_ms"] = delaySum / static_cast<double>(floods);
        state.counters["worst_last_value_ms"] = worstDelay;
        state.counters["gis_per_flood"] = static_cast<double>(gisSum) / static_cast<double>(floods);
        state.counters["worst_gis"] = static_cast<double>(worstGis);
        state.counters["board_changes_per_s"] = boardRate / static_cast<double>(floods);
        state.counters["lost"] = static_cast<double>(count) * (1.0 - worstShare);
    }
    Mms::SWriteResult off;
    c->Write(ena, Mms::SMmsData::Bool(false), off);
    c->Release();
}

void BM_ReportFlood(benchmark::State& state) { RunFlood(state, 20000, 0); }
BENCHMARK(BM_ReportFlood)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReportFloodPaced(benchmark::State& state) { RunFlood(state, 32000, 16000); }
BENCHMARK(BM_ReportFloodPaced)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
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
    MeasureReadsPerSecond(
        state, clients,
        [](Client::CMmsClient& c) {
            Mms::SAccessResult r;
            return c.Read(kKitLeaf, r) == 0 && r.success;
        },
        [] { return Bench::SelfCpuSeconds(); }, true);
}
BENCHMARK(BM_KitServerReadsPerSecond)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"assoc", "busy"})->UseRealTime()->Unit(benchmark::kMillisecond);

// Echoes of the read sizes per second on n connections, each with its own
// echo thread and its own client thread.
void BM_TcpEchoPerSecond(benchmark::State& state)
{
    const int connections = static_cast<int>(state.range(0));
    const SSizes sizes = ReadSizesOrSkip(state);
    if (sizes.request == 0) return;
    sockaddr_in a{};
    const int ls = Bench::ListenOn(EchoAddress(), 0, 8, a);
    if (ls < 0) {
        state.SkipWithError("echo bind failed");
        return;
    }
    std::vector<std::thread> echoes;
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        Bench::NoDelay(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("echo connect failed");
            break;
        }
        fds.push_back(fd);
        const int peer = ::accept(ls, nullptr, nullptr);
        echoes.emplace_back([peer, sizes] { Bench::Echo(peer, sizes.request, sizes.answer); });
    }
    const int perClient = 200;
    std::int64_t total = 0;
    std::unique_ptr<Bench::CBusyLoops> busy;
    if (state.range(1) != 0) busy = std::make_unique<Bench::CBusyLoops>();
    std::mutex lock;
    double clientCpu = 0;
    const double start = Bench::SelfCpuSeconds();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int fd : fds)
            threads.emplace_back([&, fd] {
                const double began = Bench::ThreadCpuSeconds();
                std::vector<char> out(sizes.request, 'x'), in(sizes.answer);
                for (int i = 0; i < perClient; ++i)
                    if (!Bench::Exact(fd, out.data(), out.size(), true) ||
                        !Bench::Exact(fd, in.data(), in.size(), false))
                        break;
                std::lock_guard<std::mutex> l(lock);
                clientCpu += Bench::ThreadCpuSeconds() - began;
            });
        for (auto& t : threads) t.join();
        total += perClient * static_cast<std::int64_t>(fds.size());
    }
    const double server = Bench::SelfCpuSeconds() - start - clientCpu;
    busy.reset();
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    if (total > 0) {
        state.counters["server_cpu_s_per_10k"] = server * 10000.0 / static_cast<double>(total);
        state.counters["client_cpu_s_per_10k"] = clientCpu * 10000.0 / static_cast<double>(total);
    }
    for (int fd : fds) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    for (auto& t : echoes) t.join();
    ::close(ls);
}
BENCHMARK(BM_TcpEchoPerSecond)->ArgsProduct({{1, 4}, {0, 1}})->ArgNames({"assoc", "busy"})->UseRealTime()->Unit(benchmark::kMillisecond);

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
    const double first = r.Counter("BM_ForwardedReadRoundTrip", "request_to_comlink_us"),
                 second = r.Counter("BM_ForwardedReadRoundTrip", "comlink_to_response_us");
    if (first > 0 && second > 0) {
        std::printf("forwarded read (FC SP): %.1f us round trip (mean; median %.1f us) = medians %.1f us request to "
                    "ComLink + %.1f us board and relay + %.1f us ComLink answer to response; tIEC8 %.1f us of "
                    "processor per read\n",
                    r.Time("BM_ForwardedReadRoundTrip"), r.Counter("BM_ForwardedReadRoundTrip", "median_us"), first,
                    r.Counter("BM_ForwardedReadRoundTrip", "board_and_relay_us"), second,
                    r.Counter("BM_ForwardedReadRoundTrip", "tIEC8_cpu_us_per_read"));
        Bench::PrintRatio("forwarded read: module's share / TCP echo", first + second,
                          r.Time("BM_TcpEchoOfReadSizes"), "goal <= 2.0");
    }
    for (const char* busy : {"0", "1"}) {
        for (const char* assoc : {"1", "4"}) {
            const std::string args = std::string("/assoc:") + assoc + "/busy:" + busy;
            const std::string module = "BM_ReadsPerSecond" + args, kit = "BM_KitServerReadsPerSecond" + args,
                              echo = "BM_TcpEchoPerSecond" + args;
            const std::string where = std::string(assoc) + (assoc[0] == '1' ? " association" : " associations") +
                                      (busy[0] == '1' ? ", every processor busy" : ", idle");
            std::printf("%s: reads/s module %.0f, kit's server %.0f, echo %.0f; server CPU s per 10,000 reads "
                        "module %.3f, kit's server %.3f, echo %.3f\n",
                        where.c_str(), rate(module.c_str()), rate(kit.c_str()), rate(echo.c_str()),
                        r.Counter(module, "server_cpu_s_per_10k"), r.Counter(kit, "server_cpu_s_per_10k"),
                        r.Counter(echo, "server_cpu_s_per_10k"));
            Bench::PrintRatio(("  reads/s: module / kit's server, " + where).c_str(), rate(module.c_str()),
                              rate(kit.c_str()), busy[0] == '1' ? "goal >= 0.9" : "goal >= 1.0");
            Bench::PrintRatio(("  server CPU per read: module / kit's server, " + where).c_str(),
                              r.Counter(module, "server_cpu_s_per_10k"), r.Counter(kit, "server_cpu_s_per_10k"),
                              "goal <= 1.5");
            Bench::PrintRatio(("  reads/s: echo / module, " + where).c_str(), rate(echo.c_str()),
                              rate(module.c_str()), "goal <= 2.0");
        }
    }
    const double calls = r.Counter("BM_SyscallsPerRead", "syscalls/read");
    if (calls > 0) std::printf("%-52s %8.2f   (goal <= 8)\n", "daru-host system calls per read", calls);
    benchmark::Shutdown();
    delete g_Module;
    return 0;
}

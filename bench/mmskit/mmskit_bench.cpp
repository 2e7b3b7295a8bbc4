// Loopback benchmarks of the MMS kit with its own client:
//  - a plain TCP echo of a Read request's size (the machine's round-trip floor),
//  - a Read of one 4-byte value, round trip (goal: at most twice the echo),
//  - Reads per second on one and on four associations,
//  - InformationReports of a 100-member data set encoded and sent per second,
//  - a browse (GetNameList of a domain's variables, page after page) of
//    domains of growing size: time per name (goal: flat as the domain grows).
#include "CMmsClient.h"
#include "CTestServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace MmsKit;


namespace {

const char* kHost = "127.7.9.1";
const Mms::SObjectName kValue{Mms::Scope::Domain, "LD0", "GGIO1$MX$AnIn$cnt"};   // a 32-bit integer

// Size of the TPKT that carries the Read request above.
std::size_t ReadRequestSize()
{
    Mms::SReadRequest req;
    req.access.variables.push_back({kValue, {}});
    std::vector<std::uint8_t> pdu, tsdu, out;
    Mms::EncodeToVector(pdu, [&](CBerWriter& w) {
        Mms::EncodeConfirmedRequest(w, 1, [&](CBerWriter& b) { Mms::EncodeReadRequest(b, req); });
    });
    Iso::WrapData(Iso::kMmsContextId, pdu, tsdu);
    Iso::SegmentTsdu(tsdu, 8192, out);
    return out.size();
}

void BM_TcpEcho(benchmark::State& state)
{
    int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, kHost, &a.sin_addr);
    ::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(ls, 1);
    socklen_t len = sizeof a;
    ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread echo([ls] {
        int fd = ::accept(ls, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) ::send(fd, buf, static_cast<std::size_t>(n), 0);
        ::close(fd);
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> msg(ReadRequestSize(), 'x'), back(msg.size());
    for (auto _ : state) {
        ::send(fd, msg.data(), msg.size(), 0);
        std::size_t got = 0;
        while (got < back.size()) got += static_cast<std::size_t>(::recv(fd, back.data() + got, back.size() - got, 0));
    }
    state.counters["bytes"] = static_cast<double>(msg.size());
    ::close(fd);
    echo.join();
    ::close(ls);
}
BENCHMARK(BM_TcpEcho)->UseRealTime();

void BM_ReadOneValueRoundTrip(benchmark::State& state)
{
    KitTest::CTestServer server(kHost);
    Client::CMmsClient c;
    if (c.Connect(kHost, server.Port()) != 0) {
        state.SkipWithError(c.LastError().c_str());
        return;
    }
    Mms::SAccessResult r;
    for (auto _ : state) {
        if (c.Read(kValue, r) != 0) {
            state.SkipWithError(c.LastError().c_str());
            break;
        }
    }
    c.Release();
}
BENCHMARK(BM_ReadOneValueRoundTrip)->UseRealTime();

void BM_ReadsPerSecond(benchmark::State& state)
{
    const int associations = static_cast<int>(state.range(0));
    KitTest::CTestServer server(kHost);
    std::vector<std::unique_ptr<Client::CMmsClient>> clients;
    for (int i = 0; i < associations; ++i) {
        clients.push_back(std::make_unique<Client::CMmsClient>());
        if (clients.back()->Connect(kHost, server.Port()) != 0) {
            state.SkipWithError("connect failed");
            return;
        }
    }
    const int perClient = 200;
    std::int64_t total = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (auto& c : clients)
            threads.emplace_back([&c] {
                Mms::SAccessResult r;
                for (int i = 0; i < perClient; ++i) c->Read(kValue, r);
            });
        for (auto& t : threads) t.join();
        total += perClient * associations;
    }
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    for (auto& c : clients) c->Release();
}
BENCHMARK(BM_ReadsPerSecond)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_InformationReport100Members(benchmark::State& state)
{
    KitTest::CTestServer server(kHost);
    Client::CMmsClient c;
    if (c.Connect(kHost, server.Port()) != 0) {
        state.SkipWithError(c.LastError().c_str());
        return;
    }
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    c.OnReport([&](const Mms::SInformationReport&) { ++received; });
    std::thread drain([&] {
        while (!stop) c.WaitReport(50);
    });
    Mms::SVariableAccess va;
    va.isListName = true;
    va.listName = {Mms::Scope::Vmd, "", "RPT"};
    const int batch = 100;
    std::int64_t sent = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        server.OnServiceThread([&](Server::CMmsServer& s) {
            for (int n = 0; n < batch; ++n) {
                s.SendInformationReport(0, va, [&](CBerWriter& w) {
                    w.WriteString(ContextTag(10), "LD0/LLN0$RP$urcb01");
                    for (int m = 0; m < 100; ++m) {
                        std::size_t st = w.Begin(ContextTag(2, true));
                        w.WriteFloat32(ContextTag(7), 1.5f * static_cast<float>(m));
                        const std::uint8_t q[] = {0x00, 0x00};
                        w.WriteBitString(ContextTag(4), q, 13);
                        w.WriteUtcTime(ContextTag(17), {1700000000u, 0, 0x0A});
                        w.End(st);
                    }
                });
            }
            done = true;
        });
        while (!done) std::this_thread::yield();
        sent += batch;
    }
    state.counters["reports/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    for (int i = 0; i < 2000 && received < sent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.counters["received"] = static_cast<double>(received.load());
    stop = true;
    drain.join();
}
BENCHMARK(BM_InformationReport100Members)->UseRealTime()->Unit(benchmark::kMillisecond);

// A domain "BIG" of logical nodes of the test server's GGIO type, each
// listed with its eleven component names: about 12 names a node.
void AddBrowseDomain(KitTest::CTestServer& server, std::size_t nodes)
{
    server.Sync([nodes](Server::CMmsServer& s) {
        std::uint32_t ggio = 0;
        if (s.Types().FindByName("GGIO_T", ggio) != 0) return;
        s.Vmd().EnlargeDomains(1);
        SDomain* d = s.Vmd().AddDomain("BIG", static_cast<std::int32_t>(nodes), 0, 0, true);
        static std::uint8_t data[64];
        char name[32];
        for (std::size_t i = 0; d != nullptr && i < nodes; ++i) {
            std::snprintf(name, sizeof name, "GGIO%zu", i + 1);
            SVariable* v = s.Vmd().AddVariable(Scope::Domain, d, name, ggio, s.Types(), data, sizeof data, true);
            if (v != nullptr) v->logicalNode = true;
        }
    });
}

// Whole browses of the domain; the first browse after the model is loaded
// (it sorts the names once) is timed apart as first_browse_ms.
void BM_BrowseDomain(benchmark::State& state)
{
    KitTest::CTestServer server(kHost);
    AddBrowseDomain(server, static_cast<std::size_t>(state.range(0)));
    Client::CMmsClient c;
    if (c.Connect(kHost, server.Port()) != 0) {
        state.SkipWithError(c.LastError().c_str());
        return;
    }
    Mms::SGetNameListRequest req;
    req.objectClass = Mms::ObjectClass::kNamedVariable;
    req.scope = Mms::Scope::Domain;
    req.domain = "BIG";
    std::vector<std::string> names;
    const auto first = std::chrono::steady_clock::now();
    if (c.GetAllNames(req, names) != 0 || names.empty()) {
        state.SkipWithError("browse failed");
        return;
    }
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
    for (auto _ : state) {
        if (c.GetAllNames(req, names) != 0) {
            state.SkipWithError(c.LastError().c_str());
            break;
        }
    }
    state.counters["names"] = static_cast<double>(names.size());
    state.counters["first_browse_ms"] = firstMs;
    state.counters["us_per_name"] = benchmark::Counter(static_cast<double>(names.size()) * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    c.Release();
}
BENCHMARK(BM_BrowseDomain)->Arg(222)->Arg(2274)->Arg(5775)->Arg(12804)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

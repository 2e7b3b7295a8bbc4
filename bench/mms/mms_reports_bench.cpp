// The road of a value change, measured end to end in one run: the main
// board's internal report on the ComLink, "tCliRead", the mapping's queue,
// "tIEC8" writing the MMS variable and the report engine sending the
// InformationReport of an enabled URCB (BufTm 0) to the kit's client over
// loopback. Beside it, in the same process and world: a ComLink call round
// trip of a small telegram and an MMS Read round trip of one leaf on the
// same association (two MMS sends), the parts the goal is set against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "CDirectoryWorld.h"
#include "RptTestClient.h"

using namespace MmsReports::Test;

namespace {

constexpr std::uint16_t kEchoCode = 8;

struct SBench {
    CDirectoryWorld world;
    CClient client;
    bool ok = false;
    std::string failed;
    volatile const std::uint8_t* probe = nullptr;
    bool value = true;   // what the first GI wrote
};

// Started once and left running until the process ends.
// Made on first use, deleted at the end of main, so that "tIEC8" and the
// ComLink tasks end before the objects they use go with the static ones.
SBench* g_Bench = nullptr;

SBench* Bench(benchmark::State& state)
{
    if (g_Bench == nullptr) g_Bench = [] {
        auto* s = new SBench;
        s->client.domain = "PR1PROT";
        const std::string rp = "LLN0$RP$urcbMx01$";
        if (!s->world.Start(s->failed)) return s;
        s->world.EchoValues();
        if (s->client.Connect(s->world.m_host, s->world.m_port, s->world.Bind(1)) != 0) {
            s->failed = "connect";
            return s;
        }
        // The URCB reports DS_Events (with Ind1) on data change, BufTm 0.
        const bool set = s->client.Write(rp + "Resv", Mms::SMmsData::Bool(true)) == 0 &&
                         s->client.Write(rp + "DatSet", Mms::SMmsData::Text("PR1PROT/LLN0$DS_Events")) == 0 &&
                         s->client.Write(rp + "IntgPd", Mms::SMmsData::Uint(0)) == 0 &&
                         s->client.Write(rp + "BufTm", Mms::SMmsData::Uint(0)) == 0 &&
                         s->client.Write(rp + "RptEna", Mms::SMmsData::Bool(true)) == 0;
        if (!set) s->failed = "enabling the URCB";
        s->ok = set;
        return s;
    }();
    SBench* b = g_Bench;
    if (!b->ok) state.SkipWithError(("start failed: " + b->failed).c_str());
    return b->ok ? b : nullptr;
}

void BM_ChangeAtMainBoardToInformationReport(benchmark::State& state)
{
    SBench* b = Bench(state);
    if (b == nullptr) return;
    // The share of each round that builds and sends the internal report on
    // the main board's side (the benchmark's own work, not the module's).
    double boardSeconds = 0, memorySeconds = 0;
    MmsKit::SSubVariable stVal;
    MmsKit::CVmd& vmd = b->world.m_app->Vmd();
    if (vmd.FindSubVariable(MmsKit::Scope::Domain, vmd.FindDomain("PR1PROT"), "GGIO1$ST$Ind1$stVal", stVal) == 0)
        b->probe = stVal.variable->data + stVal.offset;
    for (auto _ : state) {
        const std::size_t before = b->client.reports.size();
        b->value = !b->value;
        const auto start = std::chrono::steady_clock::now();
        const bool sent = b->world.ChangeInd1(b->value);
        boardSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (b->probe) {
            // Until the MMS variable holds the new value.
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) &&
                   (*b->probe != 0) != b->value)
                std::this_thread::yield();
            memorySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (!sent || !b->client.WaitReports(before + 1, 2000)) {
            state.SkipWithError("no report");
            break;
        }
    }
    b->client.reports.clear();
    if (state.iterations() > 0)
    {
        state.counters["board_send_us"] = boardSeconds * 1e6 / static_cast<double>(state.iterations());
        state.counters["in_memory_us"] = memorySeconds * 1e6 / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_ChangeAtMainBoardToInformationReport)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ComLinkCallRoundTrip(benchmark::State& state)
{
    SBench* b = Bench(state);
    if (b == nullptr) return;
    // About the size of the internal report of one Ind1 value.
    const LinkTest::CBytesBody body(std::vector<std::uint8_t>(120, 0x5A));
    for (auto _ : state) {
        LinkTest::CBytesResponse answer;
        KOR_COM::SCSM::CComLinkCall call(kEchoCode, 1, &body, &answer);
        if (b->world.m_Client.Call(call, 2000) != 0 || answer.m_Failure != 0) {
            state.SkipWithError("ComLink call failed");
            break;
        }
    }
}
BENCHMARK(BM_ComLinkCallRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MmsReadOfOneLeafRoundTrip(benchmark::State& state)
{
    SBench* b = Bench(state);
    if (b == nullptr) return;
    for (auto _ : state) {
        Mms::SMmsData v;
        if (b->client.Read("GGIO1$ST$Ind1$stVal", v) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
}
BENCHMARK(BM_MmsReadOfOneLeafRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_Bench;
    return 0;
}

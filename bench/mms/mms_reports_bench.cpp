// The road of a value change, measured end to end in one run: the main
// board's internal report on the ComLink, "tCliRead", the mapping's queue,
// "tIEC8" writing the MMS variable and the report engine sending the
// InformationReport of an enabled URCB (BufTm 0) to the kit's client over
// loopback. Beside it, in the same process and world: a ComLink call round
// trip of a small telegram and an MMS Read round trip of one leaf on the
// same association (two MMS sends), the parts the goal is set against.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
    bool value = false;
};

// Started once and left running until the process ends.
SBench* Bench(benchmark::State& state)
{
    static SBench* b = [] {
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
    if (!b->ok) state.SkipWithError(("start failed: " + b->failed).c_str());
    return b->ok ? b : nullptr;
}

void BM_ChangeAtMainBoardToInformationReport(benchmark::State& state)
{
    SBench* b = Bench(state);
    if (b == nullptr) return;
    for (auto _ : state) {
        const std::size_t before = b->client.reports.size();
        b->value = !b->value;
        if (!b->world.ChangeInd1(b->value) || !b->client.WaitReports(before + 1, 2000)) {
            state.SkipWithError("no report");
            break;
        }
    }
    b->client.reports.clear();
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

BENCHMARK_MAIN();

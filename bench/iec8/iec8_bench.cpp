// Loading the object directory file (IEC8ParDB) of the sample device and of
// devices 3 and 10 times its size, in one run:
//  - CIEC8ParDB::Open: the whole file read, checked and decoded,
//  - CMmsObjectDirectory::LoadParDB: the opened image turned into domains,
//    types, variables, data sets and journals of a fresh VMD store.
// The larger devices repeat the sample IED's logical devices under new
// instance names. "ns_per_byte" is the measured time divided by the file's
// size; the growth between two sizes divided by their difference in bytes is
// the cost of one more byte, which stays the same when the cost is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "CDocument.h"
#include "CMmsObjectDirectory.h"
#include "Iec8Build.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

constexpr std::uint32_t kCompKey = 4711;
const char* const kIed = "PR1";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The sample SCL with the LDevices of the IED repeated `factor` times in all;
// copy n names its logical devices "<inst>_<n>".
std::string Enlarged(const std::string& scl, int factor)
{
    const std::size_t ied = scl.find(std::string("<IED name=\"") + kIed + "\"");
    const std::size_t first = scl.find("<LDevice", ied);
    const std::size_t server = scl.find("</Server>", first);
    if (ied == std::string::npos || first == std::string::npos || server == std::string::npos) return {};
    const std::size_t last = scl.rfind("</LDevice>", server) + std::string("</LDevice>").size();
    const std::string block = scl.substr(first, last - first);
    std::string copies;
    for (int n = 2; n <= factor; ++n) {
        std::string c = block;
        for (const char* inst : {"PROT", "MEAS"}) {
            const std::string name = std::string(inst) + "_" + std::to_string(n);
            c = ReplaceAll(c, std::string("inst=\"") + inst + "\"", "inst=\"" + name + "\"");
            c = ReplaceAll(c, std::string("ldInst=\"") + inst + "\"", "ldInst=\"" + name + "\"");
        }
        copies += "\n" + c;
    }
    return scl.substr(0, last) + copies + scl.substr(last);
}

struct SFile {
    std::string modulePath;
    std::uintmax_t bytes = 0;
};

// Builds the file of the device `factor` times the sample once and keeps
// it under its own name below the run directory.
const SFile& File(int factor)
{
    static std::map<int, SFile> s_Files;
    auto it = s_Files.find(factor);
    if (it != s_Files.end()) return it->second;
    SFile& f = s_Files[factor];
    const std::string run = Host::BindInProcess().RunDirectory();
    CDocument document;
    if (document.ReadXmlString(Enlarged(ReadText(IEC8_BENCH_SCL), factor)) != XCL_OK ||
        document.GetRootElement() == nullptr) {
        std::fprintf(stderr, "iec8_bench: the SCL of factor %d is not readable\n", factor);
        return f;
    }
    MMS::SBuildOptions options;
    options.iedName = kIed;
    options.compKey = kCompKey;
    Iec8Build::SResult result;
    std::string error;
    if (Iec8Build::BuildIec8ParDb(document.GetRootElement(), options, result, error) != 0) {
        std::fprintf(stderr, "iec8_bench: %s\n", error.c_str());
        return f;
    }
    f.modulePath = result.file + ".x" + std::to_string(factor);
    std::filesystem::rename(run + result.file, run + f.modulePath);
    f.bytes = std::filesystem::file_size(run + f.modulePath);
    return f;
}

using Clock = std::chrono::steady_clock;

// `timed` is the time of the measured parts of all iterations.
void PerByte(benchmark::State& state, const SFile& f, Clock::duration timed)
{
    state.counters["file_bytes"] = static_cast<double>(f.bytes);
    const double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(timed).count());
    state.counters["ns_per_byte"] =
        state.iterations() > 0 ? ns / (static_cast<double>(f.bytes) * static_cast<double>(state.iterations())) : 0.0;
}

void BM_ParDbOpen(benchmark::State& state)
{
    const SFile& f = File(static_cast<int>(state.range(0)));
    if (f.modulePath.empty()) {
        state.SkipWithError("no file");
        return;
    }
    Clock::duration timed{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        MMS::CIEC8ParDB db;
        if (db.Open(f.modulePath.c_str(), kCompKey) != 0) {
            state.SkipWithError("Open failed");
            break;
        }
        benchmark::DoNotOptimize(db.GetImage());
        timed += Clock::now() - start;
    }
    PerByte(state, f, timed);
}

void BM_ParDbOpenAndLoadIntoVmd(benchmark::State& state)
{
    const SFile& f = File(static_cast<int>(state.range(0)));
    if (f.modulePath.empty()) {
        state.SkipWithError("no file");
        return;
    }
    MmsKit::SKitLimits limits;
    limits.ApplyDefaults();
    limits.maxDomains = 64;
    limits.maxVmdVars = 100000;
    limits.maxVmdNvls = 1000;
    limits.maxJournals = 64;
    limits.maxDynamicTypes = 100000;
    Clock::duration timed{};
    for (auto _ : state) {
        // The empty store is made (and later freed) outside the measured part.
        state.PauseTiming();
        auto types = std::make_unique<MmsKit::CTypeRegistry>(limits.maxDynamicTypes);
        auto vmd = std::make_unique<MmsKit::CVmd>(limits);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        {
            MMS::CMmsObjectDirectory dir;
            if (dir.ParDb().Open(f.modulePath.c_str(), kCompKey) != 0 || dir.LoadParDB(*vmd, *types) != 0) {
                state.SkipWithError("Open or LoadParDB failed");
                break;
            }
            benchmark::DoNotOptimize(vmd.get());
        }
        timed += Clock::now() - start;
        state.PauseTiming();
        vmd.reset();
        types.reset();
        state.ResumeTiming();
    }
    PerByte(state, f, timed);
}

}  // namespace

BENCHMARK(BM_ParDbOpen)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParDbOpenAndLoadIntoVmd)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    InstallSchemaElementFactory();
    Host::BindInProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

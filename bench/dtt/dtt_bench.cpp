// Reading one basic value by path: CDTT_Access on a data object container
// against std::unordered_map keyed by the path text, in the same run. The
// databases hold N data object types of 16 INT32 attributes; the value read
// belongs to the last type, so the type lookup (a linear scan) sees them all.
#include <benchmark/benchmark.h>

#include "Ratios.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_Packer.h"
#include "CDTT_ValueContainer.h"
#include "CStringIdConverter.h"

using namespace FirmwareBase;

namespace {

constexpr int kAttributes = 16;

std::uint32_t Sid(const std::string& text) {
  return static_cast<std::uint32_t>(Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text.c_str()));
}

struct SDataBase {
  std::vector<std::uint8_t> image;
  std::unordered_map<std::string, std::int32_t> map;
  std::uint32_t lastType = 0;
  std::uint16_t instanceSize = 0;
};

// The file image of a database of n types, and the map of the same paths.
SDataBase& Build(int n) {
  static std::unordered_map<int, SDataBase> s_Built;
  auto it = s_Built.find(n);
  if (it != s_Built.end()) return it->second;
  SDataBase& db = s_Built[n];
  CDTT_Packer* packer = CDTT_Packer::GetInstance();
  packer->Clear();
  const std::uint32_t fc = Sid("ST");
  for (int t = 0; t < n; ++t) {
    const std::string type = "BenchType" + std::to_string(t);
    packer->AddDOType(Sid(type), 0);
    for (int a = 0; a < kAttributes; ++a) {
      SDTT_Child c;
      c.m_NameId = Sid("attr" + std::to_string(a));
      c.m_Type = DTT_INT32;
      c.m_Size = 4;
      c.m_Fc = fc;
      packer->AddDA(Sid(type), c);
      db.map.emplace(type + "/attr" + std::to_string(a), t * kAttributes + a);
    }
  }
  // The database needs a DAType and a DAI as well.
  packer->AddDAType(Sid("BenchConfig"));
  SDTT_Child b;
  b.m_NameId = Sid("fc");
  b.m_Type = DTT_CONFIG_STRING_ID;
  packer->AddBDA(Sid("BenchConfig"), b);
  packer->AddDAI(2, Sid("BenchConfig"));
  packer->BuildFileImage(db.image);
  packer->Clear();
  db.lastType = Sid("BenchType" + std::to_string(n - 1));
  db.instanceSize = kAttributes * 4;
  return db;
}

void Attach(SDataBase& db) {
  CDTT_DataProcessor::GetInstance()->Clear();
  if (CDTT_DataProcessor::GetInstance()->AttachImage(db.image.data(), db.image.size()) != 0) std::abort();
}

std::unique_ptr<IDTT_Container> Container(const SDataBase& db) {
  SDTT_ContainerHeader h;
  h.m_Key = db.lastType;
  h.m_Type = DTT_SDO;
  h.m_ValueSize = db.instanceSize;
  return std::unique_ptr<IDTT_Container>(CreateDttContainerFromRef(h, Orvanta::Korvelan::Scl::tBinDataVarLength()));
}

// Cursor attached once, then GotoPath and the typed read.
void BM_AccessReadByPath(benchmark::State& state) {
  SDataBase& db = Build(static_cast<int>(state.range(0)));
  Attach(db);
  auto c = Container(db);
  CDTT_Access a;
  if (a.Init(*c) != 0) std::abort();
  const DTTPath path(Sid("attr" + std::to_string(kAttributes - 1)));
  for (auto _ : state) {
    std::int32_t v = 0;
    a.GotoPath(path);
    a.GetInt32(v);
    benchmark::DoNotOptimize(v);
  }
}

// Attaching a fresh cursor for every read (what a one-off reader does).
void BM_AccessAttachAndRead(benchmark::State& state) {
  SDataBase& db = Build(static_cast<int>(state.range(0)));
  Attach(db);
  auto c = Container(db);
  const DTTPath path(Sid("attr" + std::to_string(kAttributes - 1)));
  for (auto _ : state) {
    CDTT_Access a;
    std::int32_t v = 0;
    a.Init(*c);
    a.GotoPath(path);
    a.GetInt32(v);
    benchmark::DoNotOptimize(v);
  }
}

void BM_MapReadByPathText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SDataBase& db = Build(n);
  const std::string key = "BenchType" + std::to_string(n - 1) + "/attr" + std::to_string(kAttributes - 1);
  for (auto _ : state) {
    auto it = db.map.find(key);
    benchmark::DoNotOptimize(it->second);
  }
}

}  // namespace

BENCHMARK(BM_AccessReadByPath)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_AccessAttachAndRead)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_MapReadByPathText)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Bench::CRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("\nratios (one run):\n");
  Bench::PrintRatio("attach and read: 1000 types / 1 type", r.Time("BM_AccessAttachAndRead/1000"),
                    r.Time("BM_AccessAttachAndRead/1"), "goal <= 1.5");
  Bench::PrintRatio("read by path: 1000 types / 1 type", r.Time("BM_AccessReadByPath/1000"),
                    r.Time("BM_AccessReadByPath/1"), "goal <= 1.5");
  benchmark::Shutdown();
  return 0;
}

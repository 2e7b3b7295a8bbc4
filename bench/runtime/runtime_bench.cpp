// Costs of the runtime library beside a peer measured in the same run, with
// the ratio printed at the end:
//  - Crc32Update against zlib's crc32 over 1 MiB (goal: at least half of
//    zlib's throughput);
//  - memory-manager allocate/free of 16 to 1024 bytes against malloc/free
//    (goal: at most twice malloc's time);
//  - one timer tick with 10,000 running timers against one with 100 (goal:
//    the tick does not grow with the timers that merely run).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "CTimerControl.h"
#include "Crc32.h"
#include "InProcessHost.h"
#include "MemMgmt.h"

namespace {

std::vector<unsigned char> MakeData() {
  std::vector<unsigned char> d(1 << 20);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
  return d;
}

void BM_Crc32Update(benchmark::State& state) {
  auto data = MakeData();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32Update(data.data(), data.size(), 0xFFFFFFFFu));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Crc32Update);

void BM_ZlibCrc32(benchmark::State& state) {
  auto data = MakeData();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ZlibCrc32);

// 64 live blocks of sizes 16..1024 are replaced one at a time.
constexpr int kLive = 64;
std::size_t SizeAt(unsigned i) { return 16 + (i * 97u) % 1009u; }

void BM_PoolAllocFree(benchmark::State& state) {
  void* live[kLive] = {};
  unsigned i = 0;
  for (auto _ : state) {
    unsigned slot = i % kLive;
    ::operator delete(live[slot]);
    live[slot] = operator new(SizeAt(i), 149, 1);
    benchmark::DoNotOptimize(live[slot]);
    ++i;
  }
  for (void* p : live) ::operator delete(p);
}
BENCHMARK(BM_PoolAllocFree);

void BM_MallocFree(benchmark::State& state) {
  void* live[kLive] = {};
  unsigned i = 0;
  for (auto _ : state) {
    unsigned slot = i % kLive;
    std::free(live[slot]);
    live[slot] = std::malloc(SizeAt(i));
    benchmark::DoNotOptimize(live[slot]);
    ++i;
  }
  for (void* p : live) std::free(p);
}
BENCHMARK(BM_MallocFree);

// The two above one after the other measure pool and malloc at different
// moments, in real time: on a shared machine the thread is preempted by
// other work for a varying share of each, and the load, the clock frequency
// and the work of the other hyperthread of the core change between them;
// their ratio moved between 1.6 and 3.1 from run to run. Here both run in
// alternating blocks of 1000 replacements, each block timed by the thread's
// own CPU clock (time taken by other work is not counted), and the ratio is
// the median of the blocks' ratios, so that a block disturbed now and then
// does not move it.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void BM_PoolAgainstMallocInterleaved(benchmark::State& state) {
  void* pool[kLive] = {};
  void* heap[kLive] = {};
  unsigned ip = 0, ih = 0;
  double poolNs = 0, mallocNs = 0;
  std::int64_t ops = 0;
  std::vector<double> ratios;
  constexpr int kBlock = 1000;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    for (int k = 0; k < kBlock; ++k, ++ip) {
      unsigned slot = ip % kLive;
      ::operator delete(pool[slot]);
      pool[slot] = operator new(SizeAt(ip), 149, 1);
      benchmark::DoNotOptimize(pool[slot]);
    }
    const double t1 = ThreadCpuNs();
    for (int k = 0; k < kBlock; ++k, ++ih) {
      unsigned slot = ih % kLive;
      std::free(heap[slot]);
      heap[slot] = std::malloc(SizeAt(ih));
      benchmark::DoNotOptimize(heap[slot]);
    }
    const double t2 = ThreadCpuNs();
    poolNs += t1 - t0;
    mallocNs += t2 - t1;
    if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
    ops += kBlock;
  }
  for (void* p : pool) ::operator delete(p);
  for (void* p : heap) std::free(p);
  std::sort(ratios.begin(), ratios.end());
  state.counters["pool_ns"] = ops > 0 ? poolNs / static_cast<double>(ops) : 0;
  state.counters["malloc_ns"] = ops > 0 ? mallocNs / static_cast<double>(ops) : 0;
  state.counters["pool/malloc"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_PoolAgainstMallocInterleaved);

// Ticks of a control with n running timers of which none expire during the
// measurement; the timers are restarted far ahead when they come close.
void TickWithRunning(benchmark::State& state, int running, int expiringPerTick) {
  RCTimerControl::CTimerControl control;
  control.SetMsPerTick(20);
  std::vector<RCTimerControl::CTimer*> timers;
  timers.reserve(static_cast<std::size_t>(running));
  for (int i = 0; i < running; ++i) {
    auto* t = new (194, 1) RCTimerControl::CTimer(control);
    t->Start(20 * 1000000);  // far ahead
    timers.push_back(t);
  }
  control.ProcessTick();  // queues them
  std::vector<RCTimerControl::CTimer*> cyclic;
  for (int i = 0; i < expiringPerTick; ++i) {
    auto* t = new (194, 1) RCTimerControl::CTimer(control);
    t->StartCyclic(20);  // expires every tick
    cyclic.push_back(t);
  }
  control.ProcessTick();
  for (auto _ : state) control.ProcessTick();
  for (auto* t : timers) delete t;
  for (auto* t : cyclic) delete t;
}

void BM_Tick_100Running(benchmark::State& state) { TickWithRunning(state, 100, 0); }
void BM_Tick_10000Running(benchmark::State& state) { TickWithRunning(state, 10000, 0); }
void BM_Tick_10000Running_10Expiring(benchmark::State& state) { TickWithRunning(state, 10000, 10); }
void BM_Tick_10000Running_100Expiring(benchmark::State& state) { TickWithRunning(state, 10000, 100); }
BENCHMARK(BM_Tick_100Running);
BENCHMARK(BM_Tick_10000Running);
BENCHMARK(BM_Tick_10000Running_10Expiring);
BENCHMARK(BM_Tick_10000Running_100Expiring);

class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      auto it = r.counters.find("pool/malloc");
      if (it != r.counters.end()) poolRatio = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  double poolRatio = 0;
};

void PrintRatio(const CRatioReporter& r, const char* what, const char* mine, const char* peer, const char* goal) {
  auto a = r.times.find(mine);
  auto b = r.times.find(peer);
  if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
  std::printf("%-40s %8.2f   (%s)\n", what, a->second / b->second, goal);
}

}  // namespace

int main(int argc, char** argv) {
  Host::BindInProcess();
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (time of ours / time of the peer):\n");
  PrintRatio(reporter, "Crc32Update / zlib crc32", "BM_Crc32Update", "BM_ZlibCrc32", "goal <= 2.0");
  PrintRatio(reporter, "pool alloc+free / malloc+free", "BM_PoolAllocFree", "BM_MallocFree",
             "run one after the other");
  if (reporter.poolRatio > 0)
    std::printf("%-40s %8.2f   (%s)\n", "pool / malloc, interleaved blocks", reporter.poolRatio, "goal <= 2.0");
  PrintRatio(reporter, "tick 10000 running / 100 running", "BM_Tick_10000Running", "BM_Tick_100Running",
             "goal ~ 1.0");
  PrintRatio(reporter, "tick +100 expiring / +10 expiring", "BM_Tick_10000Running_100Expiring",
             "BM_Tick_10000Running_10Expiring", "grows with the expiring ones");
  benchmark::Shutdown();
  return 0;
}

#include "GooseCounters.h"

namespace MMS::Goose {
namespace {
// RxMismatch, RxLost, ClRxError.
std::uint32_t g_Counters[3] = {};
std::atomic_ref<std::uint32_t> Counter(int i) { return std::atomic_ref<std::uint32_t>(g_Counters[i]); }
}  // namespace

void GooseCountRxMismatch() { Counter(0).fetch_add(1, std::memory_order_relaxed); }
void GooseCountRxLost(std::uint32_t n) { Counter(1).fetch_add(n, std::memory_order_relaxed); }
void GooseCountClRxError() { Counter(2).fetch_add(1, std::memory_order_relaxed); }
std::uint32_t GooseRxMismatch() { return Counter(0).load(std::memory_order_relaxed); }
std::uint32_t GooseRxLost() { return Counter(1).load(std::memory_order_relaxed); }
std::uint32_t GooseClRxError() { return Counter(2).load(std::memory_order_relaxed); }
const std::uint32_t* GooseCounterWords() { return g_Counters; }

}  // namespace MMS::Goose

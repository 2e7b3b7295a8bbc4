// Ticks (60 per second since the host started), clocks and the host's
// performance counter.
#pragma once

#include <cstdint>

#include "Types.h"

namespace Platform {

inline constexpr int CLOCK_TICKS_PER_SECOND = Abi::kTicksPerSecond;

unsigned tickGet();
std::uint64_t tick64Get();
inline int sysClkRateGet() { return Abi::kTicksPerSecond; }

inline constexpr int kClockRealtime = Abi::kClockRealtime;
inline constexpr int kClockMonotonic = Abi::kClockMonotonic;
STATUS clockGetTime(int clockId, Abi::STimeSpec* time);
// Host performance counter and its counts per second.
std::uint64_t perfCounterGet();
std::uint64_t perfCounterFrequency();

}  // namespace Platform

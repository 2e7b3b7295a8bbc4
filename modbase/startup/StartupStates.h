// Start-up states and device modes shared by the module's start sequence and
// the main board's start-up server. State n is bit n-1 of a 32-bit mask.
#pragma once

#include <cstdint>

namespace KOR_COM::ModBase {

enum EStartupState : std::uint32_t {
#define STARTUP_STATE(n, name) name = n,
#include "StartupStates.def"
#undef STARTUP_STATE
};

inline constexpr std::uint32_t kStartupStateCount = 28;
// The printout's "MAXSTATES".
inline constexpr std::uint32_t kMaxStates = 29;

constexpr std::uint32_t StateBit(std::uint32_t state) {
  return state >= 1 && state <= kStartupStateCount ? 1u << (state - 1) : 0u;
}

// "RUNUP" ... "FORCE_COM_FALLBACK"; "" outside 1 to 28.
const char* StartupStateName(std::uint32_t state);

enum EDeviceMode : std::uint32_t {
  kModeUnknown = 0,
  kModeBoot = 1,
  kModeFallback = 2,
  kModeProcess = 3,
  kModeCommissioning = 4,
  kModeSimulation = 5,
  kModeHwTest = 6,
};

}  // namespace KOR_COM::ModBase

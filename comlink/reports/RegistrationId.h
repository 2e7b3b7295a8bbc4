// Registration ids of the report and command-termination registries: a
// 32-bit counter per registry that skips 0 and the ids still in use. The
// first id after start is 1; 0xFFFFFFFF is valid and is followed by 1. The
// answer is 0 only when every id is in use (the counter passed 0 twice
// while looking). The caller holds its registry's lock.
#pragma once

#include <cstdint>

namespace IEC61850 {

template <typename InUse>
std::uint32_t AcsiNextRegistrationId(std::uint32_t& counter, InUse inUse) {
  if (++counter == 0) ++counter;
  int wraps = 0;
  while (wraps < 2 && inUse(counter)) {
    if (++counter == 0) {
      ++wraps;
      ++counter;
    }
  }
  return wraps >= 2 ? 0 : counter;
}

}  // namespace IEC61850

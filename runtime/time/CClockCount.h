#pragma once

#include <cstdint>

#include "CUtcTimeStamp.h"

// One clock counter value.
class CClockCount {
 public:
  explicit CClockCount(std::uint32_t count = 0) : m_Count(count) {}
  std::uint32_t GetValue() const { return m_Count; }
  // The time stamp at which the clock counter had this value.
  CUtcTimeStamp GetTimeStamp(bool useLatched) const;
  CClockCount AddDuration(std::int64_t ns) const;
  std::int64_t Difference(const CClockCount& other) const;

 private:
  std::uint32_t m_Count;
};

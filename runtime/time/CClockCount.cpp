#include "CClockCount.h"

#include <cstring>

#include "SystemTime.h"

CUtcTimeStamp CClockCount::GetTimeStamp(bool useLatched) const {
  CUtcTimeStamp stamp;
  std::uint32_t counter = 0;
  if (useLatched) {
    bool valid = false;
    SystemTime::GetLatched(stamp, counter, valid);
    if (!valid) return CUtcTimeStamp();
  } else if (!SystemTime::GetTimeAndCounter(stamp, counter)) {
    return CUtcTimeStamp();
  }
  std::int64_t units = SystemTime::CounterToFractionUnits(counter - m_Count);
  return CUtcTimeStamp::FromValue(stamp.GetValue() - (static_cast<std::uint64_t>(units) << 8));
}

CClockCount CClockCount::AddDuration(std::int64_t ns) const {
  std::uint64_t factor = 0;
  if (std::uint8_t* r = SystemTime::GetRegion()) std::memcpy(&factor, r + SystemTime::Offset::CounterToNsFactor, 8);
  if (factor == 0) return *this;
  __int128 scaled = static_cast<__int128>(ns) << 26;
  __int128 half = static_cast<__int128>(factor / 2);
  if (ns > 0) {
    return CClockCount(m_Count + static_cast<std::uint32_t>(static_cast<std::uint64_t>((scaled + half) / factor)));
  }
  return CClockCount(m_Count - static_cast<std::uint32_t>(static_cast<std::uint64_t>((half - scaled) / factor)));
}

std::int64_t CClockCount::Difference(const CClockCount& other) const {
  return SystemTime::CounterToNs(m_Count - other.m_Count);
}


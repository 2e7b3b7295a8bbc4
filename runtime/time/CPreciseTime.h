// CPreciseTime: a UTC time stamp with a separate nanoseconds-within-the-second
// field, the form in which the system-time region carries the current time.
#pragma once

#include <cstdint>

#include "CUtcTimeStamp.h"

class CPreciseTime {
 public:
  CPreciseTime() : m_Nanoseconds(0), m_TimeStamp(0, 0) {}

  void SetNanoseconds(std::int32_t ns) { m_Nanoseconds = ns; }
  std::int32_t GetNanoseconds() const { return m_Nanoseconds; }
  // The nanoseconds become those of the stamp's fraction.
  void SetTimeStamp(const CUtcTimeStamp& stamp);
  // A copy; a stamp whose fraction is 0 first gets it from the nanoseconds.
  CUtcTimeStamp GetTimeStamp() const;
  // (seconds x 10^9 + nanoseconds) of this less that of other.
  std::int64_t Difference(const CPreciseTime& other) const;
  void AddNanoseconds(std::int64_t d);
  // Moves the time by a clock-counter difference (system-time factors).
  void AddCounterTicks(std::int32_t ticks);

  // Raw access for the region layout.
  const CUtcTimeStamp& RawTimeStamp() const { return m_TimeStamp; }
  void SetRaw(std::int32_t ns, const CUtcTimeStamp& stamp) {
    m_Nanoseconds = ns;
    m_TimeStamp = stamp;
  }

 private:
  std::int32_t m_Nanoseconds;
  CUtcTimeStamp m_TimeStamp;
};

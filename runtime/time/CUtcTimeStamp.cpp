#include "CUtcTimeStamp.h"

#include <cstdint>

#include "CPreciseTime.h"

void CUtcTimeStamp::SetLeapSecondsKnown(bool flag) {
  SetQuality(flag ? GetQuality() | kLeapSecondsKnown : GetQuality() & ~kLeapSecondsKnown);
}

void CUtcTimeStamp::SetClockFailure(bool flag) {
  if (flag) {
    SetQuality(GetQuality() | kClockFailure | kClockNotSynchronized | 0x1F);
  } else {
    SetQuality(GetQuality() & ~kClockFailure);
  }
}

void CUtcTimeStamp::SetClockNotSynchronized(bool flag) {
  if (flag) {
    SetQuality(GetQuality() | kClockNotSynchronized);
  } else if (!IsClockFailure()) {
    SetQuality(GetQuality() & ~kClockNotSynchronized);
  }
}

void CUtcTimeStamp::SetTimeAccuracy(std::uint8_t accuracy) {
  if (IsClockFailure()) return;
  SetQuality(static_cast<std::uint8_t>((GetQuality() & ~0x1F) | (accuracy & 0x1F)));
}

CUtcTimeStamp CUtcTimeStamp::Add(const CNsDuration& d) const {
  std::int64_t ns = d.GetValue();
  std::int64_t s = ns / 1000000000LL;
  std::int64_t r = ns % 1000000000LL;
  // r x 2^24 / 10^9, rounded to nearest with halves away from zero.
  std::int64_t scaled = r * (1LL << 24);
  std::int64_t units = scaled >= 0 ? (scaled + 500000000LL) / 1000000000LL : -((-scaled + 500000000LL) / 1000000000LL);
  std::uint64_t upper = (m_Value >> 8) + static_cast<std::uint64_t>(s * (1LL << 24)) + static_cast<std::uint64_t>(units);
  return FromValue((upper << 8) | GetQuality());
}

CNsDuration CUtcTimeStamp::ToDuration() const {
  return CNsDuration(static_cast<std::int64_t>(GetSeconds()) * 1000000000LL + FractionToNanoseconds(GetFraction()));
}

int CUtcTimeStamp::Compare(const CUtcTimeStamp& a, const CUtcTimeStamp& b) {
  std::uint64_t x = a.m_Value >> 8;
  std::uint64_t y = b.m_Value >> 8;
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::uint32_t CUtcTimeStamp::GetMillisecond(std::uint32_t* remainder) const {
  std::uint32_t n = FractionToNanoseconds(GetFraction());
  if (remainder != nullptr) *remainder = n % 1000000;
  return n / 1000000;
}

void CPreciseTime::SetTimeStamp(const CUtcTimeStamp& stamp) {
  m_TimeStamp = stamp;
  m_Nanoseconds = static_cast<std::int32_t>(CUtcTimeStamp::FractionToNanoseconds(stamp.GetFraction()));
}

CUtcTimeStamp CPreciseTime::GetTimeStamp() const {
  CUtcTimeStamp t = m_TimeStamp;
  if (t.GetLow() < 256) {
    std::uint32_t ns = m_Nanoseconds < 0 ? 0 : static_cast<std::uint32_t>(m_Nanoseconds);
    if (ns > 999999999u) ns = 999999999u;
    t.SetFraction(CUtcTimeStamp::NanosecondsToFraction(ns));
  }
  return t;
}

std::int64_t CPreciseTime::Difference(const CPreciseTime& other) const {
  return (static_cast<std::int64_t>(m_TimeStamp.GetSeconds()) * 1000000000LL + m_Nanoseconds) -
         (static_cast<std::int64_t>(other.m_TimeStamp.GetSeconds()) * 1000000000LL + other.m_Nanoseconds);
}

void CPreciseTime::AddNanoseconds(std::int64_t d) {
  std::int64_t total = 0;
  if (__builtin_add_overflow(static_cast<std::int64_t>(m_TimeStamp.GetSeconds()) * 1000000000LL + m_Nanoseconds, d,
                             &total)) {
    total = d < 0 ? INT64_MIN : INT64_MAX;  // held at the limit, never wrapped
  }
  std::int64_t seconds = total / 1000000000LL;
  std::int64_t ns = total % 1000000000LL;
  if (ns < 0) {
    ns += 1000000000LL;
    seconds -= 1;
  }
  m_TimeStamp.SetSeconds(static_cast<std::uint32_t>(seconds));
  m_TimeStamp.SetFraction(CUtcTimeStamp::NanosecondsToFraction(static_cast<std::uint32_t>(ns)));
  m_Nanoseconds = static_cast<std::int32_t>(ns);
}

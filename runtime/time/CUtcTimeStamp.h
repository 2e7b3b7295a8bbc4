// CUtcTimeStamp: IEC 61850 UTC time stamp in 64 bits.
//
// Bits 63..32 seconds since 1970, bits 31..8 fraction of the second in units
// of 2^-24 s, bits 7..0 quality: 7 leap seconds known, 6 clock failure,
// 5 clock not synchronised, 4..0 time accuracy (31 unspecified). The default
// is seconds 0, fraction 0, quality 127.
#pragma once

#include <cstdint>

#include "CNsDuration.h"

class CUtcTimeStamp {
 public:
  static constexpr std::uint8_t kDefaultQuality = 127;
  static constexpr std::uint8_t kLeapSecondsKnown = 0x80;
  static constexpr std::uint8_t kClockFailure = 0x40;
  static constexpr std::uint8_t kClockNotSynchronized = 0x20;

  CUtcTimeStamp() : m_Value(kDefaultQuality) {}
  CUtcTimeStamp(std::uint32_t low, std::uint32_t high) : m_Value((std::uint64_t{high} << 32) | low) {}
  static CUtcTimeStamp FromValue(std::uint64_t value) {
    CUtcTimeStamp t;
    t.m_Value = value;
    return t;
  }

  // The current time from the system-time region (the default stamp when the
  // region is not available).
  static CUtcTimeStamp Now();
  void SetToNow() { *this = Now(); }

  std::uint64_t GetValue() const { return m_Value; }
  std::uint32_t GetLow() const { return static_cast<std::uint32_t>(m_Value); }
  std::uint32_t GetHigh() const { return static_cast<std::uint32_t>(m_Value >> 32); }
  std::uint32_t GetSeconds() const { return GetHigh(); }
  std::uint32_t GetFraction() const { return (GetLow() >> 8) & 0xFFFFFF; }
  std::uint8_t GetQuality() const { return static_cast<std::uint8_t>(m_Value); }
  bool IsLeapSecondsKnown() const { return (GetQuality() & kLeapSecondsKnown) != 0; }
  bool IsClockFailure() const { return (GetQuality() & kClockFailure) != 0; }
  bool IsClockNotSynchronized() const { return (GetQuality() & kClockNotSynchronized) != 0; }
  std::uint8_t GetTimeAccuracy() const { return GetQuality() & 0x1F; }

  void SetSeconds(std::uint32_t seconds) { m_Value = (std::uint64_t{seconds} << 32) | GetLow(); }
  void SetFraction(std::uint32_t fraction) {
    m_Value = (m_Value & 0xFFFFFFFF000000FFull) | (std::uint64_t{fraction & 0xFFFFFF} << 8);
  }
  void SetQuality(std::uint8_t quality) { m_Value = (m_Value & ~0xFFull) | quality; }
  void SetLeapSecondsKnown(bool flag);
  // Setting also sets not-synchronised and accuracy 31; clearing clears only
  // the failure bit.
  void SetClockFailure(bool flag);
  // Clearing is ignored while clock failure is set.
  void SetClockNotSynchronized(bool flag);
  // Ignored while clock failure is set.
  void SetTimeAccuracy(std::uint8_t accuracy);

  // A new stamp moved by the duration; the quality is kept.
  CUtcTimeStamp Add(const CNsDuration& d) const;
  CUtcTimeStamp Subtract(const CNsDuration& d) const { return Add(CNsDuration(-d.GetValue())); }
  CNsDuration Difference(const CUtcTimeStamp& other) const { return ToDuration() - other.ToDuration(); }
  // seconds x 10^9 + nanoseconds of the fraction.
  CNsDuration ToDuration() const;

  // -1, 0, 1 by seconds, then fraction; the quality is ignored.
  static int Compare(const CUtcTimeStamp& a, const CUtcTimeStamp& b);

  std::uint32_t GetHour() const { return GetSeconds() % 86400 / 3600; }
  std::uint32_t GetMinute() const { return GetSeconds() % 3600 / 60; }
  std::uint32_t GetSecondOfMinute() const { return GetSeconds() % 60; }
  // Milliseconds of the fraction; the rest (nanoseconds below the
  // millisecond) through remainder when given.
  std::uint32_t GetMillisecond(std::uint32_t* remainder = nullptr) const;
  std::uint32_t GetMicrosecondOfMillisecond() const { return FractionToNanoseconds(GetFraction()) % 1000000 / 1000; }
  std::uint32_t GetNanosecondOfMicrosecond() const { return FractionToNanoseconds(GetFraction()) % 1000; }

  static std::uint32_t FractionToNanoseconds(std::uint32_t fraction) {
    return static_cast<std::uint32_t>((std::uint64_t{fraction} * 1000000000ull + (1ull << 23)) >> 24);
  }
  static std::uint32_t NanosecondsToFraction(std::uint32_t ns) {
    return static_cast<std::uint32_t>((std::uint64_t{ns} * 72057594ull + (1ull << 31)) >> 32);
  }

  bool operator==(const CUtcTimeStamp& other) const { return m_Value == other.m_Value; }

 private:
  std::uint64_t m_Value;
};

// CNsDuration: signed 64-bit nanoseconds with truncating conversions.
#pragma once

#include <cstdint>

class CNsDuration {
 public:
  CNsDuration() : m_Value(0) {}
  explicit CNsDuration(std::int64_t ns) : m_Value(ns) {}
  CNsDuration(std::uint32_t low, std::uint32_t high)
      : m_Value(static_cast<std::int64_t>((std::uint64_t{high} << 32) | low)) {}

  std::int64_t GetValue() const { return m_Value; }
  std::uint32_t GetLow() const { return static_cast<std::uint32_t>(m_Value); }
  std::uint32_t GetHigh() const { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_Value) >> 32); }

  CNsDuration operator+(const CNsDuration& other) const { return CNsDuration(m_Value + other.m_Value); }
  CNsDuration operator-(const CNsDuration& other) const { return CNsDuration(m_Value - other.m_Value); }
  bool operator==(const CNsDuration& other) const { return m_Value == other.m_Value; }

  static int Compare(const CNsDuration& a, const CNsDuration& b) {
    return a.m_Value < b.m_Value ? -1 : (a.m_Value > b.m_Value ? 1 : 0);
  }

  std::int64_t ToDays() const { return m_Value / (86400LL * 1000000000LL); }
  std::int64_t ToHours() const { return m_Value / (3600LL * 1000000000LL); }
  std::int64_t ToMinutes() const { return m_Value / (60LL * 1000000000LL); }
  std::int64_t ToSeconds() const { return m_Value / 1000000000LL; }
  std::int64_t ToMilliseconds() const { return m_Value / 1000000LL; }
  std::int64_t ToMicroseconds() const { return m_Value / 1000LL; }

 private:
  std::int64_t m_Value;
};

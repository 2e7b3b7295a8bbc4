// Text form of the 64-bit UTC time stamp: seconds since 1970 in bits 63-32,
// the fraction of the second in units of 2^-24 s in bits 31-8, quality in 7-0.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

class CDateTimeBin2String {
public:
    // 0 (also when cut at the buffer end), -1 bad arguments or time, -3 date not formattable.
    static int BinToString(char* buffer, std::size_t size, std::uint64_t stamp, bool localTime,
                           int fractionDigits, int zoneOffsetMinutes, int daylightOffsetMinutes);
    // Accepts exactly the 52-character UTC form; false on any deviation.
    static bool StringToBin(const char* text, std::uint64_t& stamp);
    // Seconds since 1970 or -1. month 0 to 11, year since 1900.
    static std::int64_t TmToUtcSeconds(int seconds, int minutes, int hours, int day, int month, int year);
};

}  // namespace Orvanta::Korvelan::Scl

// Time stamps as text: "YYYY-MM-DD HH:MM:SS[.digits] +hh:mm".
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the date-time part (cut to fit) and the zone offset into buffer.
// local 1: local time by the region's zone (and daylight saving); 0: UTC.
// The date is written in the region's date format. 0, or -1 for a null
// buffer, a length of 0 or less, or more than 9 digits.
int UtcTimeToText(char* buffer, int length, std::uint32_t low, std::uint32_t high, int local, int digits);
int UtcTimeToText34(char* buffer, int length, std::uint32_t low, std::uint32_t high, int local);

// The base text: date "%Y-%m-%d %H:%M:%S", point and digits, the zone offset,
// quality marks ("  L"/" !L", "  F"/" !F", "  N"/" !N", " acc=NN", accuracy
// text), cut where the buffer ends. zoneMinutes/daylightMinutes are used for
// local time. 0, or -1 for bad arguments.
int FormatTimeStampText(char* buffer, std::size_t size, std::uint64_t stamp, bool local, int digits);

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

#include "CDateTimeBin2String.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace Orvanta::Korvelan::Scl {

namespace {
const char* const kAccuracy[25] = {
    "(1.000 sec)", "(500.000 msec)", "(250.000 msec)", "(125.000 msec)", "(62.500 msec)", "(31.250 msec)",
    "(15.625 msec)", "(7.812 msec)", "(3.906 msec)", "(1.953 msec)", "(976.562 usec)", "(488.281 usec)",
    "(244.141 usec)", "(122.070 usec)", "(61.035 usec)", "(30.518 usec)", "(15.259 usec)", "(7.629 usec)",
    "(3.815 usec)", "(1.907 usec)", "(953.674 nsec)", "(476.837 nsec)", "(238.419 nsec)", "(119.209 nsec)",
    "(59.605 nsec)"};

bool Digits(const char* t, int pos, int n, int& value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        char c = t[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Civil date of a day count since 1970 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

std::int64_t CDateTimeBin2String::TmToUtcSeconds(int sec, int min, int hour, int day, int month, int year)
{
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int length[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 70 || year > 138 || month < 0 || month > 11) return -1;
    int monthLength = length[month] + ((month == 1 && year % 4 == 0) ? 1 : 0);
    if (day < 1 || day > monthLength || hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 60) return -1;
    std::int64_t days = std::int64_t(year - 70) * 365 + (year - 69) / 4 + before[month] + ((month >= 2 && year % 4 == 0) ? 1 : 0);
    std::int64_t r = sec + ((days + day - 1) * 24 + hour) * 3600 + std::int64_t(min) * 60;
    return r < 0 ? -1 : r;
}

int CDateTimeBin2String::BinToString(char* buffer, std::size_t size, std::uint64_t stamp, bool localTime,
                                     int n, int zoneOffsetMinutes, int daylightOffsetMinutes)
{
    if (!buffer || size == 0 || n < 0 || n > 9) return -1;
    std::uint32_t seconds = static_cast<std::uint32_t>(stamp >> 32);
    if (seconds == 0xFFFFFFFFu) return -1;
    std::uint64_t f = (stamp >> 8) & 0xFFFFFF;
    unsigned q = static_cast<unsigned>(stamp & 0xFF);
    std::uint64_t p10 = 1;
    for (int i = 0; i < n; ++i) p10 *= 10;
    std::uint64_t fraction = (f * p10 + (1u << 23)) >> 24;
    std::int64_t secs = seconds;
    if (fraction >= p10) {
        fraction -= p10;
        ++secs;
    }
    std::int64_t offsetMinutes = 0;
    std::int64_t shown = secs;
    if (localTime) {
        std::time_t t = static_cast<std::time_t>(secs);
        std::tm lt{};
        if (!localtime_r(&t, &lt)) return -1;
        if (zoneOffsetMinutes == -1 || daylightOffsetMinutes == -1) {
            offsetMinutes = lt.tm_gmtoff / 60;
        } else {
            offsetMinutes = zoneOffsetMinutes + (lt.tm_isdst > 0 ? daylightOffsetMinutes : 0);
        }
        shown = secs + offsetMinutes * 60;
    }
    std::int64_t days = shown >= 0 ? shown / 86400 : (shown - 86399) / 86400;
    std::int64_t rem = shown - days * 86400;
    int y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    std::string s;
    char part[64];
    std::snprintf(part, sizeof part, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, int(rem / 3600), int(rem % 3600 / 60), int(rem % 60));
    s += part;
    if (n > 0) {
        std::snprintf(part, sizeof part, ".%.*llu", n, static_cast<unsigned long long>(fraction));
        s += part;
    }
    if (!localTime) {
        s += " +00:00";
    } else {
        std::int64_t a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        std::snprintf(part, sizeof part, " %s%.2d:%.2d", offsetMinutes < 0 ? "-" : "+", int(a / 60), int(a % 60));
        s += part;
    }
    s += (q & 0x80) ? "  L" : " !L";
    s += (q & 0x40) ? "  F" : " !F";
    s += (q & 0x20) ? "  N" : " !N";
    std::snprintf(part, sizeof part, " acc=%.2u", q & 0x1F);
    s += part;
    unsigned acc = q & 0x1F;
    if (acc == 31) {
        s += " (unspecified)";
    } else if (acc >= 25) {
        s += " (forbidden)";
    } else {
        s += " ";
        s += kAccuracy[acc];
    }
    std::size_t copy = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buffer, s.data(), copy);
    buffer[copy] = '\0';
    return 0;
}

bool CDateTimeBin2String::StringToBin(const char* t, std::uint64_t& stamp)
{
    if (!t || std::strlen(t) != 52) return false;
    int year, month, day, hour, minute, second;
    if (!Digits(t, 0, 4, year) || t[4] != '-' || !Digits(t, 5, 2, month) || t[7] != '-' || !Digits(t, 8, 2, day) ||
        t[10] != ' ' || !Digits(t, 11, 2, hour) || t[13] != ':' || !Digits(t, 14, 2, minute) || t[16] != ':' ||
        !Digits(t, 17, 2, second) || t[19] != '.') {
        return false;
    }
    if (year < 1970 || year > 2106 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    std::int64_t secs = TmToUtcSeconds(second, minute, hour, day, month - 1, year - 1900);
    if (secs < 0) return false;
    long long l = 0;
    for (int i = 20; i <= 28; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        l = l * 10 + (t[i] - '0');
    }
    std::uint64_t fraction = (static_cast<std::uint64_t>(l) * (1u << 24) + (1u << 23)) / 1000000000ull;
    if (fraction > 0xFFFFFF) fraction = 0xFFFFFF;
    if (t[29] != ' ' || (t[30] != '+' && t[30] != '-')) return false;
    int oh, om;
    if (!Digits(t, 31, 2, oh) || t[33] != ':' || !Digits(t, 34, 2, om) || om > 59 || t[36] != ' ') return false;
    int sign = t[30] == '-' ? -1 : 1;
    std::int64_t offset = sign * (std::int64_t(oh) * 60 + om) * 60;
    secs -= offset;
    if (secs < 0 || secs > 0xFFFFFFFELL) return false;
    unsigned q = 0;
    const char letters[3] = {'L', 'F', 'N'};
    const unsigned bits[3] = {0x80, 0x40, 0x20};
    for (int i = 0; i < 3; ++i) {
        int pos = 37 + 3 * i;
        if (t[pos] == ' ') {
            q |= bits[i];
        } else if (t[pos] != '!') {
            return false;
        }
        if (t[pos + 1] != letters[i] || t[pos + 2] != ' ') return false;
    }
    if (std::strncmp(t + 46, "acc=", 4) != 0) return false;
    int acc;
    if (!Digits(t, 50, 2, acc) || (acc >= 25 && acc != 31)) return false;
    stamp = (static_cast<std::uint64_t>(secs) << 32) | (fraction << 8) | q | static_cast<unsigned>(acc);
    return true;
}

}  // namespace Orvanta::Korvelan::Scl

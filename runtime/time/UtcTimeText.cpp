#include "UtcTimeText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "SystemTime.h"

namespace {

// Appends to a bounded text; stops (keeping it terminated) when full.
class CBoundedText {
 public:
  CBoundedText(char* buffer, std::size_t size) : m_Buffer(buffer), m_Size(size), m_Length(0) {
    if (m_Size != 0) m_Buffer[0] = 0;
  }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (m_Length + 1 >= m_Size) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(m_Buffer + m_Length, m_Size - m_Length, format, args);
    va_end(args);
    if (n < 0) return;
    m_Length += static_cast<std::size_t>(n);
    if (m_Length >= m_Size) m_Length = m_Size - 1;
  }
  std::size_t Length() const { return m_Length; }

 private:
  char* m_Buffer;
  std::size_t m_Size;
  std::size_t m_Length;
};

const char* const kAccuracyTexts[25] = {
    "(1.000 sec)",     "(500.000 msec)",  "(250.000 msec)", "(125.000 msec)", "(62.500 msec)",
    "(31.250 msec)",   "(15.625 msec)",   "(7.812 msec)",   "(3.906 msec)",   "(1.953 msec)",
    "(976.562 usec)",  "(488.281 usec)",  "(244.141 usec)", "(122.070 usec)", "(61.035 usec)",
    "(30.518 usec)",   "(15.259 usec)",   "(7.629 usec)",   "(3.815 usec)",   "(1.907 usec)",
    "(953.674 nsec)",  "(476.837 nsec)",  "(238.419 nsec)", "(119.209 nsec)", "(59.605 nsec)"};

// Local offset in minutes at the given UTC seconds, from the region.
int LocalOffsetMinutes(std::int64_t seconds) {
  SystemTime::SLocalize loc = SystemTime::GetLocalizeSharedData();
  int minutes = 15 * loc.zoneQuarterHours;
  if (loc.daylightInUse == 1) {
    bool inForce = true;
    if (loc.tzRule[0] != 0) {
      SystemTime::RefreshTimeZoneRule();
      std::time_t t = static_cast<std::time_t>(seconds);
      std::tm tm{};
      inForce = localtime_r(&t, &tm) != nullptr && tm.tm_isdst > 0;
    }
    if (inForce) minutes += 15 * loc.daylightQuarterHours;
  }
  return minutes;
}

}  // namespace

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Howard Hinnant's days-to-civil algorithm.
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(m <= 2 ? y + 1 : y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

int FormatTimeStampText(char* buffer, std::size_t size, std::uint64_t stamp, bool local, int digits) {
  if (buffer == nullptr || size == 0 || digits < 0 || digits > 9) return -1;
  std::uint32_t secondsWord = static_cast<std::uint32_t>(stamp >> 32);
  if (secondsWord == 0xFFFFFFFFu) {
    buffer[0] = 0;
    return -1;
  }
  std::int64_t seconds = secondsWord;
  std::uint64_t f = (stamp >> 8) & 0xFFFFFF;
  std::uint8_t q = static_cast<std::uint8_t>(stamp);
  std::uint64_t pow10 = 1;
  for (int i = 0; i < digits; ++i) pow10 *= 10;
  std::uint64_t fraction = (f * pow10 + (1u << 23)) >> 24;
  if (fraction >= pow10) {
    fraction -= pow10;
    seconds += 1;
  }
  int offset = local ? LocalOffsetMinutes(seconds) : 0;
  std::int64_t shown = seconds + std::int64_t{offset} * 60;
  std::int64_t days = shown >= 0 ? shown / 86400 : (shown - 86399) / 86400;
  std::int64_t rest = shown - days * 86400;
  int year, month, day;
  CivilFromDays(days, year, month, day);
  CBoundedText text(buffer, size);
  text.Add("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, static_cast<int>(rest / 3600),
           static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60));
  if (digits != 0) text.Add(".%.*llu", digits, static_cast<unsigned long long>(fraction));
  if (!local) {
    text.Add(" +00:00");
  } else {
    int a = offset < 0 ? -offset : offset;
    text.Add(" %s%.2d:%.2d", offset < 0 ? "-" : "+", a / 60, a % 60);
  }
  text.Add("%s", (q & 0x80) ? "  L" : " !L");
  text.Add("%s", (q & 0x40) ? "  F" : " !F");
  text.Add("%s", (q & 0x20) ? "  N" : " !N");
  int acc = q & 0x1F;
  text.Add(" acc=%.2u", static_cast<unsigned>(acc));
  if (acc == 31) {
    text.Add(" (unspecified)");
  } else if (acc >= 25) {
    text.Add(" (forbidden)");
  } else {
    text.Add(" %s", kAccuracyTexts[acc]);
  }
  return 0;
}

namespace {

int FormatLocalizedTime(char* work, std::size_t size, std::uint32_t low, std::uint32_t high, int local, int digits) {
  SystemTime::RefreshTimeZoneRule();
  std::uint64_t stamp = (std::uint64_t{high} << 32) | low;
  int rc = FormatTimeStampText(work, size, stamp, local == 1, digits);
  SystemTime::SLocalize loc = SystemTime::GetLocalizeSharedData();
  if (loc.present && rc == 0 && std::strlen(work) > 9) {
    char y[5], m[3], d[3];
    std::memcpy(y, work, 4);
    y[4] = 0;
    std::memcpy(m, work + 5, 2);
    m[2] = 0;
    std::memcpy(d, work + 8, 2);
    d[2] = 0;
    char date[11];
    if (loc.dateFormat == 0) {
      std::snprintf(date, sizeof(date), "%s.%s.%s", d, m, y);
      std::memcpy(work, date, 10);
    } else if (loc.dateFormat == 1) {
      std::snprintf(date, sizeof(date), "%s/%s/%s", m, d, y);
      std::memcpy(work, date, 10);
    }
  }
  return rc;
}

}  // namespace

int UtcTimeToText(char* buffer, int length, std::uint32_t low, std::uint32_t high, int local, int digits) {
  if (buffer == nullptr || length <= 0 || digits > 9 || digits < 0) {
    if (buffer != nullptr && length > 0) buffer[0] = 0;
    return -1;
  }
  buffer[0] = 0;
  char work[37];
  int rc = FormatLocalizedTime(work, sizeof(work), low, high, local, digits);
  std::size_t part = 19 + (digits != 0 ? 1 + static_cast<std::size_t>(digits) : 0);
  std::size_t workLength = std::strlen(work);
  if (workLength <= part || work[10] != ' ' || work[part] != ' ') return -1;
  std::size_t take = part;
  if (static_cast<std::size_t>(length) < part + 8) {
    take = length > 8 ? static_cast<std::size_t>(length) - 8 : 0;
  }
  std::size_t zone = workLength - part;
  if (zone > 8) zone = 8;
  // " +hh:mm" is followed by a space in the base text: keep the offset only.
  if (zone == 8 && work[part + 7] == ' ') zone = 7;
  std::size_t n = 0;
  for (std::size_t i = 0; i < take && n + 1 < static_cast<std::size_t>(length); ++i) buffer[n++] = work[i];
  for (std::size_t i = 0; i < zone && n + 1 < static_cast<std::size_t>(length); ++i) buffer[n++] = work[part + i];
  buffer[n] = 0;
  return rc;
}

int UtcTimeToText34(char* buffer, int length, std::uint32_t low, std::uint32_t high, int local) {
  return UtcTimeToText(buffer, length > 34 ? 34 : length, low, high, local, 9);
}

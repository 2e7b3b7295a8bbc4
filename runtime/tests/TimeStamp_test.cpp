#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "CPreciseTime.h"
#include "CUtcTimeStamp.h"
#include "SystemTime.h"
#include "UtcTimeText.h"

TEST(CUtcTimeStamp, QualityRules) {
  CUtcTimeStamp t(0, 0);
  t.SetClockFailure(true);
  EXPECT_EQ(t.GetQuality(), 0x7F);
  t.SetTimeAccuracy(10);
  EXPECT_EQ(t.GetQuality(), 0x7F);
  t.SetClockNotSynchronized(false);
  EXPECT_EQ(t.GetQuality(), 0x7F);
  t.SetClockFailure(false);
  EXPECT_EQ(t.GetQuality(), 0x3F);
  t.SetTimeAccuracy(10);
  EXPECT_EQ(t.GetTimeAccuracy(), 10);
  EXPECT_EQ(CUtcTimeStamp().GetQuality(), 127);
}

TEST(CUtcTimeStamp, AddRoundsRemainderToNearestUnitTable) {
  struct Case {
    std::int64_t ns;
    std::uint32_t seconds;
    std::uint32_t fraction;
  } cases[] = {
      {1500000000LL, 11, 0x800000}, {-1, 10, 0}, {-30, 9, 0xFFFFFF}, {30, 10, 1}, {-10000000000LL, 0, 0},
  };
  for (const Case& c : cases) {
    CUtcTimeStamp t(0x0A, 10);
    CUtcTimeStamp r = t.Add(CNsDuration(c.ns));
    EXPECT_EQ(r.GetSeconds(), c.seconds) << c.ns;
    EXPECT_EQ(r.GetFraction(), c.fraction) << c.ns;
    EXPECT_EQ(r.GetQuality(), 0x0A);
  }
}

TEST(CUtcTimeStamp, ConversionsAndCompare) {
  EXPECT_EQ(CUtcTimeStamp::FractionToNanoseconds(0xFFFFFF), 999999940u);
  EXPECT_EQ(CUtcTimeStamp::NanosecondsToFraction(500000000), 0x800000u);
  CUtcTimeStamp a(0x80000001, 100), b(0x800000FF, 100);
  EXPECT_EQ(CUtcTimeStamp::Compare(a, b), 0);
  EXPECT_EQ(CUtcTimeStamp::Compare(CUtcTimeStamp(0, 99), b), -1);
  EXPECT_EQ(a.ToDuration().GetValue(), 100500000000LL);
  CUtcTimeStamp c(0, 3600 * 25 + 61);
  EXPECT_EQ(c.GetHour(), 1u);
  EXPECT_EQ(c.GetMinute(), 1u);
  EXPECT_EQ(c.GetSecondOfMinute(), 1u);
  CUtcTimeStamp d(CUtcTimeStamp::NanosecondsToFraction(123456789) << 8, 0);
  std::uint32_t rest = 0;
  EXPECT_EQ(d.GetMillisecond(&rest), 123u);
  EXPECT_NEAR(static_cast<double>(rest), 456789.0, 60.0);
  EXPECT_EQ(CNsDuration(-1999999999).ToSeconds(), -1);
}

TEST(CPreciseTime, AddNanosecondsBorrowsIntoSeconds) {
  CPreciseTime t;
  t.SetTimeStamp(CUtcTimeStamp(0, 100));
  t.AddNanoseconds(-1);
  EXPECT_EQ(t.GetTimeStamp().GetSeconds(), 99u);
  EXPECT_EQ(t.GetNanoseconds(), 999999999);
  CPreciseTime u;
  u.SetRaw(250000000, CUtcTimeStamp(0, 5));
  EXPECT_EQ(u.GetTimeStamp().GetFraction(), 0x400000u);  // fraction 0 takes the nanoseconds
  EXPECT_EQ(t.Difference(u), 94749999999LL);
}

TEST(UtcTimeText, MatchesDateMinusU) {
  // The seconds and the text come from one `date -u` call.
  {
    FILE* date = ::popen("date -u '+%s %Y-%m-%d %H:%M:%S +00:00'", "r");
    ASSERT_NE(date, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), date), nullptr);
    ::pclose(date);
    unsigned long seconds = std::strtoul(line, nullptr, 10);
    std::string expected = std::string(std::strchr(line, ' ') + 1);
    expected.erase(expected.find_last_not_of("\r\n") + 1);
    char mine[40];
    ASSERT_EQ(UtcTimeToText(mine, sizeof(mine), 0, static_cast<std::uint32_t>(seconds), 0, 0), 0);
    EXPECT_EQ(std::string(mine), expected);
  }
}

TEST(UtcTimeText, DigitsLengthAndCuttingTable) {
  char b[64];
  // 2012-04-03 14:05:06.5
  std::uint32_t secs = 1333461906;
  std::uint32_t low = 0x800000u << 8;
  EXPECT_EQ(UtcTimeToText(b, 40, low, secs, 0, 9), 0);
  EXPECT_STREQ(b, "2012-04-03 14:05:06.500000000 +00:00");
  EXPECT_EQ(UtcTimeToText(b, 20, low, secs, 0, 9), 0);
  EXPECT_STREQ(b, "2012-04-03 1 +00:00");
  EXPECT_EQ(UtcTimeToText(b, 40, low, secs, 0, 3), 0);
  EXPECT_STREQ(b, "2012-04-03 14:05:06.500 +00:00");
  EXPECT_EQ(UtcTimeToText(b, 40, low, secs, 0, 10), -1);
  EXPECT_EQ(UtcTimeToText(nullptr, 40, low, secs, 0, 3), -1);
  EXPECT_EQ(UtcTimeToText(b, 0, low, secs, 0, 3), -1);
  EXPECT_EQ(FormatTimeStampText(b, 53, (std::uint64_t{secs} << 32) | low | 0x0A, false, 9), 0);
  EXPECT_STREQ(b, "2012-04-03 14:05:06.500000000 +00:00 !L !F !N acc=10");
}

TEST(UtcTimeText, RoundingCarriesIntoSeconds) {
  char b[40];
  UtcTimeToText(b, sizeof(b), 0xFFFFFF00u, 59, 0, 3);
  EXPECT_STREQ(b, "1970-01-01 00:01:00.000 +00:00");
}

namespace {
class RegionFixture : public ::testing::Test {
 protected:
  RegionFixture() {
    std::memset(region, 0, sizeof(region));
    SystemTime::SetRegionForTest(region);
  }
  ~RegionFixture() override { SystemTime::SetRegionForTest(nullptr); }
  template <typename T>
  void Put(std::size_t at, T v) {
    std::memcpy(region + at, &v, sizeof(v));
  }
  alignas(8) std::uint8_t region[SystemTime::Offset::RegionSize];
};
}  // namespace

TEST_F(RegionFixture, DateFormatsAndLocalTimeFromTheRegion) {
  namespace O = SystemTime::Offset;
  std::uint32_t secs = 1709640000;  // 2024-03-05 12:00:00 UTC
  char b[40];
  Put<std::int32_t>(O::DateFormat, 1);
  UtcTimeToText(b, sizeof(b), 0, secs, 0, 0);
  EXPECT_STREQ(b, "03/05/2024 12:00:00 +00:00");
  Put<std::int32_t>(O::DateFormat, 0);
  UtcTimeToText(b, sizeof(b), 0, secs, 0, 0);
  EXPECT_STREQ(b, "05.03.2024 12:00:00 +00:00");
  Put<std::int32_t>(O::DateFormat, 2);
  Put<std::int32_t>(O::ZoneOffset, 4);  // +1 h
  UtcTimeToText(b, sizeof(b), 0, secs, 1, 0);
  EXPECT_STREQ(b, "2024-03-05 13:00:00 +01:00");
  Put<std::int32_t>(O::ZoneOffset, -14);  // -3.5 h
  UtcTimeToText(b, sizeof(b), 0, secs, 1, 0);
  EXPECT_STREQ(b, "2024-03-05 08:30:00 -03:30");
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "CClockCount.h"
#include "CSystemTimeTask.h"
#include "CTimeSyncTunnel.h"
#include "HostEnvironment.h"
#include "IoLib.h"
#include "Select.h"
#include "Socket.h"
#include "SystemTime.h"
#include "TestSupport.h"
#include "UtcTimeText.h"
#include "Task.h"
#include <ctime>
#include <string>

namespace O = SystemTime::Offset;

namespace {

// A region of the test's own, with the factors of a 66.67 MHz counter.
class SystemTimeFixture : public ::testing::Test {
 protected:
  SystemTimeFixture() {
    std::memset(region, 0, sizeof(region));
    Put<std::uint64_t>(O::CounterToNsFactor, static_cast<std::uint64_t>(1e9 / 66670000.0 * 67108864.0));
    Put<std::uint64_t>(O::CounterToFractionFactor, static_cast<std::uint64_t>(16777216.0 / 66670000.0 * 67108864.0));
    Put<std::int32_t>(O::NominalRate, 0x6000000);
    Put<std::int32_t>(O::MinRate, 0x5000000);
    Put<std::int32_t>(O::MaxRate, 0x7000000);
    Put<std::uint32_t>(O::MaxDeviation, 1000000);  // 1 ms
    Put<std::int32_t>(O::DateFormat, 2);
    SetNow(1000, 0, 5000);
    SystemTime::SetRegionForTest(region);
    task.SetTunnel(nullptr);
  }
  ~SystemTimeFixture() override { SystemTime::SetRegionForTest(nullptr); }

  template <typename T>
  void Put(std::size_t at, T v) {
    std::memcpy(region + at, &v, sizeof(v));
  }
  template <typename T>
  T Get(std::size_t at) const {
    T v;
    std::memcpy(&v, region + at, sizeof(v));
    return v;
  }
  void SetNow(std::uint32_t seconds, std::int32_t ns, std::uint32_t counter) {
    Put<std::uint32_t>(O::ClockCounter, counter);
    Put<std::int32_t>(O::CurrentTime, ns);
    CUtcTimeStamp s(CUtcTimeStamp::NanosecondsToFraction(static_cast<std::uint32_t>(ns)) << 8, seconds);
    Put<std::uint64_t>(O::CurrentTime + 4, s.GetValue());
  }
  static std::vector<std::uint8_t> Message(const char* name) {
    std::vector<std::uint8_t> d(109, 0);
    std::strncpy(reinterpret_cast<char*>(d.data()), name, 18);
    return d;
  }
  static void Put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); }
  std::vector<std::uint8_t> Sync(std::uint32_t seconds, std::uint32_t ns, std::uint32_t counter) {
    auto d = Message("DtmSynctime2Com");
    CUtcTimeStamp s(CUtcTimeStamp::NanosecondsToFraction(ns) << 8 | 0x0A, seconds);
    Put32(d, 18, s.GetLow());
    Put32(d, 22, s.GetHigh());
    Put32(d, 26, ns);
    Put32(d, 30, counter);
    return d;
  }
  // The region's clock at local (seconds, ns), then a synchronisation
  // message of master time (seconds, ns), both at the same counter.
  bool SyncAt(CSystemTimeTask& t, std::uint32_t localSeconds, std::int32_t localNs, std::uint32_t masterSeconds,
              std::uint32_t masterNs, std::uint32_t counter) {
    SetNow(localSeconds, localNs, counter);
    auto d = Sync(masterSeconds, masterNs, counter);
    return t.HandleDatagram(d.data(), d.size());
  }
  std::vector<std::uint8_t> Parameters(std::uint32_t version, int zoneMinutes, int dstMinutes, const char* rule) {
    auto d = Message("DtmParameters2Com");
    Put32(d, 18, 2000000);
    Put32(d, 30, 0);  // filter weight 0: the estimate goes through
    Put32(d, 42, static_cast<std::uint32_t>(zoneMinutes));
    Put32(d, 46, static_cast<std::uint32_t>(dstMinutes));
    Put32(d, 50, 0);
    d[54] = 1;
    std::strncpy(reinterpret_cast<char*>(&d[55]), rule, 50);
    Put32(d, 105, version);
    return d;
  }

  alignas(8) std::uint8_t region[256];
  CSystemTimeTask task;
};

}  // namespace

TEST_F(SystemTimeFixture, ParametersAreStoredOnceAndDriveTheLocalOffset) {
  auto p = Parameters(7, 60, 60, "CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(task.HandleDatagram(p.data(), p.size()));
  EXPECT_EQ(Get<std::int32_t>(O::ZoneOffset), 4);
  EXPECT_EQ(Get<std::int32_t>(O::DaylightOffset), 4);
  EXPECT_EQ(Get<std::uint32_t>(O::ParameterVersion), 7u);
  EXPECT_EQ(Get<std::uint32_t>(O::MaxDeviation), 2000000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(region + O::TzRule)), "CET-1CEST,M3.5.0,M10.5.0/3");
  // Same version again changes nothing.
  auto same = Parameters(7, 120, 0, "UTC0");
  task.HandleDatagram(same.data(), same.size());
  EXPECT_EQ(Get<std::int32_t>(O::ZoneOffset), 4);
  // Summer and winter by the rule.
  SetNow(1719835200, 0, 6000);  // 2024-07-01 12:00 UTC
  EXPECT_TRUE(SystemTime::IsDaylightSavingTime());
  SetNow(1704110400, 0, 7000);  // 2024-01-01 12:00 UTC
  EXPECT_FALSE(SystemTime::IsDaylightSavingTime());
  char text[40];
  UtcTimeToText(text, sizeof(text), 0, 1719835200, 1, 0);
  EXPECT_STREQ(text, "01.07.2024 14:00:00 +02:00");
}

TEST_F(SystemTimeFixture, SynchronisationWithinToleranceLeavesTheMailbox) {
  auto close = Sync(1000, 500000, 5000);  // 0.5 ms off
  task.HandleDatagram(close.data(), close.size());
  EXPECT_EQ(Get<std::uint32_t>(O::SyncToTime + 16), 0u);
  EXPECT_EQ(task.GetSyncCount(), 1u);
  EXPECT_EQ(region[O::SyncQuality], 0x0A);
  auto far = Sync(1005, 0, 5000);  // 5 s off
  task.HandleDatagram(far.data(), far.size());
  EXPECT_EQ(Get<std::uint32_t>(O::SyncToTime), 5000u);
  EXPECT_EQ(Get<std::uint32_t>(O::SyncToTime + 16), 5000u);  // both sequence words agree
  EXPECT_EQ(CUtcTimeStamp::FromValue(Get<std::uint64_t>(O::SyncToTime + 8)).GetSeconds(), 1005u);
}

// The module's clock ms into a run, by hand: its time (kBase + moduleShift
// seconds + ms), its counter (66.67 MHz) and ZdatRz all move with ms. A sync
// names the board's time (kBase + boardShift seconds + ms), sent at once
// unless its counter is given another age. At answers whether the sync set
// the clock (wrote the mailbox).
class TimeStepFixture : public SystemTimeFixture {
 protected:
  static constexpr std::uint32_t kBase = 1798000000;  // 2026-12-23
  static constexpr std::int64_t kDay = 86400;
  static constexpr std::int64_t k2099 = 4102444800LL - kBase;
  std::uint32_t Counter(std::uint32_t ms) const { return 5000 + ms * 66670u; }
  bool At(std::uint32_t ms, std::int64_t boardShift, std::int64_t counterAgeMs = 0) {
    Put<std::uint64_t>(O::ZdatRz, ms);
    SetNow(static_cast<std::uint32_t>(kBase + moduleShift + ms / 1000), static_cast<std::int32_t>(ms % 1000) * 1000000,
           Counter(ms));
    auto d = Sync(static_cast<std::uint32_t>(kBase + boardShift + ms / 1000), (ms % 1000) * 1000000u,
                  Counter(ms) - static_cast<std::uint32_t>(counterAgeMs * 66670));
    const std::uint32_t before = Get<std::uint32_t>(O::SyncToTime + 16);
    EXPECT_TRUE(task.HandleDatagram(d.data(), d.size()));
    return Get<std::uint32_t>(O::SyncToTime + 16) != before;
  }
  // Seconds of the mailbox's time; 0 while it was never written.
  std::int64_t Mailbox() {
    if (Get<std::uint32_t>(O::SyncToTime + 16) == 0) return 0;
    return static_cast<std::int64_t>(CUtcTimeStamp::FromValue(Get<std::uint64_t>(O::SyncToTime + 8)).GetSeconds()) -
           kBase;
  }
  // The board's own syncs every second over [from, to), and forged ones of
  // 2099 every period ms from forgedFrom on; none of them sets the clock.
  void Interleaved(std::uint32_t from, std::uint32_t to, std::uint32_t forgedFrom, std::uint32_t period) {
    std::uint32_t genuine = from, forged = forgedFrom;
    while (genuine < to || forged < to) {
      bool set = false;
      if (forged < genuine || genuine >= to) {
        set = At(forged, k2099);
        forged += period;
      } else {
        set = At(genuine, moduleShift);
        genuine += 1000;
      }
      ASSERT_FALSE(set) << "the clock was set at " << std::min(forged, genuine) << " ms";
    }
  }
  std::int64_t moduleShift = 0;
};

// A far sync is taken only when the syncs of its window name the same step,
// over more than two of the board's periods, with counters of just now, and
// none contradicts it: forged pairs and forged streams among the board's
// syncs never move the clock, the board's own jump of a day and back is
// followed within a few syncs, and every contradiction is reported.
TEST_F(TimeStepFixture, StepIsTakenOnlyWhenItsWindowAgreesAndNothingContradictsIt) {
  RuntimeTest::CCapturedOutput out;
  for (std::uint32_t ms = 0; ms <= 3000; ms += 1000) At(ms, 0);  // the board's period: 1 s
  // Forged pairs of 2099, 5 ms and 100 ms apart, and a burst of five: held,
  // then the board's next sync contradicts them.
  for (std::uint32_t gap : {5u, 100u, 1u}) {
    const std::uint32_t count = gap == 1 ? 5 : 2;
    Interleaved(4000, 5001, 4100, gap);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_FALSE(At(5100 + i * gap, k2099)) << gap;
    EXPECT_FALSE(At(6000, 0));
    EXPECT_EQ(Mailbox(), 0) << "a forged pair " << gap << " ms apart set the clock";
  }
  EXPECT_GE(out.CountMessages("agrees with the clock and contradicts the step to 2100-01-01"), 3);
  // A forged stream every 300 ms among the board's syncs, for 20 s.
  Interleaved(7000, 27000, 7050, 300);
  EXPECT_GE(out.CountMessages("contradicts the step to 2100-01-01"), 20);
  // Two forgers of different steps contradict each other.
  At(27000, 0);
  At(27100, k2099);
  At(27200, kDay * 365);
  EXPECT_EQ(out.CountMessages(", far from the clock (2026-12-23"), 1);
  // Far syncs whose counters are not of just now are refused.
  out.Clear();
  EXPECT_FALSE(At(27400, kDay, 5000));
  EXPECT_FALSE(At(27500, kDay, -20));
  EXPECT_EQ(out.CountMessages("refused, far from the clock"), 2);
  EXPECT_EQ(out.CountMessages("ms behind the module's; the held step is dropped"), 1);
  EXPECT_EQ(out.CountMessages("ms ahead of the module's"), 1);

  // The board's own time a day ahead: taken at its fourth sync (3 s, the
  // window of two and a half periods), not before.
  At(28000, 0);
  for (std::uint32_t ms = 29000; ms < 32000; ms += 1000) {
    EXPECT_FALSE(At(ms, kDay)) << ms;
    EXPECT_EQ(Mailbox(), 0) << ms;
  }
  EXPECT_TRUE(At(32000, kDay));
  EXPECT_EQ(Mailbox(), kDay + 32);
  EXPECT_EQ(out.CountMessages("clock set from 2026-12-23"), 1);
  EXPECT_EQ(out.CountMessages("4 synchronisations over 3000 ms agree and none contradicts"), 1);
  moduleShift = kDay;  // the kernel took the mailbox
  for (std::uint32_t ms = 33000; ms <= 35000; ms += 1000) EXPECT_FALSE(At(ms, kDay)) << "on time again";
  // Forged syncs of 2099 meanwhile still never move it; then the board goes back.
  Interleaved(36000, 40000, 36020, 300);
  EXPECT_EQ(Mailbox(), kDay + 32);
  for (std::uint32_t ms = 41000; ms < 44000; ms += 1000) EXPECT_FALSE(At(ms, 0)) << ms;
  EXPECT_TRUE(At(44000, 0));
  EXPECT_EQ(Mailbox(), 44);
  EXPECT_EQ(out.CountMessages("clock set from 2026-12-24"), 1);
}

// A board with a longer period gets a longer window: a forged pair cannot
// slip in between two of its syncs.
TEST_F(TimeStepFixture, WindowFollowsTheBoardsSyncPeriod) {
  for (std::uint32_t ms = 0; ms <= 20000; ms += 10000) At(ms, 0);  // every 10 s
  for (std::uint32_t ms = 21000; ms < 30000; ms += 500) {
    At(ms, k2099);
    ASSERT_EQ(Mailbox(), 0) << ms;
  }
  At(30000, 0);  // the board, on time: the held step dropped
  for (std::uint32_t ms = 40000; ms < 70000; ms += 10000) EXPECT_FALSE(At(ms, kDay));
  EXPECT_TRUE(At(70000, kDay)) << "four of the board's syncs over 30 s";
  EXPECT_EQ(Mailbox(), kDay + 70);
}

// A flood of forged syncs that contradict each other is reported at most
// eight times a second; the next report counts the ones left out.
TEST_F(TimeStepFixture, FloodOfForgedSyncsIsReportedAtMostEightTimesASecond) {
  RuntimeTest::CCapturedOutput out;
  At(0, 0);
  At(1000, 0);
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_FALSE(At(2000 + i, i % 2 == 0 ? k2099 : kDay));
  EXPECT_EQ(out.CountMessages("time-sync: synchronisation to"), 8);
  At(3000, 0);
  EXPECT_EQ(out.CountMessages("(992 reports of far synchronisations left out before)"), 1);
  EXPECT_EQ(Mailbox(), 0);
}

TEST_F(SystemTimeFixture, RateEstimateFollowsLocalDriftAndIgnoresBadIntervals) {
  Put<std::uint32_t>(O::FilterWeight, 0);
  // Master 10 s apart; the local clock runs 10 ppm longer.
  SyncAt(task, 2000, 0, 2000, 0, 1000);
  SyncAt(task, 2010, 100000, 2010, 0, 2000);
  const std::int64_t nominal = 0x6000000;
  EXPECT_NEAR(static_cast<double>(task.GetRateEstimate()), nominal * (1.0 + 10e-6), 2.0);
  std::int64_t estimate = task.GetRateEstimate();
  // The same master time again (zero interval) and one going back leave it.
  auto again = Sync(2010, 0, 2000);
  task.HandleDatagram(again.data(), again.size());
  EXPECT_EQ(task.GetRateEstimate(), estimate);
  auto back = Sync(2005, 0, 2000);
  task.HandleDatagram(back.data(), back.size());
  EXPECT_EQ(task.GetRateEstimate(), estimate);
  // 130 s later: outside the window.
  SyncAt(task, 2135, 100000, 2135, 0, 3000);
  EXPECT_EQ(task.GetRateEstimate(), estimate);
  std::int32_t correction = Get<std::int32_t>(O::RateCorrection);
  EXPECT_GT(correction, nominal);
  EXPECT_LE(correction, 0x7000000);
}

TEST_F(SystemTimeFixture, RateEstimateOfAbsurdIntervalsStaysInTheAllowedBand) {
  Put<std::uint32_t>(O::FilterWeight, 0);
  // Master times a nanosecond apart while the local clock moves 9 s: the
  // ratio of the intervals is some 10^10.
  ASSERT_TRUE(SyncAt(task, 3000, 0, 3000, 0, 1000));
  Put<std::uint64_t>(O::ZdatRz, 9000);  // 9 s of milliseconds later
  ASSERT_TRUE(SyncAt(task, 3009, 0, 3000, 1, 1000));
  EXPECT_EQ(task.GetRateEstimate(), 0x7000000) << "held at the largest allowed rate";
  EXPECT_EQ(Get<std::int32_t>(O::RateCorrection), 0x7000000);
  // And the other way round: 9 s of master time in a nanosecond of local time.
  CSystemTimeTask other;
  other.SetTunnel(nullptr);
  Put<std::int32_t>(O::MinRate, 0);  // no allowed rates: half and twice the nominal rate bound it
  Put<std::int32_t>(O::MaxRate, 0);
  SyncAt(other, 4000, 0, 4000, 0, 1000);
  SyncAt(other, 4000, 1, 4009, 0, 1000);
  EXPECT_EQ(other.GetRateEstimate(), 0x6000000 / 2);
}

TEST_F(SystemTimeFixture, ImplausibleDatagramFieldsAreRefusedAndReported) {
  RuntimeTest::CCapturedOutput out;
  const std::uint64_t nsFactor = Get<std::uint64_t>(O::CounterToNsFactor);
  const std::uint64_t fractionFactor = Get<std::uint64_t>(O::CounterToFractionFactor);
  auto avVals = [](std::int32_t nominal, std::int32_t low, std::int32_t high, std::uint64_t ns, std::uint64_t fraction) {
    auto d = Message("DtmAvVals2Com");
    Put32(d, 18, static_cast<std::uint32_t>(nominal));
    Put32(d, 22, static_cast<std::uint32_t>(low));
    Put32(d, 26, static_cast<std::uint32_t>(high));
    Put32(d, 30, static_cast<std::uint32_t>(ns));
    Put32(d, 34, static_cast<std::uint32_t>(ns >> 32));
    Put32(d, 38, static_cast<std::uint32_t>(fraction));
    Put32(d, 42, static_cast<std::uint32_t>(fraction >> 32));
    return d;
  };
  struct {
    const char* what;
    std::vector<std::uint8_t> datagram;
  } refused[] = {
      {"huge ns factor", avVals(0x6000000, 0x5000000, 0x7000000, 1ull << 62, fractionFactor)},
      {"zero ns factor", avVals(0x6000000, 0x5000000, 0x7000000, 0, fractionFactor)},
      {"factors of two counters", avVals(0x6000000, 0x5000000, 0x7000000, nsFactor, fractionFactor * 2)},
      {"negative nominal rate", avVals(-1, 0x5000000, 0x7000000, nsFactor, fractionFactor)},
      {"rates out of order", avVals(0x6000000, 0x7000000, 0x5000000, nsFactor, fractionFactor)},
      {"sync nanoseconds", Sync(1000, 0, 5000)},
      {"zone offset", Parameters(9, 1 << 30, 0, "UTC0")},
      {"date format", Parameters(9, 60, 0, "UTC0")},
  };
  Put32(refused[5].datagram, 26, 1000000000u);
  Put32(refused[7].datagram, 50, 7);
  for (auto& c : refused) {
    EXPECT_FALSE(task.HandleDatagram(c.datagram.data(), c.datagram.size())) << c.what;
  }
  EXPECT_EQ(out.CountHeaders("ErrID[5488]"), 8);
  EXPECT_EQ(out.CountMessages("time-sync: DtmAvVals2Com refused, counter factors disagree"), 1);
  EXPECT_EQ(Get<std::uint64_t>(O::CounterToNsFactor), nsFactor);
  EXPECT_EQ(Get<std::uint64_t>(O::CounterToFractionFactor), fractionFactor);
  EXPECT_EQ(Get<std::int32_t>(O::NominalRate), 0x6000000);
  EXPECT_EQ(Get<std::uint32_t>(O::ParameterVersion), 0u);
  EXPECT_EQ(task.GetSyncCount(), 0u);
  // The values of a 10 MHz counter are taken.
  auto good = avVals(1000, 900, 1100, 100ull << 26, (100ull << 26) * 16777216 / 1000000000);
  EXPECT_TRUE(task.HandleDatagram(good.data(), good.size()));
  EXPECT_EQ(Get<std::uint64_t>(O::CounterToNsFactor), 100ull << 26);
  EXPECT_EQ(Get<std::int32_t>(O::MaxRate), 1100);
  EXPECT_EQ(SystemTime::CounterToNs(10), 1000);
}

TEST_F(SystemTimeFixture, CounterConversionsAndClockCounts) {
  EXPECT_NEAR(static_cast<double>(SystemTime::CounterToNs(66670)), 1e6, 2.0);
  EXPECT_NEAR(static_cast<double>(SystemTime::CounterToNs(static_cast<std::uint32_t>(-66670))), -1e6, 2.0);
  CClockCount c(5000);
  CClockCount later = c.AddDuration(1000000);
  EXPECT_NEAR(static_cast<double>(later.Difference(c)), 1e6, 30.0);
  CClockCount earlier = c.AddDuration(-1000000);
  EXPECT_NEAR(static_cast<double>(earlier.Difference(c)), -1e6, 30.0);
  // The stamp at a counter one millisecond back is one millisecond earlier.
  CClockCount back(5000 - 66670);
  CUtcTimeStamp at = back.GetTimeStamp(false);
  EXPECT_NEAR(static_cast<double>(CUtcTimeStamp::FromValue(Get<std::uint64_t>(O::CurrentTime + 4)).Difference(at).GetValue()),
              1e6, 100.0);
}

TEST_F(SystemTimeFixture, ReceiptCallbacksAreLimitedToTen) {
  RuntimeTest::CCapturedOutput out;
  static int calls = 0;
  auto cb = [](const std::uint8_t*, std::size_t size) {
    if (size == 37) ++calls;
  };
  EXPECT_TRUE(SystemTime::RegisterTimeReceiptCallback(cb));
  EXPECT_TRUE(SystemTime::RegisterTimeReceiptCallback(cb));  // once only
  using F = SystemTime::TimeReceiptCallback;
  F others[] = {[](const std::uint8_t*, std::size_t) {}, [](const std::uint8_t*, std::size_t) {},
                [](const std::uint8_t*, std::size_t) {}, [](const std::uint8_t*, std::size_t) {},
                [](const std::uint8_t*, std::size_t) {}, [](const std::uint8_t*, std::size_t) {},
                [](const std::uint8_t*, std::size_t) {}, [](const std::uint8_t*, std::size_t) {},
                [](const std::uint8_t*, std::size_t) {}, [](const std::uint8_t*, std::size_t) {}};
  int accepted = 0;
  for (F f : others) accepted += SystemTime::RegisterTimeReceiptCallback(f) ? 1 : 0;
  EXPECT_EQ(accepted, 9);
  EXPECT_EQ(out.CountHeaders("ErrID[5484]"), 1);
  auto receipt = Message("DtmSyncReceipt");
  task.HandleDatagram(receipt.data(), receipt.size());
  EXPECT_EQ(calls, 1);
}

TEST(SystemTimeRegion, HostRegionGivesTheCurrentTime) {
  ASSERT_EQ(SystemTime::AttachSystemTime(), 0);
  CUtcTimeStamp now = CUtcTimeStamp::Now();
  EXPECT_NEAR(static_cast<double>(now.GetSeconds()), static_cast<double>(std::time(nullptr)), 2.0);
  std::uint32_t a = SystemTime::GetSystemClockSharedData();
  Platform::taskDelay(2);
  EXPECT_NE(SystemTime::GetSystemClockSharedData(), a);
}

TEST(SystemTimeRegion, ClockCountsOfTheHostRegionMatchTheWallClock) {
  ASSERT_EQ(SystemTime::AttachSystemTime(), 0);
  auto wallNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  constexpr std::int64_t kToleranceNs = 20000000;  // the region is refreshed every millisecond
  CUtcTimeStamp stamp;
  std::uint32_t counter = 0;
  ASSERT_TRUE(SystemTime::GetTimeAndCounter(stamp, counter));
  const std::int64_t wall = wallNs();
  EXPECT_NEAR(static_cast<double>(stamp.ToDuration().GetValue()), static_cast<double>(wall), kToleranceNs);

  // A count 200 ms back gives the stamp of that moment.
  const CClockCount earlier = CClockCount(counter).AddDuration(-200000000);
  EXPECT_NEAR(static_cast<double>(earlier.GetTimeStamp(false).ToDuration().GetValue()),
              static_cast<double>(wall - 200000000), kToleranceNs);

  // After the counter has moved on, the count read before still gives the
  // time it was read at.
  Platform::taskDelay(6);
  const std::int64_t later = wallNs();
  const CClockCount then(counter);
  EXPECT_NEAR(static_cast<double>(then.GetTimeStamp(false).ToDuration().GetValue()), static_cast<double>(wall),
              kToleranceNs);
  EXPECT_NEAR(static_cast<double>(CClockCount(SystemTime::GetSystemClockSharedData()).Difference(then)),
              static_cast<double>(later - wall), kToleranceNs);
}

namespace {
int UdpFrom(const char* address) {
  int fd = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in a{};
  Platform::MakeSockAddr(&a, address, 0);
  Platform::bind(fd, reinterpret_cast<Platform::sockaddr*>(&a), 16);
  return fd;
}
void SendTo(int fd, const char* address, const std::uint8_t* data, std::size_t size) {
  Platform::sockaddr_in to{};
  Platform::MakeSockAddr(&to, address, CTimeSyncTunnel::kPort);
  Platform::sendto(fd, data, size, 0, reinterpret_cast<Platform::sockaddr*>(&to), 16);
}
}  // namespace

TEST(CTimeSyncTunnel, TakesOnlyDatagramsOfTheMainBoard) {
  CTimeSyncTunnel* tunnel = CTimeSyncTunnel::GetInstance();
  ASSERT_EQ(tunnel->Open(), 0);
  int mainboard = UdpFrom(RuntimeTest::MainboardAddress());
  // A foreign host on the same loopback network.
  std::string foreignAddress = RuntimeTest::MainboardAddress();
  foreignAddress.back() = foreignAddress.back() == '9' ? '8' : static_cast<char>(foreignAddress.back() + 1);
  int foreign = UdpFrom(foreignAddress.c_str());
  std::uint8_t evil[109] = {'E'};
  std::uint8_t good[109] = {'G'};
  std::uint8_t shortOne[50] = {'S'};
  SendTo(foreign, RuntimeTest::ModuleAddress(), evil, sizeof(evil));
  SendTo(mainboard, RuntimeTest::ModuleAddress(), shortOne, sizeof(shortOne));
  SendTo(mainboard, RuntimeTest::ModuleAddress(), good, sizeof(good));
  ASSERT_GT(tunnel->WaitForData(2, 0), 0);
  std::uint8_t got[109] = {};
  ASSERT_EQ(tunnel->Receive(got), 0);
  EXPECT_EQ(got[0], 'G');
  EXPECT_EQ(tunnel->GetRefused(), 2u);
  // A request reaches the main board's port.
  Platform::close(mainboard);
  int board = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in a{};
  Platform::MakeSockAddr(&a, RuntimeTest::MainboardAddress(), CTimeSyncTunnel::kPort);
  ASSERT_EQ(Platform::bind(board, reinterpret_cast<Platform::sockaddr*>(&a), 16), Platform::OK);
  EXPECT_EQ(tunnel->Send(good), 0);
  Platform::fd_set set;
  Platform::FdZero(&set);
  Platform::FdSet(board, &set);
  Platform::timeval tv{2, 0};
  ASSERT_GT(Platform::select(board + 1, &set, nullptr, nullptr, &tv), 0);
  std::uint8_t echo[200];
  EXPECT_EQ(Platform::recv(board, echo, sizeof(echo), 0), 109);
  Platform::close(board);
  Platform::close(foreign);
}

TEST_F(SystemTimeFixture, MissedMillisecondInterruptsAreReportedOnce) {
  RuntimeTest::CCapturedOutput out;
  Put<std::uint32_t>(O::FailedEvent, 1);
  Put<std::uint64_t>(O::FailedEvent + 4, CUtcTimeStamp(0, 1704110400).GetValue());
  Put<std::uint32_t>(O::FailedEvent + 12, 3);
  Put<std::uint32_t>(O::FailedEvent + 16, 2);
  task.Step();  // no tunnel: reports, then waits a second
  EXPECT_EQ(out.CountMessages("msec interrupt is missed 3 times and is duplicated 2 times before 2024-01-01"), 1);
  EXPECT_EQ(Get<std::uint32_t>(O::FailedEvent), 0u);
  task.Step();
  EXPECT_EQ(out.CountHeaders("ErrID[5485]"), 1);
}

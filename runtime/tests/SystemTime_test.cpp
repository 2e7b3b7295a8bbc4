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

// A message far from the clock (a day, or years) is held back: only a second
// one naming the same time sets the clock; a single forged or garbage one,
// or two that disagree, never do.
TEST_F(SystemTimeFixture, FarSynchronisationIsTakenOnlyWhenTheNextOneAgrees) {
  const std::uint32_t day = 86400;
  const std::uint32_t counterPerSecond = 66670000;
  auto mailboxSeconds = [&] { return CUtcTimeStamp::FromValue(Get<std::uint64_t>(O::SyncToTime + 8)).GetSeconds(); };
  // One forged datagram of 2099, then the board's own time again.
  EXPECT_TRUE(SyncAt(task, 1000, 0, 4102444800u, 0, 5000));
  EXPECT_EQ(Get<std::uint32_t>(O::SyncToTime + 16), 0u) << "a single far synchronisation set the clock";
  EXPECT_TRUE(SyncAt(task, 1001, 0, 1001, 0, 5000 + counterPerSecond));
  EXPECT_EQ(Get<std::uint32_t>(O::SyncToTime + 16), 0u);
  // Two far ones that disagree (a day, then two days ahead) are both held.
  SyncAt(task, 1002, 0, 1002 + day, 0, 5000 + 2 * counterPerSecond);
  SyncAt(task, 1003, 0, 1003 + 2 * day, 0, 5000 + 3 * counterPerSecond);
  EXPECT_EQ(Get<std::uint32_t>(O::SyncToTime + 16), 0u);
  // The next agrees with the last (one second later by the counter): taken.
  SyncAt(task, 1004, 0, 1004 + 2 * day, 0, 5000 + 4 * counterPerSecond);
  EXPECT_EQ(mailboxSeconds(), 1004 + 2 * day);
  // Back by two days the same way: held once, then taken.
  const std::uint32_t base = 1005 + 2 * day;
  SyncAt(task, base, 0, 1005, 0, 5000 + 5 * counterPerSecond);
  EXPECT_EQ(mailboxSeconds(), 1004 + 2 * day);
  SyncAt(task, base + 1, 0, 1006, 0, 5000 + 6 * counterPerSecond);
  EXPECT_EQ(mailboxSeconds(), 1006u);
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

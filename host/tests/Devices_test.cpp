// The devices "/timer/0", "/SystemTime" and "/usdelay".
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "TestKernel.h"
#include "Platform.h"

namespace {
using namespace Platform;

// UTC time of the region in ns (seconds of the stamp, nanoseconds field),
// read consistently against the clock counter, which it also gives where
// asked.
std::int64_t PublishedNs(const std::uint8_t* region, std::uint32_t* counter = nullptr) {
  for (;;) {
    std::uint32_t before, after, ns;
    std::uint64_t stamp;
    std::memcpy(&before, region + 67, 4);
    std::memcpy(&ns, region + 71, 4);
    std::memcpy(&stamp, region + 75, 8);
    std::memcpy(&after, region + 67, 4);
    if (before != after) continue;
    if (counter != nullptr) *counter = before;
    return static_cast<std::int64_t>(stamp >> 32) * 1000000000LL + ns;
  }
}

// Hands the kernel a time (UTC in ns) at the current counter, as the
// module's SyncToTime does: leading word, trailing word + 1, time, trailing word.
void HandOverNs(std::uint8_t* region, std::int64_t utcNs) {
  std::uint32_t counter;
  std::memcpy(&counter, region + 67, 4);
  const std::uint64_t target = static_cast<std::uint64_t>(utcNs / 1000000000LL) << 32;
  const std::int32_t ns = static_cast<std::int32_t>(utcNs % 1000000000LL);
  const std::uint32_t next = counter + 1;
  std::memcpy(region + 111, &counter, 4);
  std::memcpy(region + 127, &next, 4);
  std::memcpy(region + 115, &ns, 4);
  std::memcpy(region + 119, &target, 8);
  std::memcpy(region + 127, &counter, 4);
}

void HandOver(std::uint8_t* region, std::int64_t seconds) { HandOverNs(region, seconds * 1000000000LL); }

template <class F>
bool WaitFor(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    HostTest::Pause(1);
  }
  return true;
}

TEST(DevicesTest, TimerTicksAtTheSetPeriod) {
  HostTest::Kernel();
  const int fd = Platform::open("/timer/0", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Platform::ioctl(fd, Abi::kTimerSetPeriodMs, Word{20}), OK);
  EXPECT_EQ(Platform::ioctl(fd, Abi::kTimerPrepare, Word{0}), OK);
  EXPECT_EQ(Platform::ioctl(fd, Abi::kTimerSetPeriodMs, Word{0}), ERROR);
  const auto start = std::chrono::steady_clock::now();
  char tick = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Platform::read(fd, &tick, 1), 1);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 70);
  EXPECT_LT(ms, 1000);
  Platform::close(fd);
}

TEST(DevicesTest, SystemTimeRegionCarriesACurrentClock) {
  HostTest::Kernel();
  const int fd = Platform::open("/SystemTime", 0, 0);
  ASSERT_GE(fd, 0);
  void* address = nullptr;
  ASSERT_EQ(Platform::ioctl(fd, Abi::kSystemTimeRegion, &address), OK);
  ASSERT_NE(address, nullptr);
  auto* region = static_cast<std::uint8_t*>(address);
  std::uint32_t counter1, counter2;
  std::uint64_t stamp;
  std::memcpy(&counter1, region + 67, 4);
  std::memcpy(&stamp, region + 75, 8);
  HostTest::Pause(50);
  std::memcpy(&counter2, region + 67, 4);
  EXPECT_NE(counter1, counter2);
  Abi::STimeSpec now{};
  ASSERT_EQ(clockGetTime(kClockRealtime, &now), OK);
  EXPECT_NEAR(static_cast<double>(stamp >> 32), static_cast<double>(now.sec), 2.0);

  // The mailbox sets the clock forward at once: one hour ahead.
  HandOver(region, now.sec + 3600);
  ASSERT_TRUE(WaitFor([&] { return PublishedNs(region) / 1000000000LL >= now.sec + 3599; }));
  EXPECT_NEAR(static_cast<double>(PublishedNs(region) / 1000000000LL), static_cast<double>(now.sec + 3600), 2.0);
  Platform::close(fd);
}

TEST(DevicesTest, SystemTimeStepsToATimeFarAwayBothWaysAndSlewsSmallCorrections) {
  Host::CKernel& kernel = HostTest::Kernel();
  std::uint8_t* region = kernel.SystemTimeRegion();
  Abi::STimeSpec real{};
  ASSERT_EQ(clockGetTime(kClockRealtime, &real), OK);
  // A day back and a day ahead: stepped at once, each way.
  for (const std::int64_t shift : {-86400LL, 86400LL, 0LL}) {
    HandOver(region, real.sec + shift);
    kernel.UpdateSystemTime();
    EXPECT_NEAR(static_cast<double>(PublishedNs(region) / 1000000000LL), static_cast<double>(real.sec + shift), 5.0)
        << "shift " << shift;
  }
  // 50 ms back is slewed: the published time never goes back and runs a
  // little slower than the clock's own course, which the region's counter
  // gives for the same updates (a reader's clock would also count the time
  // this test is not running).
  std::uint64_t nsPerCountShifted = 0;  // ns per count, times 2^26
  std::memcpy(&nsPerCountShifted, region + 175, 8);
  ASSERT_GT(nsPerCountShifted, 0u);
  kernel.UpdateSystemTime();
  std::uint32_t firstCount = 0;
  const std::int64_t before = PublishedNs(region, &firstCount);
  HandOverNs(region, before - 50000000LL);
  std::int64_t last = before;
  std::int64_t course = 0;
  while (course < 200000000) {
    kernel.UpdateSystemTime();
    std::uint32_t count = 0;
    const std::int64_t now = PublishedNs(region, &count);
    ASSERT_GE(now, last) << "the published time went back for a small correction";
    last = now;
    course = static_cast<std::int64_t>((static_cast<std::uint64_t>(count - firstCount) * nsPerCountShifted) >> 26);
  }
  const std::int64_t advanced = last - before;
  EXPECT_LT(advanced, course);
  EXPECT_GT(advanced, course * 99 / 100) << "slewed faster than 1 %";
}

TEST(DevicesTest, UsDelayWaits) {
  HostTest::Kernel();
  const int fd = Platform::open("/usdelay", 0, 0);
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Platform::ioctl(fd, Abi::kUsDelay, Word{20000}), OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  Platform::close(fd);
}

TEST(DevicesTest, UsDelayWriteArmsAOneShotEventAndAnEmptyWriteDisarmsIt) {
  Host::CKernel& k = HostTest::Kernel();
  HostTest::CTicker ticker(k);
  const int fd = Platform::open("/usdelay", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  eventClear();
  const std::uint32_t us = 20000;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Platform::write(fd, &us, 4), 4);
  unsigned got = 0;
  ASSERT_EQ(eventReceive(Abi::kUsDelayExpiredEvent, Abi::kEventsWaitAny, 5 * 60, &got), OK);
  EXPECT_EQ(got, Abi::kUsDelayExpiredEvent);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  // Once only.
  EXPECT_EQ(eventReceive(Abi::kUsDelayExpiredEvent, Abi::kEventsWaitAny, 40, &got), ERROR);
  // Disarmed before it ends: no event.
  ASSERT_EQ(Platform::write(fd, &us, 4), 4);
  ASSERT_EQ(Platform::write(fd, &us, 0), 0);
  EXPECT_EQ(eventReceive(Abi::kUsDelayExpiredEvent, Abi::kEventsWaitAny, 40, &got), ERROR);
  // Re-armed: the later deadline holds.
  const std::uint32_t longer = 60000;
  ASSERT_EQ(Platform::write(fd, &us, 4), 4);
  const auto rearmed = std::chrono::steady_clock::now();
  ASSERT_EQ(Platform::write(fd, &longer, 4), 4);
  ASSERT_EQ(eventReceive(Abi::kUsDelayExpiredEvent, Abi::kEventsWaitAny, 5 * 60, &got), OK);
  EXPECT_GE(std::chrono::steady_clock::now() - rearmed, std::chrono::milliseconds(60));
  EXPECT_EQ(Platform::write(fd, &us, 2), ERROR);
  Platform::close(fd);
}

TEST(DevicesTest, RawEthernetIsOffAndSaysSoOnce) {
  Host::CKernel& k = HostTest::Kernel();
  EXPECT_EQ(Platform::open("/eth0/0x88b8/Goose", O_RDWR, 0), ERROR);
  EXPECT_EQ(errnoGet(), ENODEV);
  EXPECT_EQ(Platform::open("/eth0/0x42/RSTP", O_RDWR, 0), ERROR);
  const std::string text = k.ConsoleText();
  const auto first = text.find("no Ethernet interface");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("no Ethernet interface", first + 1), std::string::npos);
}

}  // namespace

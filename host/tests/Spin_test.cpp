// Tasks that hand work back and forth spin a little before they sleep. A
// wake that comes while the waiter spins, just as it turns to sleep, or
// while it sleeps, must end its wait, and a task that then waits long must
// not go on spinning.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "CWaitQueue.h"
#include "Platform.h"
#include "TestKernel.h"

namespace {
using namespace Platform;

// Sets how long busy tasks spin for one test and puts the setting back.
class CSpinFor {
 public:
  explicit CSpinFor(std::uint32_t micros) : m_Before(Host::Spin::g_Micros.load()) { Host::Spin::g_Micros = micros; }
  ~CSpinFor() { Host::Spin::g_Micros = m_Before; }
  CSpinFor(const CSpinFor&) = delete;
  CSpinFor& operator=(const CSpinFor&) = delete;

 private:
  std::uint32_t m_Before;
};

// Busy for a while without sleeping, so that the gap before a give falls
// before, across or after the waiter's spin.
void Busy(std::chrono::microseconds gap) {
  const auto end = std::chrono::steady_clock::now() + gap;
  while (std::chrono::steady_clock::now() < end) {
  }
}

double ThreadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

class SpinTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override { m_Kernel = &HostTest::Kernel(); }
  Host::CKernel* m_Kernel = nullptr;
};

constexpr int kRounds = 4000;
// A wait whose wake was lost ends only at the end of its waiting slice
// (50 ms) when its condition is tested again: a take that long is a lost
// wake. A few are allowed for a loaded machine's preemptions.
constexpr auto kLostWake = std::chrono::milliseconds(25);
constexpr int kSlowAllowed = 5;

// Two tasks in turn; each waits a random 0 to 150 us before it hands over,
// so that hand-overs meet the other side spinning, turning to sleep and
// asleep. take() waits for the other side's hand-over; give() hands over.
// Returns the number of waits that took as long as a lost wake (it stops
// counting a little past the allowance).
template <class Take, class Give>
int SlowHandOffs(Take takeMine, Give giveOther, Take takeOther, Give giveMine) {
  std::atomic<bool> stop{false};
  std::thread other([&] {
    std::minstd_rand random(7);
    for (int i = 0; i < kRounds; ++i) {
      takeOther();
      if (stop) return;
      Busy(std::chrono::microseconds(random() % 150));
      giveMine();
    }
  });
  int slow = 0;
  std::minstd_rand random(11);
  int i = 0;
  for (; i < kRounds && slow <= kSlowAllowed; ++i) {
    Busy(std::chrono::microseconds(random() % 150));
    giveOther();
    const auto start = std::chrono::steady_clock::now();
    takeMine();
    if (std::chrono::steady_clock::now() - start >= kLostWake) ++slow;
  }
  if (i < kRounds) {
    stop = true;
    giveOther();
  }
  other.join();
  return slow;
}

TEST_P(SpinTest, SemaphoreHandOffsInTurnLoseNoWake) {
  CSpinFor spin(GetParam());
  SEM_ID ping = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  SEM_ID pong = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  auto take = [](SEM_ID s) { return [s] { EXPECT_EQ(semTake(s, WAIT_FOREVER), OK); }; };
  auto give = [](SEM_ID s) { return [s] { semGive(s); }; };
  EXPECT_LE(SlowHandOffs(take(pong), give(ping), take(ping), give(pong)), kSlowAllowed);
  semDelete(ping);
  semDelete(pong);
}

// The same through two pipes, each read after a select (which sleeps on
// the task's own word).
TEST_P(SpinTest, PipeSelectHandOffsInTurnLoseNoWake) {
  CSpinFor spin(GetParam());
  ASSERT_EQ(pipeDevCreate("/pipe/spinPing", 4, 4), OK);
  ASSERT_EQ(pipeDevCreate("/pipe/spinPong", 4, 4), OK);
  const int pingRead = Platform::open("/pipe/spinPing", O_RDONLY, 0);
  const int pingWrite = Platform::open("/pipe/spinPing", O_WRONLY, 0);
  const int pongRead = Platform::open("/pipe/spinPong", O_RDONLY, 0);
  const int pongWrite = Platform::open("/pipe/spinPong", O_WRONLY, 0);
  auto take = [](int fd) {
    return [fd] {
      Platform::fd_set set;
      Platform::FdZero(&set);
      Platform::FdSet(fd, &set);
      Platform::timeval tv{5, 0};
      char c = 0;
      EXPECT_EQ(Platform::select(fd + 1, &set, nullptr, nullptr, &tv), 1);
      EXPECT_EQ(Platform::read(fd, &c, 1), 1);
    };
  };
  auto give = [](int fd) { return [fd] { Platform::write(fd, "x", 1); }; };
  EXPECT_LE(SlowHandOffs(take(pongRead), give(pingWrite), take(pingRead), give(pongWrite)), kSlowAllowed);
  for (int fd : {pingRead, pingWrite, pongRead, pongWrite}) Platform::close(fd);
  EXPECT_EQ(pipeDevDelete("/pipe/spinPing", false), OK);
  EXPECT_EQ(pipeDevDelete("/pipe/spinPong", false), OK);
}

// Off (0), a spin far shorter than the gaps (5 us: nearly every wake finds
// the waiter turning to sleep or asleep) and the default.
INSTANTIATE_TEST_SUITE_P(SpinMicros, SpinTest, ::testing::Values(0u, 5u, 100u));

// A task fresh from handing off spins at most its budget when its next wait
// is long: a 300 ms wait for a semaphore nobody gives costs it next to no
// processor time, as does the 300 ms select that follows.
TEST(SpinIdle, LongWaitAfterHandOffsSleeps) {
  Host::CKernel& kernel = HostTest::Kernel();
  CSpinFor spin(1000);
  HostTest::CTicker ticker(kernel);
  SEM_ID ping = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  SEM_ID pong = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  SEM_ID never = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  ASSERT_EQ(pipeDevCreate("/pipe/spinIdle", 4, 4), OK);
  const int idle = Platform::open("/pipe/spinIdle", O_RDONLY, 0);
  std::thread other([&] {
    for (int i = 0; i < 200; ++i) {
      if (semTake(ping, 5000) != OK) return;
      semGive(pong);
    }
  });
  int failed = 0;
  for (int i = 0; i < 200 && failed == 0; ++i) {
    semGive(ping);
    if (semTake(pong, 5000) != OK) ++failed;
  }
  other.join();
  ASSERT_EQ(failed, 0);
  const double before = ThreadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(semTake(never, 300), ERROR);
  Platform::fd_set set;
  Platform::FdZero(&set);
  Platform::FdSet(idle, &set);
  Platform::timeval tv{0, 300000};
  EXPECT_EQ(Platform::select(idle + 1, &set, nullptr, nullptr, &tv), 0);
  const double cpu = ThreadCpuMs() - before;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // One spin of 1 ms at most, plus the waits' own work in slices.
  EXPECT_LT(cpu, 60.0);
  Platform::close(idle);
  EXPECT_EQ(pipeDevDelete("/pipe/spinIdle", false), OK);
  for (SEM_ID s : {ping, pong, never}) semDelete(s);
}

// A task that works a little and then waits longer than it worked for each
// hand-off (a request that goes out to a client and comes back) does not
// spin its waits away: the spin is bounded by the work before it and stops
// after spins that ran out. Its processor time stays well below the time it
// waits (it spun through nearly all of it when every busy wait spun 100 us).
TEST(SpinIdle, HandOffsThatComeLaterThanTheWorkDoNotSpin) {
  HostTest::Kernel();
  CSpinFor spin(100);
  SEM_ID ping = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  SEM_ID pong = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  constexpr int kHandOffs = 2000;
  std::thread other([&] {
    for (int i = 0; i < kHandOffs; ++i) {
      if (semTake(ping, 5000) != OK) return;
      Busy(std::chrono::microseconds(60));  // the hand-off comes back after 60 us
      semGive(pong);
    }
  });
  const double before = ThreadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int i = 0; i < kHandOffs && failed == 0; ++i) {
    Busy(std::chrono::microseconds(5));  // 5 us of work before each wait
    semGive(ping);
    if (semTake(pong, 5000) != OK) ++failed;
  }
  const double cpu = ThreadCpuMs() - before;
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  other.join();
  ASSERT_EQ(failed, 0);
  // The 5 us of work a round, its kernel calls, and a little spinning.
  EXPECT_LT(cpu, 0.5 * wall) << cpu << " ms of " << wall << " ms";
  semDelete(ping);
  semDelete(pong);
}

}  // namespace

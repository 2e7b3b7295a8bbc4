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

// Two tasks in turn over two semaphores; the answering side waits a random
// 0 to 150 us before each give, so that gives meet the other side spinning,
// turning to sleep and asleep. Every take is bounded: a lost wake fails it.
TEST_P(SpinTest, SemaphoreHandOffsInTurnLoseNoWake) {
  CSpinFor spin(GetParam());
  HostTest::CTicker ticker(*m_Kernel);
  SEM_ID ping = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  SEM_ID pong = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  std::atomic<int> answered{0};
  std::thread other([&] {
    std::minstd_rand random(7);
    for (int i = 0; i < kRounds; ++i) {
      if (semTake(ping, 5000) != OK) return;
      Busy(std::chrono::microseconds(random() % 150));
      ++answered;
      semGive(pong);
    }
  });
  int failed = 0;
  std::minstd_rand random(11);
  for (int i = 0; i < kRounds && failed == 0; ++i) {
    Busy(std::chrono::microseconds(random() % 150));
    semGive(ping);
    if (semTake(pong, 5000) != OK) ++failed;
  }
  other.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(answered.load(), kRounds);
  semDelete(ping);
  semDelete(pong);
}

// The same through two pipes, each read after a select without time-out
// limit beyond its bound (the select sleeps on the task's own word).
TEST_P(SpinTest, PipeSelectHandOffsInTurnLoseNoWake) {
  CSpinFor spin(GetParam());
  ASSERT_EQ(pipeDevCreate("/pipe/spinPing", 4, 4), OK);
  ASSERT_EQ(pipeDevCreate("/pipe/spinPong", 4, 4), OK);
  const int pingRead = Platform::open("/pipe/spinPing", O_RDONLY, 0);
  const int pingWrite = Platform::open("/pipe/spinPing", O_WRONLY, 0);
  const int pongRead = Platform::open("/pipe/spinPong", O_RDONLY, 0);
  const int pongWrite = Platform::open("/pipe/spinPong", O_WRONLY, 0);
  // True when fd became readable within 5 s and its byte was read.
  auto take = [](int fd) {
    Platform::fd_set set;
    Platform::FdZero(&set);
    Platform::FdSet(fd, &set);
    Platform::timeval tv{5, 0};
    char c = 0;
    return Platform::select(fd + 1, &set, nullptr, nullptr, &tv) == 1 && Platform::read(fd, &c, 1) == 1;
  };
  std::atomic<int> answered{0};
  std::thread other([&] {
    std::minstd_rand random(3);
    for (int i = 0; i < kRounds; ++i) {
      if (!take(pingRead)) return;
      Busy(std::chrono::microseconds(random() % 150));
      ++answered;
      Platform::write(pongWrite, "o", 1);
    }
  });
  int failed = 0;
  std::minstd_rand random(5);
  for (int i = 0; i < kRounds && failed == 0; ++i) {
    Busy(std::chrono::microseconds(random() % 150));
    Platform::write(pingWrite, "i", 1);
    if (!take(pongRead)) ++failed;
  }
  other.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(answered.load(), kRounds);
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
  for (int i = 0; i < 200; ++i) {
    semGive(ping);
    ASSERT_EQ(semTake(pong, 5000), OK);
  }
  other.join();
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

}  // namespace

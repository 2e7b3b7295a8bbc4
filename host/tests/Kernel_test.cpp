// Host kernel primitives through the platform calls, with the manual clock:
// time-outs pass only when the test advances the ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "InProcessHost.h"
#include "Platform.h"

namespace {
using namespace Platform;

Host::CKernel& ManualKernel() {
  Host::SHostSettings settings = Host::SHostSettings::ForTests();
  settings.manualClock = true;
  return Host::BindInProcess(settings);
}

// Advances the manual clock by one tick every millisecond until stopped.
class CTicker {
 public:
  explicit CTicker(Host::CKernel& k) : m_Thread([this, &k] {
      while (!m_Stop) {
        k.AdvanceTicks(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }) {}
  ~CTicker() {
    m_Stop = true;
    m_Thread.join();
  }

 private:
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

TEST(KernelClockTest, TimeOutPassesOnlyWithTheManualClock) {
  Host::CKernel& k = ManualKernel();
  SEM_ID sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  std::atomic<int> result{1};
  std::thread waiter([&] { result = semTake(sem, 10); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(result.load(), 1) << "no tick has passed";
  k.AdvanceTicks(9);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), 1);
  k.AdvanceTicks(1);
  waiter.join();
  EXPECT_EQ(result.load(), ERROR);
}

}  // namespace

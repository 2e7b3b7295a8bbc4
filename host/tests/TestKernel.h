// The kernel of the host tests: manual clock, its own loopback address, and
// listening ports below 1024 always moved (the tests may run as root).
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "InProcessHost.h"

namespace HostTest {

inline constexpr const char* kModuleAddress = "127.1.0.9";

inline Host::CKernel& Kernel() {
  Host::SHostSettings settings = Host::SHostSettings::ForTests();
  settings.manualClock = true;
  settings.moduleAddress = kModuleAddress;
  settings.mainboardAddress = "127.1.0.10";
  settings.portMove = Host::EPortMove::kAlways;
  return Host::BindInProcess(settings);
}

// Advances the manual clock by one tick every millisecond while it lives.
class CTicker {
 public:
  explicit CTicker(Host::CKernel& k)
      : m_Thread([this, &k] {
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

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace HostTest

// The kernel of the host tests: manual clock, its own loopback address, and
// listening ports below 1024 always moved (the tests may run as root).
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "InProcessHost.h"

namespace HostTest {

// Module and main-board addresses of this test process: two neighbours in
// 127.1.0.0/16 chosen from the build tree and the process id, so that tests
// which bind fixed ports (the moved 10102, 5656) run beside the same tests of
// another process or build tree.
struct SAddresses {
  std::string module;
  std::string mainboard;
};
inline const SAddresses& Addresses() {
  static const SAddresses addresses = [] {
    unsigned h = 2166136261u;
    for (const char* c = DARU_TEST_BUILD_TREE; *c != 0; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    h = (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
    const unsigned third = 1 + h % 250;
    const unsigned fourth = 2 * (1 + (h >> 8) % 120);
    return SAddresses{"127.1." + std::to_string(third) + "." + std::to_string(fourth),
                      "127.1." + std::to_string(third) + "." + std::to_string(fourth + 1)};
  }();
  return addresses;
}
inline const char* ModuleAddress() { return Addresses().module.c_str(); }
inline const char* MainboardAddress() { return Addresses().mainboard.c_str(); }

inline Host::CKernel& Kernel() {
  Host::SHostSettings settings = Host::SHostSettings::ForTests();
  settings.manualClock = true;
  settings.moduleAddress = ModuleAddress();
  settings.mainboardAddress = MainboardAddress();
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

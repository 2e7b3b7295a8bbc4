// The in-process host of a start-up test: module and main-board addresses of
// their own in 127.15.0.0/16, chosen by the build tree, the test filter and
// the process, so tests that bind UDP 5656 run side by side; the task table;
// the module location published by the IP configurator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <mutex>
#include <vector>

#include "HostOutput.h"
#include "InProcessHost.h"

namespace StartupTest {

Host::CKernel& Kernel();
// Host byte order.
std::uint32_t ModuleAddress();
std::uint32_t MainboardAddress();
// A third address in the same /24, neither module nor main board.
std::uint32_t ForeignAddress();
std::string Dotted(std::uint32_t address);

// The console's text since the running test started (each test starts with
// a mark line of its own).
std::string ConsoleText();
// Number of console lines of the running test (so far) that contain text.
int CountConsole(const std::string& text);
// Waits with a bound until the console holds text count times.
bool WaitConsole(const std::string& text, int timeoutMs, int count = 1);
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// Captures the error reports (host text trace "CallError") while it lives.
class CErrorCapture : public General::IHostOutput {
 public:
  CErrorCapture() { General::SetHostOutput(this); }
  ~CErrorCapture() override { General::SetHostOutput(nullptr); }
  void TraceLine(const char* service, int, const char* line) override;
  void ConsolePrint(const char*) override {}
  // Reports whose lines contain text.
  int Count(const std::string& text);

 private:
  std::mutex m_Lock;
  std::vector<std::string> m_Lines;
};

}  // namespace StartupTest

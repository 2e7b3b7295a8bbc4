#include "StartupTestHost.h"

#include "WaitFor.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "CIpConfig.h"
#include "CTaskController.h"
#include "ComOs.h"
#include "STaskParameter.h"
#include "VhxServices.h"

#ifndef STARTUP_TEST_TREE
#define STARTUP_TEST_TREE "tree"
#endif

namespace StartupTest {

namespace {
Host::CKernel* g_Kernel = nullptr;
std::uint32_t g_Base = 0;

class CEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    unsigned h = 2166136261u;
    const std::string key = std::string(STARTUP_TEST_TREE) + "|" + ::testing::GTEST_FLAG(filter);
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    h = (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
    const unsigned third = 1 + h % 250;
    const unsigned fourth = 3 * (1 + (h >> 8) % 80);
    g_Base = (127u << 24) | (15u << 16) | (third << 8) | fourth;
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.moduleAddress = Dotted(ModuleAddress());
    settings.mainboardAddress = Dotted(MainboardAddress());
    g_Kernel = &Host::BindInProcess(settings);
    General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
    ComMessages::UseTaskTable(true);
    Simulation::VHX::ModuleOptions().InitOptionValues("MODULE_LOCATION=F");
    KOR_COM::CIpConfig::GetInstance()->Initialize();
  }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CEnvironment);

// Each test's console starts after a line naming the test.
std::string g_Mark;

class CConsoleMark : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override {
    if (g_Kernel == nullptr) return;
    g_Mark = std::string("\n=== test ") + test.test_suite_name() + "." + test.name() + " ===\n";
    g_Kernel->ConsoleWrite(g_Mark.data(), g_Mark.size());
  }
};

const bool g_ConsoleMark = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CConsoleMark);
  return true;
}();
}  // namespace

Host::CKernel& Kernel() { return *g_Kernel; }
std::uint32_t ModuleAddress() { return g_Base; }
std::uint32_t MainboardAddress() { return g_Base + 1; }
std::uint32_t ForeignAddress() { return g_Base + 2; }

std::string Dotted(std::uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return text;
}

std::string ConsoleText() {
  std::string console = g_Kernel->ConsoleText();
  // Without the mark the console kept only the running test's latest text.
  const std::size_t mark = g_Mark.empty() ? std::string::npos : console.rfind(g_Mark);
  if (mark != std::string::npos) console.erase(0, mark + g_Mark.size());
  return console;
}

int CountConsole(const std::string& text) {
  const std::string console = ConsoleText();
  int n = 0;
  for (std::size_t pos = console.find(text); pos != std::string::npos; pos = console.find(text, pos + text.size())) ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  return DaruTest::WaitFor(condition, timeoutMs, 5);
}

bool WaitConsole(const std::string& text, int timeoutMs, int count) {
  return WaitFor([&] { return CountConsole(text) >= count; }, timeoutMs);
}

void CErrorCapture::TraceLine(const char* service, int, const char* line) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (std::string(service) == "CallError") m_Lines.emplace_back(line);
}

int CErrorCapture::Count(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_Lock);
  int n = 0;
  for (const std::string& l : m_Lines) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace StartupTest

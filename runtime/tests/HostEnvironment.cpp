// Binds the platform to an in-process host kernel before any test runs, so
// that the tests exercise the real operating-system services. Each test
// process (ctest runs one test case per process) takes module and main-board
// addresses of its own in 127.2.0.0/16, derived from its test filter and its
// process id, so that tests which bind fixed ports run side by side, also
// beside the same tests of another build.
#include "HostEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "InProcessHost.h"

namespace RuntimeTest {

namespace {
std::string g_ModuleAddress = "127.2.0.1";
std::string g_MainboardAddress = "127.2.0.2";

class CHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string filter = ::testing::GTEST_FLAG(filter);
    unsigned h = 2166136261u;
    for (char c : filter) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    h = (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
    unsigned third = 1 + h % 250;
    unsigned fourth = 2 * (1 + (h >> 8) % 120);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "127.2.%u.%u", third, fourth);
    g_ModuleAddress = buffer;
    std::snprintf(buffer, sizeof(buffer), "127.2.%u.%u", third, fourth + 1);
    g_MainboardAddress = buffer;
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.moduleAddress = g_ModuleAddress;
    settings.mainboardAddress = g_MainboardAddress;
    Host::BindInProcess(settings);
  }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CHostEnvironment);
}  // namespace

const char* ModuleAddress() { return g_ModuleAddress.c_str(); }
const char* MainboardAddress() { return g_MainboardAddress.c_str(); }

}  // namespace RuntimeTest

// Binds the platform to an in-process host kernel before any test runs, so
// that the tests exercise the real operating-system services.
#include <gtest/gtest.h>

#include "InProcessHost.h"

namespace {
class CHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Host::BindInProcess(); }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CHostEnvironment);
}  // namespace

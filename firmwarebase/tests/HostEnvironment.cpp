// Binds the platform to the in-process host before any test runs.
#include <gtest/gtest.h>

#include "InProcessHost.h"

namespace {

class CHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Host::BindInProcess(); }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new CHostEnvironment);

}  // namespace

#include <gtest/gtest.h>

#include "InProcessHost.h"
#include "ProcessHost.h"

namespace {
class CProcessHost : public ::testing::Environment {
public:
    void SetUp() override
    {
        Host::SHostSettings settings = Host::SHostSettings::ForTests();
        settings.moduleAddress = ProcessModuleAddress();
        settings.mainboardAddress = ProcessMainboardAddress();
        Host::BindInProcess(settings);
    }
};

const auto* const g_ProcessHost = ::testing::AddGlobalTestEnvironment(new CProcessHost);
} // namespace

// The protocol application registry and the dynamic-loader stand-ins.
#include <gtest/gtest.h>

#include <string>

#include "ModuleEntry.h"

namespace {
using namespace ModuleEntry;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProtocolApplicationsForTest();
    EXPECT_EQ(RegisterProtocolApplications(), -1) << "the sixth application is refused";
    EXPECT_EQ(ProtocolApplicationCount(), 5);
  }
};

TEST_F(RegistryTest, RefusedApplicationCannotBeOpenedAndTheErrorIsReadOnce) {
  EXPECT_EQ(ModuleEntry::dlopen("/dynfs/hd/PI.so", 2), nullptr);
  EXPECT_STREQ(ModuleEntry::dlerror(), "dlerror() - not implemented for PC simulation");
  EXPECT_EQ(ModuleEntry::dlerror(), nullptr);
}

TEST_F(RegistryTest, OpenMatchesTheBaseNameAndChecksTheMode) {
  struct {
    const char* path;
    int mode;
    bool found;
  } cases[] = {{"/dynfs/hd/T103.dfl", 2, true},   {"/dynfs/hd/T103.dfl", 0, false},
               {"/dynfs/hd/T103.dfl", 3, false},  {"C:\\img\\DNP.out", 1, true},
               {"IEC61850_8_1", 2, true},          {"/x.y/Pmu.so", 2, false} /* cut at the first "." */,
               {"/dynfs/hd/Goose.so", 2, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ModuleEntry::dlopen(c.path, c.mode) != nullptr, c.found) << c.path << " mode " << c.mode;
  }
  EXPECT_EQ(ModuleEntry::dlopen(nullptr, 2), nullptr);
  EXPECT_NE(ModuleEntry::dlerror(), nullptr);
}

TEST_F(RegistryTest, SymbolsAreFoundByExactName) {
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "DNP_StopApp"), reinterpret_cast<void*>(&DNP_StopApp));
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "T103_StartApp"), reinterpret_cast<void*>(&T103_StartApp));
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "DNP"), nullptr);
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "dnp_stopapp"), nullptr);
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "PI_StartApp"), nullptr);
  EXPECT_NE(ModuleEntry::dlerror(), nullptr);
  EXPECT_EQ(ModuleEntry::dlclose(reinterpret_cast<void*>(1)), 0);
  EXPECT_EQ(ModuleEntry::dlclose(nullptr), -1);
}

TEST(RegistryLimitTest, AddAnswersTheNewCountUpToFive) {
  ResetProtocolApplicationsForTest();
  const ProtocolApplicationEntry entry{"X_StartApp", nullptr, "X_StopApp", nullptr};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(AddProtocolApplication(entry), i);
  EXPECT_EQ(AddProtocolApplication(entry), -1);
}

}  // namespace

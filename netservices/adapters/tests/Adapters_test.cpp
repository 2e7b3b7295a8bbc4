// Device-mode tests, the GOOSE interface holder and the SNMP GOOSE group.
#include <gtest/gtest.h>

#include <cstring>

#include "CGooseIfHolder.h"
#include "CKor5Groups.h"
#include "CStartupClient.h"
#include "DeviceMode.h"

namespace {
using namespace SNMP;

TEST(DeviceModeTest, SimulationAndCommissioningAreModesFiveAndFour) {
  for (std::uint32_t mode = 0; mode <= 7; ++mode) {
    KOR_COM::ModBase::CStartupClient::SetStartupStateRecord(mode, 0, 0);
    EXPECT_EQ(DevModeIsSimulation(), mode == 5) << mode;
    EXPECT_EQ(DevModeIsCommissioning(), mode == 4) << mode;
  }
  KOR_COM::ModBase::CStartupClient::SetStartupStateRecord(0, 0, 0);
}

class CCounters : public ISNMPGoose {
 public:
  bool GetGoosePubCount(std::uint32_t* v) override { return *v = 2, true; }
  bool GetGoosePubEnabledCount(std::uint32_t* v) override { return *v = 1, true; }
  bool GetGooseRxMismatch(std::uint32_t* v) override { return *v = 7, true; }
  bool GetGooseRxLost(std::uint32_t* v) override { return *v = 9, true; }
};

const char* g_Launched = "";
bool Launched(const char* name) { return std::strstr(g_Launched, name) != nullptr; }

class GooseGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGooseIfHolder::GetInstance().ResetForTest();
    CKor5Goose::SetLaunchQuery(&Launched);
    g_Launched = "";
  }
  void TearDown() override {
    CGooseIfHolder::GetInstance().ResetForTest();
    CKor5Goose::SetLaunchQuery(nullptr);
  }
  std::uint32_t Read(int object) {
    std::uint32_t value = 12345;
    EXPECT_TRUE(GetKor5Goose().GetGauge32(object, &value)) << object;
    return value;
  }
};

TEST_F(GooseGroupTest, HolderKeepsTheFirstInterfaceAndAcceptsItAgain) {
  CCounters first, second;
  CGooseIfHolder& holder = CGooseIfHolder::GetInstance();
  EXPECT_FALSE(holder.SetInterface(nullptr));
  EXPECT_TRUE(holder.SetInterface(&first));
  EXPECT_TRUE(holder.SetInterface(&first)) << "publishers and subscriptions hand over the same object";
  EXPECT_FALSE(holder.SetInterface(&second));
  EXPECT_EQ(holder.GetInterface(), &first);
}

TEST_F(GooseGroupTest, ValuesOnlyWhileTheMmsServerIsLaunchedAndAnInterfaceIsHeld) {
  CCounters counters;
  g_Launched = "IEC61850_8_1.dfl";
  for (int object = 1; object <= 4; ++object) EXPECT_EQ(Read(object), 0u) << "no interface yet";
  ASSERT_TRUE(CGooseIfHolder::GetInstance().SetInterface(&counters));
  EXPECT_EQ(Read(1), 2u);
  EXPECT_EQ(Read(2), 1u);
  EXPECT_EQ(Read(3), 7u);
  EXPECT_EQ(Read(4), 9u);
  g_Launched = "DNP.dfl";
  for (int object = 1; object <= 4; ++object) EXPECT_EQ(Read(object), 0u) << "IEC61850_8_1 not launched";
  CKor5Goose::SetLaunchQuery(nullptr);
  g_Launched = "IEC61850_8_1.dfl";
  EXPECT_EQ(Read(1), 0u) << "nobody to ask: not launched";
  std::uint32_t value = 0;
  EXPECT_FALSE(GetKor5Goose().GetGauge32(0, &value));
  EXPECT_FALSE(GetKor5Goose().GetGauge32(5, &value));
  EXPECT_FALSE(GetKor5Goose().GetGauge32(1, nullptr));
}

TEST(Kor5GroupsTest, TheOtherGroupsAnswerNoObject) {
  const CKor5Group* groups[] = {&GetKor5Identity(), &GetKor5Sntp(), &GetKor5Rstp(), &GetKor5RstpPort(),
                                &GetKor5Optical()};
  for (const CKor5Group* group : groups) {
    std::uint32_t value = 0;
    EXPECT_FALSE(group->GetGauge32(1, &value)) << group->GetName();
  }
  EXPECT_STREQ(GetKor5Goose().GetName(), "kor5Goose");
  EXPECT_EQ(GetKor5Goose().GetObjectCount(), 4);
}

}  // namespace

// The LN configuration: components by slot, the App telegrams of the own
// module's components, the fixed components, the CCF and the end of list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CComDOHdf.h"
#include "CComLNConfig.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;

namespace {
struct SSent {
  std::string name, version;
  std::uint16_t value1, value2;
  std::uint8_t value3;
};

class LNConfig : public ::testing::Test {
 protected:
  void SetUp() override { Host::BindInProcess(Host::SHostSettings::ForTests()); }
  CComLNConfig Make(int location, bool acknowledged = true) {
    return CComLNConfig(
        [this, acknowledged](const CStartupMsgApp& m) {
          m_Sent.push_back({CStartupMsg::TextOf(m.m_Name), CStartupMsg::TextOf(m.m_Version), m.m_Value1, m.m_Value2,
                            m.m_Value3});
          return acknowledged;
        },
        [location] { return location; });
  }
  std::vector<SSent> m_Sent;
};
}  // namespace

TEST_F(LNConfig, ComponentsAreStoredOncePerSlotCutTo63AndTheOwnOnesAnnounced) {
  CComLNConfig config = Make(0);  // port F: slot 1
  const std::string longName(70, 'n');
  const SComponentDescriptor d{longName.c_str(), "01.02", 80, 137, 4};
  ASSERT_TRUE(config.AddComponent(&d, 0));
  ASSERT_TRUE(config.AddComponent(&d, 1));  // the same, stored once
  ASSERT_EQ(config.GetSwVersions().Slot(0).components.size(), 1u);
  EXPECT_EQ(std::string(config.GetSwVersions().Slot(0).components[0].name), std::string(63, 'n'));
  EXPECT_TRUE(config.GetSwVersions().isKnown(0, &d));
  EXPECT_FALSE(config.GetSwVersions().isKnown(5, &d));
  EXPECT_FALSE(config.GetSwVersions().isKnown(0, nullptr));
  ASSERT_EQ(m_Sent.size(), 1u);  // only slot 0 is announced
  EXPECT_EQ(m_Sent[0].name, std::string(64, 'n'));  // the telegram's field takes 64 characters
  EXPECT_EQ(m_Sent[0].value1, 80);
  EXPECT_EQ(m_Sent[0].value2, 137);
  EXPECT_EQ(m_Sent[0].value3, 4);
  const SComponentDescriptor other{"X", "1", 0, 0, 0};
  EXPECT_TRUE(config.AddComponent(&other, 5));
  EXPECT_FALSE(config.AddComponent(&other, 6));
  EXPECT_FALSE(config.AddComponent(nullptr, 1));
}

TEST_F(LNConfig, UnknownLocationRefusesComponentsAndIgnoresModuleData) {
  CComLNConfig config = Make(5);  // slot 6
  const SComponentDescriptor d{"A", "1", 0, 0, 0};
  EXPECT_FALSE(config.AddComponent(&d, 0));
  EXPECT_EQ(m_Sent.size(), 1u);  // announced all the same
  EXPECT_TRUE(config.StoreModuleData());
  for (int i = 0; i < CComDOSwVersions::kSlots; ++i) EXPECT_FALSE(config.GetSwVersions().Slot(i).known);
}

TEST_F(LNConfig, FixedComponentsModuleDataCcfAndEndOfList) {
  ASSERT_TRUE(CComDOHdf::GetInstance()->ReadUBR());
  CComLNConfig config = Make(3);  // port N: slot 4
  ASSERT_TRUE(config.StoreModuleData());
  const SModuleSlot& slot = config.GetSwVersions().Slot(3);
  EXPECT_TRUE(slot.known);
  EXPECT_STREQ(slot.moduleType, "SIM-PCB");
  config.LNConfig();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Firmware (FW)", "01.11.00.010 - Debug"}, {"FW-DARU", "01.11.00.010 - Debug"}, {"FPGA", "01.00.00.001"},
      {"Operating system", "DARU host kerne"},  {"Boot system", "CMBTS_V01.00.00.009"}, {"CCF Stack", "01.00.00.003"}};
  ASSERT_EQ(m_Sent.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(m_Sent[i].name, expected[i].first);
    EXPECT_EQ(m_Sent[i].version, expected[i].second);
  }
  EXPECT_EQ(m_Sent[0].value2, 137);
  EXPECT_EQ(m_Sent[2].value2, 142);

  // A GUID of 64 characters fits, one of 65 does not.
  EXPECT_FALSE(config.RegisterCcf(std::string(65, 'g').c_str(), 7));
  EXPECT_FALSE(config.RegisterCcf("guid", 0));
  EXPECT_FALSE(config.RegisterCcf(nullptr, 7));
  ASSERT_TRUE(config.RegisterCcf(std::string(64, 'g').c_str(), 4711));
  ASSERT_EQ(m_Sent.size(), expected.size() + 2);
  EXPECT_EQ(m_Sent[6].name, "CCFGUID");
  EXPECT_EQ(m_Sent[6].version, std::string(64, 'g'));
  EXPECT_EQ(m_Sent[7].name, "CCFCOMPKEY");
  EXPECT_EQ(m_Sent[7].version, "4711");
  EXPECT_EQ(slot.components.size(), 8u);

  EXPECT_TRUE(config.SendEndOfList());
  EXPECT_EQ(m_Sent.back().name, "EOT");
  EXPECT_EQ(m_Sent.back().version, "EOT");
  CComLNConfig silent = Make(3, false);
  EXPECT_FALSE(silent.SendEndOfList());
}

// The module's diagnosis folders: channels, protocols and their lookup.
#include <gtest/gtest.h>

#include "CModBaseDiag.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;

TEST(ModBaseDiag, ProtocolFoldersNeedTheirChannelAndAreFoundByNameAndChannel) {
  Host::BindInProcess(Host::SHostSettings::ForTests());
  CModBaseDiag& diag = CModBaseDiag::GetInstance();
  EXPECT_FALSE(diag.CreateProtocolNode("IEC61850_8_1", 11, CModBaseDiag::kChannel2));  // no Channel2 folder yet
  EXPECT_FALSE(diag.CreateChannelNode("Channel3", 0x860050));
  ASSERT_TRUE(diag.CreateChannelNode("Channel1", CModBaseDiag::kChannel1));
  ASSERT_TRUE(diag.CreateChannelNode("Channel2", CModBaseDiag::kChannel2));
  ASSERT_TRUE(diag.CreateProtocolNode("IEC61850_8_1", 11, CModBaseDiag::kChannel1));
  ASSERT_TRUE(diag.CreateProtocolNode("IEC61850_8_1", 11, CModBaseDiag::kChannel2));
  ServiceSystem::CWatchAgent* first = diag.GetRootMngr().Find(11, 1);
  ServiceSystem::CWatchAgent* second = diag.GetRootMngr().Find(11, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first->GetParent()->GetName(), "Channel1");

  ASSERT_TRUE(diag.Build("SIM-PCB", 5, 2, 1));
  char text[32] = {};
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("Base", "Module Health", text, sizeof text));
  EXPECT_STREQ(text, "Alarm");
  diag.SetModuleHealth(2);
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("Base", "Module Health", text, sizeof text));
  EXPECT_STREQ(text, "Warning");
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("Base", "Module Type", text, sizeof text));
  EXPECT_STREQ(text, "SIM-PCB");
}

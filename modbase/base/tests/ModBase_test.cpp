// The module base's own pieces that need no main board: the configuration
// files by module location and the copy of the start-up trace.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "CIpConfig.h"
#include "CModBase.h"
#include "CModBaseDiag.h"
#include "CComPlausibChecksModule.h"
#include "StartupStates.h"
#include "CWatchAgent.h"
#include "VhxServices.h"
#include "CStringIdConverter.h"
#include "InProcessHost.h"
#include "ModBaseEnvironment.h"

using namespace KOR_COM::ModBase;

namespace {
class ModBase : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.runDirectory = (std::filesystem::temp_directory_path() /
                             ("modbase_base_" + std::to_string(::getpid()))).string();
    m_Run = settings.runDirectory;
    std::filesystem::remove_all(m_Run);
    std::filesystem::create_directories(m_Run + "/tffs0/ramdisk");
    Host::BindInProcess(settings);
  }
  void TearDown() override { std::filesystem::remove_all(m_Run); }
  std::string Read(const std::string& path) {
    std::ifstream in(m_Run + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(m_Run + path, std::ios::binary) << text;
  }
  std::string m_Run;
};
}  // namespace

TEST_F(ModBase, ConfigurationFilesFollowTheModuleLocation) {
  struct SCase {
    int location;
    const char* parDb;
    const char* comObj;
    const char* backup;
    const char* port;
    int code;
  };
  const SCase cases[] = {
      {0, "/main/ram/cfg/CCF_ParDB_F.bin", "/main/ram/cfg/ComObj_F.cfg", "/tffs0/com/ComObj.bak", "Port F", 1},
      {3, "/main/ram/cfg/CCF_ParDB_N.bin", "/main/ram/cfg/ComObj_N.cfg", "/tffs0/com/ComObj.bak", "Port N", 4},
      {4, "", "/dynfs/ram/cfg/ComObj_J.cfg", "/dynfs/hd2/cfg/ComObj.bak", "Port J", 0},
      {5, "", "", "", "", 0},
      {-1, "", "", "", "", 0},
  };
  for (const SCase& c : cases) {
    const SConfigFiles& files = CModBase::ConfigFilesOf(c.location);
    SCOPED_TRACE(c.location);
    EXPECT_STREQ(files.parDb, c.parDb);
    EXPECT_STREQ(files.comObj, c.comObj);
    EXPECT_STREQ(files.ipBackup, c.backup);
    EXPECT_STREQ(files.portName, c.port);
    EXPECT_EQ(files.lnLocationCode, c.code);
  }
}

TEST_F(ModBase, ConsoleCopyIsAppendedWholeAndAMissingSourceFails) {
  std::string big(10000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
  Write("/tffs0/ramdisk/console.txt", big);
  Write("/tffs0/ramdisk/console.save", "earlier\n");
  EXPECT_EQ(SaveConsoleFile("/tffs0/ramdisk/console.txt", "/tffs0/ramdisk/console.save"), 0);
  EXPECT_EQ(Read("/tffs0/ramdisk/console.save"), "earlier\n" + big);
  EXPECT_EQ(SaveConsoleFile("/tffs0/ramdisk/none.txt", "/tffs0/ramdisk/console.save"), -1);
  EXPECT_EQ(Read("/tffs0/ramdisk/console.save"), "earlier\n" + big);
}

// The IP backup runs on the slot kinds 0 to 2 only, into the file of the
// module location; without the IP settings the backup restores them.
TEST_F(ModBase, IpBackupFollowsSlotKindAndLocation) {
  std::filesystem::create_directories(m_Run + "/tffs0/com");
  std::filesystem::create_directories(m_Run + "/dynfs/hd2/cfg");
  const char ip[] = "<ComObj>\n  Type=ModuleConfig\n  Key=IP\n  Channel=1\n"
                    "  <Entry>\n    Type=FBAttrib\n    Key=IPAddress\n    Value=10.0.0.9\n  </Entry>\n</ComObj>\n";
  CComObjParser& settings = CModBase::GetInstance()->GetComObjParser();
  settings.Clear();
  ASSERT_EQ(settings.ReadText(ip, sizeof ip - 1), 1);

  Simulation::VHX::ModuleOptions().InitOptionValues("MODULE_LOCATION=F;SLOT_KIND=3");
  ASSERT_EQ(KOR_COM::CIpConfig::GetInstance()->Initialize(), 0);
  CModBase::GetInstance()->HandleIpBackup();
  EXPECT_FALSE(std::filesystem::exists(m_Run + "/tffs0/com/ComObj.bak"));

  Simulation::VHX::ModuleOptions().InitOptionValues("MODULE_LOCATION=J;SLOT_KIND=1");
  ASSERT_EQ(KOR_COM::CIpConfig::GetInstance()->Initialize(), 0);
  CModBase::GetInstance()->HandleIpBackup();
  EXPECT_EQ(Read("/dynfs/hd2/cfg/ComObj.bak"), ip);

  // Settings without "IP": restored from the backup of this location.
  settings.Clear();
  CModBase::GetInstance()->HandleIpBackup();
  char address[16] = {};
  ASSERT_EQ(settings.getSettingValue_tStringId(
                Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId("IP"), 1, "IPAddress",
                address, sizeof address),
            0);
  EXPECT_STREQ(address, "10.0.0.9");
  EXPECT_EQ(CModBase::IpBackupFileOf(0), std::string("/tffs0/com/ComObj.bak"));
  EXPECT_EQ(CModBase::IpBackupFileOf(5), nullptr);
  settings.Clear();
}

TEST_F(ModBase, ProtocolDiagnosisFolderIsFoundByNameAndChannel) {
  EXPECT_EQ(CModBase::GetProtocolDiagNode(nullptr, 1), nullptr);
  CModBaseDiag& diag = CModBaseDiag::GetInstance();
  ASSERT_TRUE(diag.CreateChannelNode("Channel2", CModBaseDiag::kChannel2));
  const std::int32_t id = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId("DNP");
  ASSERT_TRUE(diag.CreateProtocolNode("DNP", id, CModBaseDiag::kChannel2));
  ASSERT_NE(CModBase::GetProtocolDiagNode("DNP", 2), nullptr);
  EXPECT_STREQ(CModBase::GetProtocolDiagNode("DNP", 2)->GetName(), "DNP");
  EXPECT_EQ(CModBase::GetProtocolDiagNode("DNP", 1), nullptr);
}

namespace {
int g_TaskStarts = 0;
int TaskFails() { return ++g_TaskStarts, -1; }
int TaskStarts() { return ++g_TaskStarts, 0; }
}  // namespace

// The date-time manager's state is set whether or not "tSysTime" starts,
// and at port J (location 4), which starts no task.
TEST_F(ModBase, DateTimeManagerStateIsSetInEveryCase) {
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  struct SCase {
    int location;
    int (*start)();
    int starts;
  };
  const SCase cases[] = {{0, &TaskFails, 1}, {2, &TaskStarts, 1}, {4, &TaskFails, 0}};
  for (const SCase& c : cases) {
    checks.SetStep(DTMNGRREADY, false);
    g_TaskStarts = 0;
    CModBase::StartDateTimeManager(c.location, c.start);
    EXPECT_TRUE(checks.IsStepSet(DTMNGRREADY)) << c.location;
    EXPECT_EQ(g_TaskStarts, c.starts) << c.location;
  }
}

// The protocol applications this build does not carry: found through the
// registry as the module base finds them, their starts refuse with a console
// line and an error report, so the application manager reports the launch
// as failed; the PI pair is not in the registry at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CApplMngr.h"
#include "CStringIdConverter.h"
#include "DnpApplication.h"
#include "IStartupEnvironment.h"
#include "InProcessHost.h"
#include "MemIds.h"
#include "ModuleEntry.h"
#include "PmuApplication.h"
#include "T103Application.h"
#include "TestSupport.h"

namespace {
using KOR_COM::ModBase::CApplMngr;

class CAcceptAll : public KOR_COM::ModBase::IStartupEnvironment {
 public:
  bool AddSoftwareComponent(const KOR_COM::ModBase::SSoftwareComponent&) override { return ++components, true; }
  bool SetNamPltSwRev(std::int32_t, std::uint8_t, const char*) override { return true; }
  int components = 0;
};

class ProtocolApplicationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Kernel = &Host::BindInProcess();
    ModuleEntry::ResetProtocolApplicationsForTest();
    EXPECT_EQ(ModuleEntry::RegisterProtocolApplications(), -1) << "the sixth pair is refused";
    KOR_COM::ModBase::SetStartupEnvironment(&m_Environment);
  }
  void TearDown() override { KOR_COM::ModBase::SetStartupEnvironment(nullptr); }
  std::uint32_t Add(const char* name) {
    KOR_COM::ModBase::SApplDescriptor d;
    d.name = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(name);
    d.instance = 0x102;
    d.key = 31;
    return static_cast<std::uint32_t>(m_Manager.AddApplication(d));
  }
  bool Console(const std::string& text) const { return m_Kernel->ConsoleText().find(text) != std::string::npos; }
  Host::CKernel* m_Kernel = nullptr;
  CAcceptAll m_Environment;
  CApplMngr m_Manager;
};

TEST_F(ProtocolApplicationsTest, AbsentApplicationsFailTheirLaunchWithAConsoleLineAndAReport) {
  const struct {
    const char* name;  // as the second level registers a type-2 protocol object
    const char* startName;
    const char* description;
    int errorId;
  } cases[] = {{"T103.dfl", "T103_StartApp", "the IEC 60870-5-103 slave", 6100},
               {"DNP.dfl", "DNP_StartApp", "the DNP3 outstation", 6101},
               {"LoopHDLC.dfl", "LoopHDLC_StartApp", "the HDLC loop test", 6102},
               {"Pmu.dfl", "Pmu_StartApp", "the synchrophasor unit", 6103}};
  for (const auto& c : cases) {
    RuntimeTest::CCapturedOutput output;
    EXPECT_EQ(m_Manager.LaunchApplication(Add(c.name)), CApplMngr::kStartFailed) << c.name;
    const std::string line = std::string(c.startName) + ": " + c.description + " is not part of this build";
    EXPECT_TRUE(Console(line + "; channel 2 (key 31) does not start")) << c.name;
    EXPECT_EQ(output.CountHeaders("ErrID[" + std::to_string(c.errorId) + "]"), 1) << c.name;
    EXPECT_EQ(output.CountMessages(line + " (channel 2, key 31)"), 1) << c.name;
    EXPECT_EQ(output.CountMessages(std::string("StartApp function ") + c.startName + " from File: " + c.name +
                            " failed with Error: -1"),
              1)
        << "the manager's own report, error 820";
  }
  std::vector<std::uint32_t> launched;
  m_Manager.GetLaunchedIds(launched);
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(m_Environment.components, 0) << "nothing reaches the LN configuration";
}

TEST_F(ProtocolApplicationsTest, TheProtectionInterfaceIsNotInTheRegistry) {
  RuntimeTest::CCapturedOutput output;
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "PI_StartApp"), nullptr);
  EXPECT_EQ(ModuleEntry::dlsym(nullptr, "PI_StopApp"), nullptr);
  EXPECT_EQ(ModuleEntry::dlopen("/dynfs/hd/PI.dfl", 2), nullptr);
  EXPECT_STREQ(ModuleEntry::dlerror(), "dlerror() - not implemented for PC simulation");
  EXPECT_EQ(m_Manager.LaunchApplication(Add("PI.dfl")), CApplMngr::kLoadFailed);
  EXPECT_EQ(output.CountMessages("CApplMngr - dlopen call failed. File: PI.dfl Error: dlerror() - not implemented"), 1);
  EXPECT_EQ(output.CountHeaders("ErrID[6104]"), 0) << "its start function is never reached";
  // The pair exists in the module and refuses like the others when called directly.
  EXPECT_EQ(PI_StartApp(1, 0, nullptr), -1);
  EXPECT_EQ(output.CountHeaders("ErrID[6104]"), 1);
}

TEST_F(ProtocolApplicationsTest, TheRegistryAnswersTheProtocolsOwnFunctionsAndTheirStopsReleaseNothing) {
  const struct {
    const char* startName;
    const char* stopName;
    TProtocolStart start;
    TProtocolStop stop;
  } pairs[] = {{"T103_StartApp", "T103_StopApp", &T103_StartApp, &T103_StopApp},
               {"DNP_StartApp", "DNP_StopApp", &DNP_StartApp, &DNP_StopApp},
               {"LoopHDLC_StartApp", "LoopHDLC_StopApp", &LoopHDLC_StartApp, &LoopHDLC_StopApp},
               {"Pmu_StartApp", "Pmu_StopApp", &Pmu_StartApp, &Pmu_StopApp}};
  for (const auto& p : pairs) {
    EXPECT_EQ(ModuleEntry::dlsym(nullptr, p.startName), reinterpret_cast<void*>(p.start)) << p.startName;
    EXPECT_EQ(ModuleEntry::dlsym(nullptr, p.stopName), reinterpret_cast<void*>(p.stop)) << p.stopName;
    EXPECT_EQ(p.stop(), 0) << p.stopName;
  }
}

TEST(ProtocolStaticObjectsTest, ObjectsOfTheStaticInitialisers) {
  EXPECT_STREQ(KORVELAN::DNP30::GetRecordPath(), "/mbram0/rcd");
  for (int channel : {1, 2}) {
    ASSERT_NE(ProtocolFramework::T103::GetApplication(channel), nullptr);
    EXPECT_EQ(ProtocolFramework::T103::GetApplication(channel)->GetChannel(), channel);
    EXPECT_FALSE(ProtocolFramework::T103::GetApplication(channel)->IsStarted());
  }
  EXPECT_EQ(ProtocolFramework::T103::GetApplication(0), nullptr);
  EXPECT_EQ(ProtocolFramework::T103::GetApplication(3), nullptr);
  for (int index : {0, 1}) {
    const auto* pool = ProtocolFramework::T103::GetParserPool(index);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->consumerId, 193);
    EXPECT_EQ(pool->poolId, 2);
    EXPECT_EQ(pool->inUse, 0u);
  }
  EXPECT_EQ(ProtocolFramework::T103::GetParserPool(2), nullptr);
  EXPECT_EQ(SynchroPhasor::kMaxPmuPayload, 1004u) << "1024 less the 20-byte channel header";
  for (std::size_t size : SynchroPhasor::kBufferSizes) EXPECT_LE(size, SynchroPhasor::kMaxPmuPayload);
  EXPECT_EQ(SynchroPhasor::GetBufferAllocator().GetConsumerId(), MemConsumer::SynchroPhasor_PMU);
  EXPECT_EQ(SynchroPhasor::GetBufferAllocator().GetPoolId(), MemPool::Common_C);
}

}  // namespace

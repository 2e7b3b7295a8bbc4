// The protocol application manager: built-in start functions, and loadable
// applications found in the module's registry of protocol applications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CApplMngr.h"
#include "CStringIdConverter.h"
#include "IStartupEnvironment.h"
#include "ModuleEntry.h"
#include "StartupTestHost.h"

namespace {
using namespace KOR_COM::ModBase;
using namespace StartupTest;

std::int32_t Id(const char* text) { return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text); }

// What the LN configuration and the name plate would receive.
class CRecorder : public IStartupEnvironment {
 public:
  struct SEntry {
    std::string name, version;
    std::uint8_t value3;
  };
  bool AddSoftwareComponent(const SSoftwareComponent& c) override {
    components.push_back({c.name != nullptr ? c.name : "", c.version != nullptr ? c.version : "", c.value3});
    return acceptComponents;
  }
  bool SetNamPltSwRev(std::int32_t key, std::uint8_t instance, const char* version) override {
    namePlates.push_back(std::to_string(key) + "/" + std::to_string(instance) + "/" + version);
    return acceptNamePlate;
  }
  std::vector<SEntry> components;
  std::vector<std::string> namePlates;
  bool acceptComponents = true;
  bool acceptNamePlate = true;
};

int g_Starts = 0;
int g_Stops = 0;
std::int32_t g_Instance = 0;
int FillingStart(std::int32_t instance, std::int32_t, void* record) {
  ++g_Starts;
  g_Instance = instance;
  auto* c = static_cast<SSoftwareComponent*>(record);
  c->valid = 1;
  c->name = "TestProt";
  c->version = "03.01.00.007";
  c->value3 = 9;
  return 0;
}
int PlainStart(std::int32_t, std::int32_t, void*) { return 0; }
int FailingStart(std::int32_t, std::int32_t, void*) { return 42; }
int CountingStop() { return ++g_Stops, 0; }
// A built-in service's pair, as SNTP's: the start fills the record.
int ServiceStart(std::int32_t, std::int32_t, SSoftwareComponent* c) {
  c->valid = 1;
  c->name = "SNTP";
  c->version = "00.00.00.000";
  return 0;
}
int ServiceStop(void*) { return 0; }

class ApplMngrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleEntry::ResetProtocolApplicationsForTest();
    ModuleEntry::AddProtocolApplication({"TestProt_StartApp", &FillingStart, "TestProt_StopApp", &CountingStop});
    ModuleEntry::AddProtocolApplication({"Plain_StartApp", &PlainStart, "Plain_StopApp", &CountingStop});
    ModuleEntry::AddProtocolApplication({"Broken_StartApp", &FailingStart, "Broken_StopApp", &CountingStop});
    ModuleEntry::AddProtocolApplication(
        {"IEC61850_8_1_StartApp", &IEC61850_8_1_StartApp, "IEC61850_8_1_StopApp", &IEC61850_8_1_StopApp});
    SetStartupEnvironment(&m_Recorder);
  }
  void TearDown() override { SetStartupEnvironment(nullptr); }
  std::uint32_t Add(const char* name, const char* path = nullptr, TApplStart start = nullptr, TApplStop stop = nullptr,
                    std::int32_t instance = 1) {
    SApplDescriptor d;
    d.name = Id(name);
    d.path = path != nullptr ? Id(path) : 0;
    d.instance = instance;
    d.key = 55;
    d.start = start;
    d.stop = stop;
    const int id = m_Manager.AddApplication(d);
    EXPECT_GT(id, 0);
    return static_cast<std::uint32_t>(id);
  }

  CApplMngr m_Manager;
  CRecorder m_Recorder;
};

TEST_F(ApplMngrTest, LoadableApplicationStartsThroughTheRegistryAndKeepsItsOwnRecord) {
  const std::uint32_t id = Add("TestProt.dfl", "/dynfs/hd/prot", nullptr, nullptr, 0x102);
  EXPECT_FALSE(m_Manager.IsApplicationLaunched("TestProt"));
  ASSERT_EQ(m_Manager.LaunchApplication(id), CApplMngr::kOk);
  EXPECT_EQ(g_Starts, 1);
  EXPECT_EQ(g_Instance, 0x102);
  EXPECT_TRUE(WaitConsole("CApplMngr: Protocol /dynfs/hd/prot/TestProt.dfl successfully inflated", 1000));
  ASSERT_EQ(m_Recorder.components.size(), 1u);
  EXPECT_EQ(m_Recorder.components[0].name, "TestProt");
  EXPECT_EQ(m_Recorder.components[0].version, "03.01.00.007");
  EXPECT_EQ(m_Recorder.components[0].value3, 9);
  ASSERT_EQ(m_Recorder.namePlates.size(), 1u);
  EXPECT_EQ(m_Recorder.namePlates[0], "55/2/03.01.00.007") << "key, instance byte, version";
  EXPECT_TRUE(m_Manager.IsApplicationLaunched("TestProt"));
  std::vector<std::uint32_t> ids;
  m_Manager.GetLaunchedIds(ids);
  EXPECT_EQ(ids, std::vector<std::uint32_t>{id});

  EXPECT_EQ(m_Manager.StopApplication(id), CApplMngr::kOk);
  EXPECT_EQ(g_Stops, 1);
  EXPECT_EQ(m_Manager.StopApplication(id), CApplMngr::kNotRunning);
  m_Manager.GetStoppedIds(ids);
  EXPECT_EQ(ids, std::vector<std::uint32_t>{id});
}

TEST_F(ApplMngrTest, StartWithoutARecordGetsTheDefaultVersion) {
  const std::uint32_t id = Add("Plain.dfl");
  ASSERT_EQ(m_Manager.LaunchApplication(id), CApplMngr::kOk);
  ASSERT_EQ(m_Recorder.components.size(), 1u);
  EXPECT_EQ(m_Recorder.components[0].name, "Plain.dfl") << "the protocol text";
  EXPECT_EQ(m_Recorder.components[0].version, "00.00.00.000");
  EXPECT_EQ(m_Recorder.components[0].value3, 4);
}

TEST_F(ApplMngrTest, FailuresOfLoadableApplications) {
  CErrorCapture errors;
  EXPECT_EQ(m_Manager.LaunchApplication(999), CApplMngr::kUnknownId);
  EXPECT_EQ(m_Manager.LaunchApplication(Add("Unknown.dfl")), CApplMngr::kLoadFailed);
  EXPECT_EQ(errors.Count("CApplMngr - dlopen call failed. File: Unknown.dfl Error: "), 1);
  EXPECT_EQ(m_Manager.LaunchApplication(Add("Broken.dfl")), CApplMngr::kStartFailed);
  EXPECT_EQ(errors.Count("StartApp function Broken_StartApp from File: Broken.dfl failed with Error: 42"), 1);
  // The module's IEC 61850-8-1 front end is not linked here: its stand-in refuses the start.
  EXPECT_EQ(m_Manager.LaunchApplication(Add("IEC61850_8_1.dfl")), CApplMngr::kStartFailed);
  EXPECT_EQ(errors.Count("StartApp function IEC61850_8_1_StartApp from File: IEC61850_8_1.dfl"), 1);
  // "Test" opens (it is part of a registered name) but has no start function of its own.
  EXPECT_EQ(m_Manager.LaunchApplication(Add("Test")), CApplMngr::kStartFailed);
  EXPECT_EQ(errors.Count("dlsym call failed for StartApp function: Test_StartApp"), 1);
  EXPECT_TRUE(m_Recorder.components.empty());
}

TEST_F(ApplMngrTest, BuiltInApplications) {
  CErrorCapture errors;
  const std::uint32_t sntp = Add("SNTP", nullptr, &ServiceStart, &ServiceStop);
  ASSERT_EQ(m_Manager.LaunchApplication(sntp), CApplMngr::kOk);
  ASSERT_EQ(m_Recorder.components.size(), 1u);
  EXPECT_EQ(m_Recorder.components[0].name, "SNTP");
  EXPECT_TRUE(m_Manager.IsApplicationLaunched("SNT"));
  EXPECT_EQ(m_Manager.StopApplication(sntp), CApplMngr::kOk);

  EXPECT_EQ(m_Manager.LaunchApplication(Add("NoStart", nullptr, nullptr, &ServiceStop)), CApplMngr::kNoFunction);
  const std::uint32_t noStop = Add("NoStop", nullptr,
                                   [](std::int32_t, std::int32_t, SSoftwareComponent*) { return 0; });
  ASSERT_EQ(m_Manager.LaunchApplication(noStop), CApplMngr::kOk);
  EXPECT_EQ(m_Manager.StopApplication(noStop), CApplMngr::kNoFunction);
  const std::uint32_t failing = Add("Failing", nullptr,
                                    [](std::int32_t, std::int32_t, SSoftwareComponent*) { return 7; });
  EXPECT_EQ(m_Manager.LaunchApplication(failing), CApplMngr::kStartFailed);
  EXPECT_EQ(errors.Count("CApplMngr - Failing StartApp API function failed with Error: 7"), 1);

  m_Recorder.acceptNamePlate = false;
  m_Recorder.acceptComponents = false;
  ASSERT_EQ(m_Manager.LaunchApplication(Add("RSTP", nullptr, &ServiceStart, &ServiceStop)), CApplMngr::kOk);
  EXPECT_EQ(errors.Count("ErrID[4994]"), 1);
  EXPECT_EQ(errors.Count("ErrID[3837]"), 1);

  SApplDescriptor d;
  EXPECT_TRUE(m_Manager.GetDescriptor(sntp, d));
  EXPECT_EQ(d.key, 55);
  EXPECT_TRUE(m_Manager.RemoveApplication(sntp));
  EXPECT_FALSE(m_Manager.GetDescriptor(sntp, d));
  EXPECT_EQ(m_Manager.StopApplication(sntp), CApplMngr::kUnknownId);
}

}  // namespace

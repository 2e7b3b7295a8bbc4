// Hardware description, plausibility checks and start arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CComDOHdf.h"
#include "CComPlausibChecksModule.h"
#include "CModuleArguments.h"
#include "CStartupClient.h"
#include "IStartupEnvironment.h"
#include "Platform.h"
#include "StartupTestHost.h"

namespace {
using namespace KOR_COM::ModBase;
using namespace StartupTest;

// A host board description given record by record.
class CFakeUbr : public IUbrSource {
 public:
  std::uint32_t fpga = 0;
  bool hasFpga = true;
  std::map<std::uint32_t, std::vector<std::uint8_t>> records;
  std::map<std::uint32_t, std::uint32_t> lengths;  // a length other than the bytes'
  std::vector<std::uint32_t> nullPointers;         // pointer null, length as given

  int ReadFpgaVersion(std::uint32_t* version) override {
    if (!hasFpga) return -1;
    *version = fpga;
    return 0;
  }
  int GetComUBRdetail(std::uint32_t id, const std::uint8_t** record, std::uint32_t* length) override {
    for (std::uint32_t n : nullPointers) {
      if (n == id) {
        *record = nullptr;
        *length = 0;
        return 0;
      }
    }
    auto it = records.find(id);
    if (it == records.end()) return -1;
    *record = it->second.data();
    auto l = lengths.find(id);
    *length = l != lengths.end() ? l->second : static_cast<std::uint32_t>(it->second.size());
    return 0;
  }
  void Text(std::uint32_t id, const std::string& text) {
    records[id].assign(text.begin(), text.end());
    records[id].push_back(0);
  }
};

TEST(HardwareDescription, SplitsTheFpgaWordAndStoresTheRecords) {
  CFakeUbr ubr;
  ubr.fpga = 0x02040801;
  ubr.Text(1000, "kernel 6.5");
  ubr.records[18] = {0x02, 0x03};
  ubr.records[8] = {'1', '2', '3', '4', '5', '6', '7'};
  ubr.Text(7, "7SJ85-COM");
  ubr.Text(6, "C12345");
  ubr.Text(5, "BF777");
  CComDOHdf hdf;
  EXPECT_TRUE(hdf.ReadUBR(ubr));
  EXPECT_EQ(hdf.GetFpgaMajor(), 2);
  EXPECT_EQ(hdf.GetFpgaMinor(), 2);
  EXPECT_EQ(hdf.GetFpgaRevision(), 2);
  EXPECT_EQ(hdf.GetFpgaBuild(), 1);
  EXPECT_STREQ(hdf.GetKernelVersion(), "kernel 6.5");
  EXPECT_EQ(hdf.GetBoardReleaseMajor(), 0x03);
  EXPECT_EQ(hdf.GetBoardReleaseMinor(), 0x02);
  std::uint16_t length = 0;
  EXPECT_STREQ(hdf.GetPcbType(&length), "7SJ85-COM");
  EXPECT_EQ(length, 9u);
  EXPECT_STREQ(hdf.GetCnum(), "C12345");
  EXPECT_STREQ(hdf.GetBfnum(), "BF777");
  EXPECT_TRUE(WaitConsole("[Base] Module FPGA version: V02.02.02.001", 1000));
  EXPECT_TRUE(WaitConsole("[Base] Module Type is 7SJ85-COM", 1000));
}

TEST(HardwareDescription, MissingAndMalformedRecords) {
  CFakeUbr ubr;
  ubr.hasFpga = false;
  ubr.records[7] = {'X', 'Y'};
  ubr.lengths[7] = 0;  // a pointer without a length
  ubr.records[6] = {'N', 'O', 'E', 'N', 'D'};  // no end mark: cut at the length
  ubr.nullPointers = {5};
  CComDOHdf hdf;
  EXPECT_FALSE(hdf.ReadUBR(ubr)) << "a record without a length is not stored";
  EXPECT_EQ(hdf.GetPcbType(), nullptr);
  EXPECT_EQ(hdf.GetKernelVersion(), nullptr);
  EXPECT_EQ(hdf.GetBoardRelease(), 0x0100) << "preset when the host has none";
  EXPECT_EQ(std::string(hdf.GetCnum()), "NOEND");
  EXPECT_EQ(hdf.GetBfnum(), nullptr);
  EXPECT_TRUE(WaitConsole("[Base] Kernel version: not available", 1000));
  EXPECT_TRUE(WaitConsole("Retrieving UBR rec ID 07 failed!", 1000));
  EXPECT_TRUE(WaitConsole("CComDOHdf::ReadUBR() GetComUBRdetail(UBR_HWID_BFNUM..) returns NULL!", 1000));

  CFakeUbr huge;
  huge.records[6] = {'A', 0};
  huge.lengths[6] = 0x10000;
  CComDOHdf other;
  EXPECT_FALSE(other.ReadUBR(huge)) << "a length beyond 16 bits is refused";
  EXPECT_EQ(other.GetCnum(), nullptr);
}

TEST(HardwareDescription, HostDefaultsGiveTheSimulatedBoard) {
  CComDOHdf hdf;
  EXPECT_TRUE(hdf.ReadUBR());
  EXPECT_STREQ(hdf.GetPcbType(), "SIM-PCB");
  EXPECT_EQ(hdf.GetFpgaMajor(), 1);
}

class PlausibilityTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t Set(std::initializer_list<std::uint32_t> states) {
    std::uint32_t m = 0;
    for (std::uint32_t s : states) m |= StateBit(s);
    return m;
  }
  void Reach(std::uint32_t mask) {
    for (std::uint32_t n = 1; n <= kStartupStateCount; ++n) m_Checks.SetStep(n, (mask & StateBit(n)) != 0);
  }
  static std::vector<std::uint8_t> CounterFile() {
    std::vector<std::uint8_t> bytes(8);
    Platform::FILE* f = Platform::fopen(CComPlausibChecksModule::kCounterFile, "rb");
    if (f == nullptr) return {};
    bytes.resize(Platform::fread(bytes.data(), 1, bytes.size(), f));
    Platform::fclose(f);
    return bytes;
  }
  CComPlausibChecksModule m_Checks;
};

TEST_F(PlausibilityTest, StatesOutsideOneTo28ChangeNothing) {
  EXPECT_FALSE(m_Checks.SetStep(0, true));
  EXPECT_FALSE(m_Checks.SetStep(29, true));
  EXPECT_EQ(m_Checks.GetReached(), 0u);
  EXPECT_TRUE(m_Checks.SetStep(28, true));
  EXPECT_EQ(m_Checks.GetReached(), 0x08000000u);
  EXPECT_TRUE(m_Checks.SetStep(28, false));
  EXPECT_EQ(m_Checks.GetReached(), 0u);
}

TEST_F(PlausibilityTest, HostStatesReachTheFirstLevelCheck) {
  EXPECT_FALSE(m_Checks.SetStepsFromHost(nullptr));
  ASSERT_TRUE(m_Checks.SetStepsFromHost()) << "the host's boot stages";
  EXPECT_EQ(m_Checks.GetReached(), Set({1, 2, 3, 4, 5}));
  std::uint8_t bytes[29] = {};
  bytes[0] = 1;  // unused byte
  bytes[9] = 1;
  bytes[28] = 2;  // only 1 counts
  EXPECT_TRUE(m_Checks.SetStepsFromHost(bytes));
  EXPECT_EQ(m_Checks.GetReached(), Set({1, 2, 3, 4, 5, 9}));
}

TEST_F(PlausibilityTest, FirstAndSecondLevelSets) {
  const std::uint32_t first = Set({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 19});
  const std::uint32_t second = Set({14, 15, 16, 17, 18, 20, 22});
  const struct {
    std::uint32_t reached;
    bool firstPasses;
    bool secondPasses;
  } cases[] = {
      {first, true, false},
      {first | StateBit(9), false, false},
      {first | second, false, true},
      {first | second | StateBit(PROTERROR), false, false},
      {first | second | StateBit(MODULERDY), false, false},
      {(first & ~StateBit(6)) | second, false, false},
  };
  CErrorCapture errors;
  for (const auto& c : cases) {
    Reach(c.reached);
    EXPECT_EQ(m_Checks.eval1stLChecks(), c.firstPasses) << std::hex << c.reached;
    EXPECT_EQ(m_Checks.eval2ndLChecks(), c.secondPasses) << std::hex << c.reached;
  }
  EXPECT_TRUE(WaitConsole("[Base] eval1stLChecks: Set-actual comparison(270079/270335) mismatch!", 1000));
  EXPECT_EQ(errors.Count("ErrID[5106]"), 5);
  EXPECT_EQ(errors.Count("ErrID[5107]"), 5);
}

TEST_F(PlausibilityTest, CounterFileHoldsTwoBytesAndDrivesTheRebootRule) {
  Platform::remove(CComPlausibChecksModule::kCounterFile);
  EXPECT_FALSE(m_Checks.LoadLastSuccessful());
  EXPECT_EQ(m_Checks.GetLastSuccessful(), 0u) << "the previous count stays";
  EXPECT_TRUE(WaitConsole("CComPlausibChecksModule:: Unable to open file /tffs0/ramdisk/plausib.cfg", 1000));

  ASSERT_TRUE(m_Checks.clearRebootCycles());
  EXPECT_EQ(CounterFile(), (std::vector<std::uint8_t>{0x02, 0x00}));
  EXPECT_FALSE(m_Checks.RebootAttemptCheck(true)) << "2 - 2 = 0 attempts";
  EXPECT_TRUE(WaitConsole("[Base] 00 attempt of reboot!", 1000));
  EXPECT_TRUE(WaitConsole("[Base] 2 attempt of startup the module!", 1000));

  Platform::FILE* f = Platform::fopen(CComPlausibChecksModule::kCounterFile, "wb");
  ASSERT_NE(f, nullptr);
  const std::uint8_t one[1] = {7};
  Platform::fwrite(one, 1, 1, f);
  Platform::fclose(f);
  EXPECT_FALSE(m_Checks.LoadLastSuccessful()) << "one byte is not a count";
  EXPECT_EQ(m_Checks.GetLastSuccessful(), 2u);
  ASSERT_TRUE(m_Checks.WriteLastSuccessful());
  EXPECT_EQ(CounterFile(), (std::vector<std::uint8_t>{0x02, 0x00}));
}

TEST_F(PlausibilityTest, FirstLevelVerdicts) {
  CErrorCapture errors;
  Reach(Set({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 19}));
  m_Checks.PrepareFirstLevelVerdict();
  EXPECT_TRUE(WaitConsole("Plausibility check: Cold start detected!", 1000));
  EXPECT_TRUE(m_Checks.FirstLevelVerdict(kModeProcess));
  EXPECT_TRUE(WaitConsole("[Base] 1st level com startup successful.", 1000));

  m_Checks.SetStep(SMNGRREADY, false);
  EXPECT_TRUE(m_Checks.FirstLevelVerdict(kModeFallback));
  EXPECT_TRUE(WaitConsole("[Base] No 1st level check has been carried out due to fallback mode!", 1000));
  EXPECT_FALSE(m_Checks.FirstLevelVerdict(kModeProcess));
  EXPECT_TRUE(WaitConsole("[Base] Hardware initialization failed!", 1000));
  EXPECT_TRUE(WaitConsole("[Base] SMNGRREADY           not set", 1000));
  EXPECT_TRUE(WaitConsole("MAXSTATES: 29", 1000));
  EXPECT_EQ(errors.Count("Plausibility check: Too many initialization errors during 1st level com startup!("), 1);
  EXPECT_EQ(errors.Count("ErrID[3524]"), 1);
  EXPECT_EQ(errors.Count("Response[1]"), 1) << "a reboot is asked for";
  EXPECT_EQ(m_Checks.GetReachedAtShow(), m_Checks.GetReached());
}

TEST_F(PlausibilityTest, SecondLevelVerdictWritesTheCounter) {
  Platform::remove(CComPlausibChecksModule::kCounterFile);
  Reach(Set({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 19, 14, 15, 16, 17, 18, 20, 22}));
  using EVerdict = CComPlausibChecksModule::EVerdict;
  EXPECT_EQ(m_Checks.SecondLevelVerdict(kModeProcess), EVerdict::kPassed);
  EXPECT_TRUE(WaitConsole("[Base] 2nd level com startup successful.", 1000));
  EXPECT_EQ(CounterFile(), (std::vector<std::uint8_t>{0x02, 0x00}));
  // A failed verdict asks for a reboot and does not count the cycle as a
  // successful one (else the reboot limit would never be reached).
  Platform::remove(CComPlausibChecksModule::kCounterFile);
  m_Checks.SetStep(PROTERROR, true);
  CErrorCapture errors;
  EXPECT_EQ(m_Checks.SecondLevelVerdict(kModeProcess), EVerdict::kRebootRequested);
  EXPECT_TRUE(WaitConsole("[Base] Parameterization failed!", 1000));
  EXPECT_EQ(errors.Count("ErrID[3526]"), 1);
  EXPECT_TRUE(CounterFile().empty()) << "the failed cycle was written as the last successful one";
  EXPECT_EQ(m_Checks.SecondLevelVerdict(kModeFallback), EVerdict::kNotChecked);
  EXPECT_TRUE(WaitConsole("[Base] No 2nd level check has been carried out, due to fallback mode!", 1000));
  EXPECT_EQ(CounterFile(), (std::vector<std::uint8_t>{0x02, 0x00}));
}

class CPlannedType : public IStartupEnvironment {
 public:
  explicit CPlannedType(const char* type) : m_Type(type) {}
  bool GetPlannedModuleType(char* text, std::size_t size) override {
    if (m_Type == nullptr) return false;
    std::snprintf(text, size, "%s", m_Type);
    return true;
  }

 private:
  const char* m_Type;
};

TEST_F(PlausibilityTest, PlannedModuleTypeAgainstThePluggedOne) {
  ASSERT_TRUE(CComDOHdf::GetInstance()->ReadUBR());
  const struct {
    const char* planned;
    bool equal;
  } cases[] = {{"SIM-PCB", true}, {"SIM-PCB2", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    CPlannedType environment(c.planned);
    SetStartupEnvironment(&environment);
    EXPECT_EQ(m_Checks.PlannedActual_HW(), c.equal) << (c.planned ? c.planned : "no entry");
    SetStartupEnvironment(nullptr);
  }

  CErrorCapture errors;
  CPlannedType mismatch("7SJ85");
  SetStartupEnvironment(&mismatch);
  EXPECT_FALSE(m_Checks.CheckPlannedModule("Port F"));
  SetStartupEnvironment(nullptr);
  EXPECT_EQ(errors.Count("Plausibility check failed: Module not parameterized at Port F!"), 1);
  EXPECT_TRUE(WaitConsole("[Base] Module not parameterized at Port F!", 1000));
  EXPECT_TRUE(WaitConsole("[Base] Force the module into fallback mode!", 1000));
  EXPECT_EQ(CStartupClient::GetDeviceMode(), static_cast<std::uint32_t>(kModeFallback));
  EXPECT_EQ(CStartupClient::GetModeParameter1(), 3u);
  EXPECT_EQ(CStartupClient::GetModeParameter2(), 3u);
  EXPECT_TRUE(m_Checks.IsStepSet(MODULEFB));
  EXPECT_TRUE(m_Checks.IsStepSet(FORCE_COM_FALLBACK));
}

TEST_F(PlausibilityTest, FallbackModeReportsAndNeverReturns) {
  std::thread([this] { m_Checks.EnterFallbackMode(); }).detach();
  EXPECT_TRUE(WaitConsole("[Base] The module has been rebooted for the 3rd time unsuccessfully!", 2000));
  EXPECT_TRUE(WaitConsole("[Base] Module in fallback mode!", 2000));
}

TEST(ModuleArguments, KeepsTheProgramNameAndAtMostTenArguments) {
  CModuleArguments arguments;
  char program[] = "daru";
  char* one[] = {program, nullptr};
  arguments.Store(1, one);
  EXPECT_FALSE(arguments.HasArguments());
  EXPECT_STREQ(arguments.GetProgramName(), "daru");
  EXPECT_EQ(arguments.GetArgument(0), nullptr);

  std::vector<std::string> texts = {"daru"};
  for (int i = 1; i <= 12; ++i) texts.push_back("arg" + std::to_string(i));
  texts[3] = "SP10.4.3_Fallback";
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  arguments.Store(static_cast<int>(argv.size()), argv.data());
  EXPECT_TRUE(arguments.HasArguments());
  EXPECT_EQ(arguments.GetCount(), 10);
  EXPECT_STREQ(arguments.GetArgument(0), "arg1");
  EXPECT_STREQ(arguments.GetArgument(9), "arg10");
  EXPECT_EQ(arguments.GetArgument(10), nullptr);
  EXPECT_EQ(arguments.GetArgument(-1), nullptr);
  EXPECT_STREQ(arguments.Find("SP10.4.3_Fallback"), "SP10.4.3_Fallback");
  EXPECT_EQ(arguments.Find("SP10.4.3"), nullptr) << "exact text only";
  EXPECT_STREQ(arguments.FindContaining("4.3_Fall"), "SP10.4.3_Fallback");
  EXPECT_EQ(arguments.Find("arg11"), nullptr) << "beyond ten";
}

}  // namespace

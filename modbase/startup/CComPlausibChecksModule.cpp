#include "CComPlausibChecksModule.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CComDOHdf.h"
#include "CStartupClient.h"
#include "CallError.h"
#include "IStartupEnvironment.h"
#include "MemMgmt.h"
#include "ModBaseName.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "StartLines.h"
#include "TracePoint.h"

namespace KOR_COM::ModBase {

namespace {

constexpr const char* kFirstLevel = "KOR_COM::ModBase::CModBase::Init";
constexpr const char* kSecondLevel = "KOR_COM::ModBase::CModBase::InitAfterDCFParsed";

void SleepTicks(int ticks) { Platform::taskDelay(ticks); }
}  // namespace

CComPlausibChecksModule* CComPlausibChecksModule::GetInstance() {
  static CComPlausibChecksModule* instance = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) CComPlausibChecksModule;
  return instance;
}

CComPlausibChecksModule::CComPlausibChecksModule() = default;

bool CComPlausibChecksModule::SetStep(std::uint32_t state, bool reached) {
  const std::uint32_t bit = StateBit(state);
  if (bit == 0) return false;
  if (reached) m_Reached.fetch_or(bit);
  else m_Reached.fetch_and(~bit);
  return true;
}

bool CComPlausibChecksModule::IsStepSet(std::uint32_t state) const { return (m_Reached.load() & StateBit(state)) != 0; }

bool CComPlausibChecksModule::SetStepsFromHost(const std::uint8_t* bytes) {
  if (bytes == nullptr) return false;
  bool any = false;
  for (std::uint32_t n = 1; n <= kStartupStateCount; ++n) {
    if (bytes[n] == 1) any = SetStep(n, true) || any;
  }
  return any;
}

bool CComPlausibChecksModule::SetStepsFromHost() {
  const std::uint8_t* bytes = nullptr;
  if (ModuleEntry::HostGetStartupStates(&bytes) != 0) return false;
  return SetStepsFromHost(bytes);
}

namespace {
// A check: the actual set equals the expected one, or the mismatch is traced and reported.
bool CompareSets(const char* check, int errorId, std::uint32_t expected, std::uint32_t actual) {
  if (actual == expected) return true;
  TracePrintf("[%s] %s: Set-actual comparison(%i/%i) mismatch!", kModuleName, check, static_cast<int>(expected),
              static_cast<int>(actual));
  CallError(errorId, 0, 100, "[%s] %s: Set-actual comparison(%i/%i) mismatch!", kModuleName, check,
            static_cast<int>(expected), static_cast<int>(actual));
  return false;
}
}  // namespace

bool CComPlausibChecksModule::eval1stLChecks() {
  return CompareSets("eval1stLChecks", 5106, kExpectedFirstLevel, m_Reached.load());
}

// The first-level states toggled off (exclusive or) leave the second level's.
bool CComPlausibChecksModule::eval2ndLChecks() {
  return CompareSets("eval2ndLChecks", 5107, kExpectedSecondLevel, m_Reached.load() ^ kExpectedFirstLevel);
}

bool CComPlausibChecksModule::PlannedActual_HW() {
  char planned[128] = {};
  const bool havePlanned = StartupEnvironment().GetPlannedModuleType(planned, sizeof planned);
  planned[sizeof planned - 1] = '\0';
  const char* plugged = CComDOHdf::GetInstance()->GetPcbType();
  if (havePlanned && plugged != nullptr) {
    TracePrintf("Plausibility check: Compare PCBType DCF[%s] and PCBType UBR[%s]", planned, plugged);
    if (std::strcmp(planned, plugged) == 0) return true;
  }
  TracePrintf("Plausibility check: PlannedActual_HW() No COmObj entry found matching \"Base,0,ModuleType\"!");
  return false;
}

bool CComPlausibChecksModule::SendStates() {
  if (!IsStepSet(STRTUPCLIENT)) return false;
  CStartupClient* client = CStartupClient::GetInstance();
  if (client == nullptr) return false;
  for (std::uint32_t n = 1; n <= kStartupStateCount; ++n) client->SetOwnState(n, IsStepSet(n));
  return true;
}

void CComPlausibChecksModule::ShowStates() {
  m_ReachedAtShow = m_Reached.load();
  TracePrintf("\n\n");
  TracePrintf("Initzialized|Component State");
  TracePrintf("----------------------------------------------");
  for (std::uint32_t n = 1; n <= kStartupStateCount; ++n) {
    TracePrintf("[%s] %-20s %s", kModuleName, StartupStateName(n),
                (m_ReachedAtShow & StateBit(n)) != 0 ? "set" : "not set");
  }
  TracePrintf("----------------------------------------------");
  TracePrintf("MAXSTATES: %02i", static_cast<int>(kMaxStates));
  TracePrintf("[%s] Reboot cycles since last cold start:%02i.", kModuleName, m_RebootCycles);
  TracePrintf("[%s] Reboot cycles since last successful startup :%02i", kModuleName, m_LastSuccessful);
}

void CComPlausibChecksModule::ForceFallback() {
  StartLine("[%s] Force the module into fallback mode!", kModuleName);
  CStartupClient::SetStartupStateRecord(kModeFallback, 3, 3);
  SetStep(MODULEFB, true);
  SetStep(FORCE_COM_FALLBACK, true);
  SendStates();
}

bool CComPlausibChecksModule::RebootAttemptCheck(bool printStartAttempt) {
  const int cycles = m_RebootCycles;
  LoadLastSuccessful();
  const int attempts = cycles - static_cast<int>(m_LastSuccessful);
  TracePrintf("[%s] %02i attempt of reboot!", kModuleName, attempts);
  if (attempts >= kMaxRebootAttempts) {
    TracePrintf("[%s] Reached max attempts of reboots! [%i]", kModuleName, attempts);
    return true;
  }
  if (printStartAttempt) TracePrintf("[%s] %i attempt of startup the module!", kModuleName, cycles);
  return false;
}

void CComPlausibChecksModule::EnterFallbackMode() {
  StartLine("[%s] The module has been rebooted for the 3rd time unsuccessfully!", kModuleName);
  StartLine("[%s] Module in fallback mode!", kModuleName);
  CallError(3536, 0, 100, "[%s] Module in fallback mode!", kModuleName);
  for (;;) SleepTicks(30);
}

bool CComPlausibChecksModule::isWarmStartup() {
  TracePrintf("CComPlausibChecksModule::isWarmStartup always detects cold start. !!PCSIMULATION!!");
  return false;
}

bool CComPlausibChecksModule::WriteCounter(std::uint16_t value, int openError, int writeError) {
  Platform::FILE* f = Platform::fopen(kCounterFile, "wb");
  if (f == nullptr) {
    TracePrintf("CComPlausibChecksModule:: Can not open file %s!", kCounterFile);
    CallError(openError, 0, 100, "Can not open file %s", kCounterFile);
    return false;
  }
  const bool written = Platform::fwrite(&value, sizeof value, 1, f) == 1;
  Platform::fclose(f);
  if (!written) {
    TracePrintf("CComPlausibChecksModule:: Can not write to file %s!", kCounterFile);
    CallError(writeError, 0, 100, "Can not write to file %s", kCounterFile);
  }
  return written;
}

bool CComPlausibChecksModule::clearRebootCycles() {
  m_LastSuccessful = m_RebootCycles;
  if (!WriteCounter(m_LastSuccessful, 3803, 3804)) return false;
  TracePrintf("clearRebootCycles() [%i]", m_LastSuccessful);
  return true;
}

bool CComPlausibChecksModule::WriteLastSuccessful() {
  m_LastSuccessful = m_RebootCycles;
  if (!WriteCounter(m_LastSuccessful, 3799, 3800)) return false;
  TracePrintf("Write last successful startup cycle. [%i]", m_LastSuccessful);
  return true;
}

bool CComPlausibChecksModule::LoadLastSuccessful() {
  Platform::FILE* f = Platform::fopen(kCounterFile, "rb");
  if (f == nullptr) {
    TracePrintf("CComPlausibChecksModule:: Unable to open file %s", kCounterFile);
    CallError(3801, 0, 100, "Can not open file %s", kCounterFile);
    return false;
  }
  std::uint16_t value = 0;
  const bool read = Platform::fread(&value, sizeof value, 1, f) == 1;
  Platform::fclose(f);
  if (!read) {
    TracePrintf("CComPlausibChecksModule:: Unable to read file %s", kCounterFile);
    CallError(3802, 0, 100, "Can not read from file %s", kCounterFile);
    return false;
  }
  m_LastSuccessful = value;
  TracePrintf("Load last successful startup cycle. [%i]", m_LastSuccessful);
  return true;
}

void CComPlausibChecksModule::PrepareFirstLevelVerdict() {
  SendStates();
  if (isWarmStartup()) {
    TracePrintf("Plausibility check: Warm start (reboot) detected!");
  } else {
    clearRebootCycles();
    TracePrintf("Plausibility check: Cold start detected!");
  }
  LoadLastSuccessful();
}

bool CComPlausibChecksModule::FirstLevelVerdict(std::uint32_t deviceMode) {
  if (deviceMode == kModeFallback) {
    TracePrintf("[%s] No 1st level check has been carried out due to fallback mode!", kModuleName);
    return true;
  }
  if (eval1stLChecks()) {
    TracePrintf("[%s] 1st level com startup successful.", kModuleName);
    DARU_TRACE_TEXT(420, kFirstLevel, "succeeded");
    return true;
  }
  if (RebootAttemptCheck(false)) {
    DARU_TRACE_TEXT(422, kFirstLevel, "due to >3 times reboot");
    StartupEnvironment().SendEndOfComponents();
    SetStep(MODULEFB, true);
    SendStates();
    EnterFallbackMode();
  }
  StartLine("[%s] Hardware initialization failed!", kModuleName);
  DARU_TRACE_TEXT(420, kFirstLevel, "failed!");
  ShowStates();
  StartupEnvironment().SaveConsole();
  SleepTicks(20);
  CallError(3524, 1, 100, "Plausibility check: Too many initialization errors during 1st level com startup!(");
  return false;
}

CComPlausibChecksModule::EVerdict CComPlausibChecksModule::SecondLevelVerdict(std::uint32_t deviceMode) {
  EVerdict verdict = EVerdict::kNotChecked;
  if (deviceMode == kModeFallback) {
    TracePrintf("[%s] No 2nd level check has been carried out, due to fallback mode!", kModuleName);
  } else if (eval2ndLChecks()) {
    verdict = EVerdict::kPassed;
    TracePrintf("[%s] 2nd level com startup successful.", kModuleName);
    DARU_TRACE_TEXT(421, kSecondLevel, "succeeded");
  } else if (RebootAttemptCheck(true)) {
    DARU_TRACE_TEXT(423, kSecondLevel, "due to >3 times reboot");
    StartupEnvironment().SendEndOfComponents();
    SetStep(MODULEFB, true);
    SendStates();
    EnterFallbackMode();
  } else {
    StartLine("[%s] Parameterization failed!", kModuleName);
    DARU_TRACE_TEXT(421, kSecondLevel, "failed!");
    ShowStates();
    StartupEnvironment().SaveConsole();
    SleepTicks(20);
    CallError(3526, 1, 100, "[%s] Parameterization failed!", kModuleName);
    // The reboot ends this cycle: it is not a successful one, so that the
    // reboot limit counts it.
    return EVerdict::kRebootRequested;
  }
  WriteLastSuccessful();
  return verdict;
}

bool CComPlausibChecksModule::CheckPlannedModule(const char* portName) {
  const char* port = portName != nullptr ? portName : "";
  if (PlannedActual_HW()) {
    TracePrintf("Plausibility check: Parameterized module equals plugged in module at %s", port);
    return true;
  }
  StartLine("[%s] Module not parameterized at %s!", kModuleName, port);
  CallError(3523, 0, 100, "Plausibility check failed: Module not parameterized at %s!", port);
  ForceFallback();
  return false;
}

}  // namespace KOR_COM::ModBase

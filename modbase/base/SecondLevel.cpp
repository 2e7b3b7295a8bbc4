// The second level of the communication start, after the main board parsed
// its configuration.
#include <cstdio>

#include "CComDOHdf.h"
#include "CComObjParser.h"
#include "CComPlausibChecksModule.h"
#include "CDTT_Startup.h"
#include "CIpConfig.h"
#include "CIpConfigUtils.h"
#include "CMapDef.h"
#include "CModBase.h"
#include "CStartupClient.h"
#include "CallError.h"
#include "Clink_SCSM.h"
#include "ModBaseName.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "StartLines.h"
#include "StartupStates.h"
#include "SystemTime.h"
#include "TracePoint.h"

namespace KOR_COM::ModBase {

namespace {
constexpr const char* kSecondLevel = "KOR_COM::ModBase::CModBase::InitAfterDCFParsed";

void TraceStep(int traceId, const char* text) { DARU_TRACE_TEXT(traceId, kSecondLevel, text); }
void Spy(std::uint16_t mark) { ModuleEntry::TaskSpyTracePoint(mark); }

const char* DeviceModeText(std::uint32_t mode) {
  static const char* const kTexts[] = {"unknown mode",       "boot mode",  "fallback mode", "process mode",
                                       "commissioning mode", "simulation", "HwTest mode"};
  return mode < sizeof kTexts / sizeof kTexts[0] ? kTexts[mode] : "";
}
}  // namespace

const SConfigFiles& CModBase::ConfigFilesOf(int location) {
  static const SConfigFiles kFiles[] = {
      {"/main/ram/cfg/CCF_ParDB_F.bin", "/main/ram/cfg/ComObj_F.cfg", "/tffs0/com/ComObj.bak", "Port F", 1},
      {"/main/ram/cfg/CCF_ParDB_E.bin", "/main/ram/cfg/ComObj_E.cfg", "/tffs0/com/ComObj.bak", "Port E", 2},
      {"/main/ram/cfg/CCF_ParDB_P.bin", "/main/ram/cfg/ComObj_P.cfg", "/tffs0/com/ComObj.bak", "Port P", 3},
      {"/main/ram/cfg/CCF_ParDB_N.bin", "/main/ram/cfg/ComObj_N.cfg", "/tffs0/com/ComObj.bak", "Port N", 4},
      {"", "/dynfs/ram/cfg/ComObj_J.cfg", "/dynfs/hd2/cfg/ComObj.bak", "Port J", 0},
  };
  static const SConfigFiles kNone = {"", "", "", "", 0};
  if (location < 0 || location >= static_cast<int>(sizeof kFiles / sizeof kFiles[0])) {
    CallError(3480, 0, 100, "Can't determine the ComModules location");
    return kNone;
  }
  return kFiles[location];
}

int CModBase::InitAfterDCFParsed() {
  int result = 0;
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  const std::uint32_t mode = CStartupClient::GetDeviceMode();
  const bool reduced = mode == kModeUnknown || mode == kModeFallback;

  // 1, 2. Begin; the standby supervision of this system has nothing to start.
  StartLine("[%s] DCF has been parsed. Begin of 2nd level startup.", kModuleName);
  checks.SetStep(DCFPARSED, true);
  StartLine("TSyncStbSupervisionCtrl(StbSupervisionCtrl_Start): %d", 0);

  // 3. The ComLink to the main board; without it nothing below can work.
  Spy(0x800a);
  if (KOR_COM::SCSM::Clink_SCSM::GetInstance().Start() != 0) {
    checks.SetStep(COMLINKSCSMREADY, false);
    StartLine("--> Initialization Comlink SCSM failed");
    TraceStep(412, "failed!");
    Spy(0x8000);
    return -1;
  }
  checks.SetStep(COMLINKSCSMREADY, true);
  StartLine("--> Initialization Comlink SCSM succeeded");
  TraceStep(412, "succeeded");
  Spy(0x8000);

  // 4. The configuration files of this location.
  const SConfigFiles& files = ConfigFilesOf(KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation());
  m_LnLocationCode = files.lnLocationCode;

  // 5. Protocol mapping.
  if (!reduced) {
    Spy(0x800e);
    const std::uint32_t begun = SystemTime::GetZdatRz();
    StartLine("Initializing Protocol-Mapping...");
    const int channels = m_MapDef.ReadParDB(files.parDb);
    if (channels > 0) {
      StartLine("Initialization of Protocol-Mapping succeeded: %i Channels found.", channels);
      checks.SetStep(MAPPINGEVALUATED, true);
      TraceStep(417, "succeeded");
    } else if (channels == 0) {
      StartLine("Initialization of Protocol-Mapping skipped, no CCF found.");
      checks.SetStep(MAPPINGEVALUATED, true);
      TraceStep(417, "succeeded");
    } else {
      StartLine("Initialization of Protocol-Mapping failed.");
      TraceStep(417, "failed!");
      checks.SetStep(MAPPINGEVALUATED, false);
      result = -1;
    }
    Spy(0x8000);
    StartLine("CCF Parsing time: %u second(s)", (SystemTime::GetZdatRz() - begun) / 1000u);
  }

  // 6. Data type tree database.
  StartLine("Initializing DTT");
  Spy(0x8004);
  if (reduced) {
    StartLine("--> Initializing DTT failed (fallback or unknown mode)");
    TraceStep(413, "failed");
    checks.SetStep(DDTREADY, false);
    Spy(0x8000);
  } else if (FirmwareBase::CDTT_Startup::GetInstance()->ReadFileDB() != 0) {
    StartLine("--> Initializing DTT failed (errno 0x%x)", static_cast<unsigned>(Platform::errnoGet()));
    TraceStep(413, "failed");
    checks.SetStep(DDTREADY, false);
    Spy(0x8000);
    CallError(1543, 0, 100, "Problems during DTT initialization. DTTs are not available!");
    result = -1;
  } else {
    Spy(0x8000);
    TraceStep(413, "succeeded");
    StartLine("--> Initializing DTT succeeded");
    checks.SetStep(DDTREADY, true);
  }

  // 7. ComObj settings, then the IP backup.
  if (!reduced) {
    Spy(0x800b);
    const int entries = m_ComObjParser.ReadFile(files.comObj);
    if (entries > 0) {
      checks.SetStep(COMOBJEVALUATED, true);
      TraceStep(414, "succeeded");
      StartLine("Initialization of ComObj-file succeeded: %i Entries found.", entries);
    } else {
      StartLine("Initialization of ComObj-file failed. (errno 0x%x)", static_cast<unsigned>(Platform::errnoGet()));
      TraceStep(414, "failed!");
      checks.SetStep(COMOBJEVALUATED, false);
      result = -1;
    }
    Spy(0x8000);
    HandleIpBackupFile(m_ComObjParser, files.ipBackup, kModuleName);
  }

  // 8. The parameterised module against the plugged-in one (a mismatch
  // forces the fallback; the start goes on).
  checks.CheckPlannedModule(files.portName);

  // 9. External interfaces.
  Spy(0x800c);
  StartLine("Configure external interfaces on module");
  if (KOR_COM::CIpConfig::GetInstance()->StartProxy() != 0) {
    checks.SetStep(EXTINTERFCONFIGURED, false);
    TraceStep(415, "failed!");
    StartLine("Configure external interfaces on module failed");
    result = -1;
  } else {
    checks.SetStep(EXTINTERFCONFIGURED, true);
    TraceStep(415, "succeeded");
    StartLine("Configure external interfaces on module succeeded");
  }
  Spy(0x8000);

  // 13. The module's type; the diagnosis tree can be built.
  if (!reduced) {
    if (const char* pcb = CComDOHdf::GetInstance()->GetPcbType()) StartLine("[%s] Type of module is %s", kModuleName, pcb);
    checks.SetStep(DIAGTREEESTABL, true);
  }

  // 16. Test switches of the start arguments.
  CheckTestArguments();

  // 17. The IP configurator goes on with its diagnosis.
  KOR_COM::CIpConfig::GetInstance()->Release();

  // 19, 20. Verdict; the cycle is recorded after every verdict that returns.
  const bool passed = checks.SecondLevelVerdict(mode);
  Spy(0x8010);
  SetModuleHealth(passed ? 1 : 3);
  StartLine(passed ? "Initialization ComBase 2nd level:=OK" : "Initialization ComBase 2nd level:=ALARM");
  if (!passed) result = -1;

  // 22. The end of the start.
  Spy(0x8000);
  checks.ShowStates();
  TracePrintf("\n\n\n");
  StartLine("[%s] Module startup (%s) finished successfully.", kModuleName, DeviceModeText(mode));

  // 23. The start-up trace copy ends here.
  General::g_ConsoleSaveSwitch = 0;
  const int console = General::GetConsoleFile();
  if (console >= 0) {
    General::SetConsoleFile(-1);
    Platform::close(console);
    StartLine("[%s] File console.txt has been closed.", kModuleName);
  }
  return result;
}

}  // namespace KOR_COM::ModBase

// RunComStartUp and the start-up driver of the module side.
#include <cstdio>

#include "CComDOHdf.h"
#include "CComPlausibChecksModule.h"
#include "CIpConfig.h"
#include "CIpConfigUtils.h"
#include "CKor5Groups.h"
#include "CModBase.h"
#include "ServiceSystem.h"
#include "CModuleArguments.h"
#include "CStartupClient.h"
#include "CTimerTickTask.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "ModBaseEnvironment.h"
#include "ModBaseName.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "StartHooks.h"
#include "StartupStates.h"
#include "TracePoint.h"

namespace KOR_COM::ModBase {

namespace {
constexpr const char* kRunComStartUp = "RunComStartUp";
CStartup* g_Startup = nullptr;

// A start step's result: its state in the plausibility checks and its trace point.
void StepResult(CComPlausibChecksModule& checks, std::uint32_t state, bool reached, int traceId) {
  checks.SetStep(state, reached);
  DARU_TRACE_TEXT(traceId, kRunComStartUp, reached ? "succeeded" : "failed!");
}

// The start-up trace copy: "/tffs0/ramdisk/console.txt" for appending.
void OpenConsoleCopy() {
  if (General::GetConsoleFile() < 0) {
    const int fd = Platform::open("/tffs0/ramdisk/console.txt",
                                  Platform::O_WRONLY | Platform::O_CREAT | Platform::O_APPEND, 0644);
    if (fd < 0) {
      TracePrintf("Can not open file console.txt for trace output!");
      return;
    }
    General::SetConsoleFile(fd);
  }
  General::g_ConsoleSaveSwitch = 1;
}
}  // namespace

int CStartup::Run() {
  if (m_Side == 1) {
    TracePrintf("Communication startup is running at module");
    StartComBase();
    return 0;
  }
  if (m_Side == 0) {
    TracePrintf("Communication startup is running at main board");
    StartComBase();
    return 0;
  }
  return -1;
}

void CStartup::StartComBase() {
  TracePrintf("Initialization ComBase");
  CModBase* base = CModBase::GetInstance();
  const int result = base != nullptr ? base->Init() : -1;
  CModBase::SetModuleHealth(result == 0 ? 1 : 3);
  TracePrintf(result == 0 ? "Initialization ComBase 1st level:=OK" : "Initialization ComBase 1st level:=ALARM");
  if (base != nullptr && base->IsFirstLevelRebootRequested()) {
    // The verdict has saved the copy into console.save. A device reboots
    // now; a module that goes on running (the simulation host keeps it)
    // must neither start its second level nor append every later trace
    // line of the process to the file.
    TracePrintf("[%s] 1st level com startup ends with the reboot request; the module is not ready.", kModuleName);
    CModBase::EndConsoleCopy();
    return;
  }
  if (m_Side == 1 || CStartupClient::GetDeviceMode() == kModeUnknown) OnDcfParsed();
}

int CStartup::OnDcfParsed() {
  const std::uint32_t mode = CStartupClient::GetDeviceMode();
  if (mode != kModeFallback && mode != kModeUnknown) CStartupClient::WaitDcfParsed();
  CModBase* base = CModBase::GetInstance();
  return base != nullptr && base->InitAfterDCFParsed() == 0 ? 0 : -1;
}

}  // namespace KOR_COM::ModBase

int RunComStartUp(int argc, char** argv, char**) {
  using namespace KOR_COM::ModBase;
  using ModuleEntry::HostConsolePrintf;
  InstallModBaseEnvironment();
  OpenConsoleCopy();

  CComPlausibChecksModule* checks = CComPlausibChecksModule::GetInstance();
  if (checks == nullptr) {
    TracePrintf("--> Initializing plausibility checks failed");
    return -1;
  }
  TracePrintf("--> Initializing plausibility checks succeeded");
  checks->SetStepsFromHost();

  TracePrintf("Initializing 1ms Timer");
  const bool ticking = RCTimerControl::CTimerTickTask::GetInstance()->StartTick() == 0;
  TracePrintf(ticking ? "--> Initializing 1ms Timer succeeded" : "--> Initializing 1ms Timer failed");
  StepResult(*checks, ONE_MS_TIMERREADY, ticking, 404);

  TracePrintf("Reading UBR");
  CModuleArguments::GetInstance()->Store(argc, argv);
  const bool ubr = CComDOHdf::GetInstance()->ReadUBR();
  TracePrintf(ubr ? "--> Reading UBR succeeded" : "--> Reading UBR failed!");
  StepResult(*checks, UBRREADY, ubr, 405);

  ModuleEntry::TaskSpyTracePoint(0x8005);
  TracePrintf("Initializing IpCfg");
  const bool ipConfig = KOR_COM::CIpConfig::GetInstance()->Initialize() == 0;
  TracePrintf(ipConfig ? "--> Initializing IpCfg succeeded" : "--> Initializing IpCfg failed");
  StepResult(*checks, IPCONFIGREADY, ipConfig, 406);
  // From here on the trace output file and the ComMessages channel take the
  // location the IP configuration published; the provider never waits.
  ServiceSystem::SetModuleLocationProvider([]() -> std::int32_t {
    const int location = KOR_COM::CIpConfigUtils::GetInstance()->GetPublishedLocation();
    return location >= 0 ? location : 0;
  });
  SNMP::CKor5Goose::SetLaunchQuery(&CModBase::IsApplicationLaunched);
  ModuleEntry::TaskSpyTracePoint(0x8000);

  HostConsolePrintf(0, 0, 1, 0, "RTP running on ComModule\n");

  ModuleEntry::TaskSpyTracePoint(0x8006);
  if (CStartupClient* client = CStartupClient::GetInstance()) {
    const bool initialized = client->Init() == 0;
    HostConsolePrintf(0, 0, 1, 0, initialized ? "Startup client initialized and running\n"
                                              : "Error while trying to initialize startup client\n");
    checks->SetStep(STRTUPCLIENT, true);
    DARU_TRACE_TEXT(408, kRunComStartUp, initialized ? "succeeded" : "failed!");
  }
  ModuleEntry::TaskSpyTracePoint(0x8000);

  g_Startup = new (MemConsumer::COM_BASE, MemPool::Common_C) CStartup(1);
  if (g_Startup == nullptr) {
    // Without the driver nothing of the communication side starts: the
    // caller learns that the start failed.
    CallError(5149, 0, 100, "RunComStartUp::Can not create CStartup object at module side!");
    return -1;
  }
  return g_Startup->Run();
}

#include "CModBase.h"
#include "CModBaseDiag.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "CComDispatcher.h"
#include "CComLNConfig.h"
#include "CComPlausibChecksModule.h"
#include "CErrorSupervisorComLink.h"
#include "CHttpProxy.h"
#include "CHttpProxyHandler.h"
#include "CIEC61850ServiceDispatcher.h"
#include "CIpConfigUtils.h"
#include "CSessionManager.h"
#include "CSessionManagerHandler.h"
#include "CStartupClient.h"
#include "CStringIdHandler.h"
#include "CSystemTimeTask.h"
#include "CTraceTunnelHandler.h"
#include "CModuleArguments.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "ModBaseIds.h"
#include "ModBaseName.h"
#include "ModuleEntry.h"
#include "Socket.h"
#include "StartHooks.h"
#include "StartupStates.h"
#include "TracePoint.h"
#include "Stdio.h"

namespace KOR_COM::ModBase {

namespace {
constexpr const char* kInit = "KOR_COM::ModBase::CModBase::Init";
constexpr int kLocationPortJ = 4;
constexpr std::uint8_t kHttpProxyHandlerType = 1;

std::atomic<int> g_ModuleHealth{0};

bool IsReducedMode(std::uint32_t mode) { return mode == kModeFallback || mode == kModeUnknown || mode == kModeHwTest; }

void TraceStep(int traceId, bool succeeded) { DARU_TRACE_TEXT(traceId, kInit, succeeded ? "succeeded" : "failed!"); }

// The channel's ends before its first start: the main board's address, the
// address to bind and the module's location in every header.
void PrepareChannel(ComMessages::CComDispatcher& dispatcher) {
  char address[64] = {};
  if (Platform::HostMainboardAddress(address, sizeof address) && address[0] != '\0') dispatcher.SetPeer(address);
  if (Platform::HostModuleAddress(address, sizeof address) && address[0] != '\0') dispatcher.SetLocalAddress(address);
  dispatcher.SetLocation(static_cast<std::uint32_t>(KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation()));
}
}  // namespace

CModBase* CModBase::GetInstance() {
  static CModBase* instance = [] {
    CModBase* base = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) CModBase;
    if (base == nullptr) {
      TracePrintf("ComBase can't be instantiated. No memory!");
      CallError(2643, 0, 100, "ComBase can't be instantiated. No memory!");
      return base;
    }
    // The module diagnosis comes with the module base, its task at once.
    if (!CModBaseDiag::GetInstance().StartTask()) TracePrintf("Can't initialize task \"tComDiag\" for CModBaseDiag!");
    return base;
  }();
  return instance;
}

ServiceSystem::CWatchAgent* CModBase::GetProtocolDiagNode(const char* name, int instance) {
  if (name == nullptr) return nullptr;
  return CModBaseDiag::GetInstance().GetRootMngr().Find(IdOf(name), instance);
}

bool CModBase::GetPortMedium(std::uint16_t& medium) { return CModBaseDiag::GetInstance().GetPortMedium(medium); }

void CModBase::SetModuleHealth(int health) { g_ModuleHealth.store(health); }
int CModBase::GetModuleHealth() { return g_ModuleHealth.load(); }

bool CModBase::IsServerRunning(bool set) { return CStartupClient::IsServerRunning(set); }

// The handler types 1 to 4 in this order: HTTP proxy, trace tunnel, session
// manager, string ids. The service system may have started the trace tunnel
// already, with type 1 kept for the HTTP proxy.
void CModBase::RegisterComMessagesHandlers() {
  ComMessages::CComDispatcher& dispatcher = ComMessages::CComDispatcher::GetInstance();
  if (!dispatcher.IsInitialized()) PrepareChannel(dispatcher);
  ComMessages::CHttpProxyHandler& proxy = ComMessages::CHttpProxyHandler::GetInstance();
  ComMessages::CTraceTunnelHandler& tunnel = ComMessages::CTraceTunnelHandler::GetInstance();
  bool registered = true;
  if (tunnel.GetHandlerType() != 0)
    registered = dispatcher.RegisterReservedHandler(proxy, kHttpProxyHandlerType);
  else
    registered = dispatcher.RegisterHandler(proxy) && dispatcher.RegisterHandler(tunnel);
  registered = dispatcher.RegisterHandler(SessionManager::CSessionManagerHandler::GetInstance()) && registered;
  registered = dispatcher.RegisterHandler(SessionManager::CStringIdHandler::GetInstance()) && registered;
  if (!registered) CallError(0, 0, 100, "ComMessages handlers could not all be registered");
}

void CModBase::StartDateTimeManager(int location, int (*startTask)()) {
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  // The date-time manager's state is set in every case: a module without
  // its own clock task still runs on the main board's time stamps.
  checks.SetStep(DTMNGRREADY, true);
  if (location == kLocationPortJ) return;
  if (startTask != nullptr && startTask() == 0) {
    TraceStep(416, true);
    TracePrintf("DateTimeManager initiated successfully AT EARLY STAGE!");
    return;
  }
  TraceStep(416, false);
  TracePrintf("--> DateTimeManager could not be started");
}

int CModBase::Init() {
  int result = 0;
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  const std::uint32_t mode = CStartupClient::GetDeviceMode();

  // 1. Reduced modes tell the main board at once.
  if (IsReducedMode(mode)) {
    checks.SetStep(MODULEFB, true);
    checks.SendStates();
  }

  // 2. Session manager of the module.
  ModuleEntry::TaskSpyTracePoint(0x8007);
  TracePrintf("Initialization SessionManager - Commodule");
  auto* sessions = new (MemConsumer::COM_WSB, MemPool::Common_C)
      CSessionManagerCom(SessionManager::CSessionManagerHandler::GetInstance());
  const bool sessionsReady = sessions != nullptr && sessions->Initialize() == 0;
  if (sessionsReady) SetModBaseSessionManager(sessions);
  TracePrintf(sessionsReady ? "--> Initialization SessionManager succeeded" : "--> Initialization SessionManager failed");
  checks.SetStep(SMNGRREADY, sessionsReady);
  TraceStep(409, sessionsReady);
  if (!sessionsReady) result = -1;
  ModuleEntry::TaskSpyTracePoint(0x8000);

  // 3. Service dispatcher: initialise, then start.
  ModuleEntry::TaskSpyTracePoint(0x8008);
  TracePrintf("Initialization IEC61850ServiceDispatcher");
  KOR_COM::CIEC61850ServiceDispatcher& dispatcher = KOR_COM::CIEC61850ServiceDispatcher::GetInstance();
  if (dispatcher.Init() != 0) {
    checks.SetStep(DISPATCHERREADY, false);
    checks.SetStep(DISPATCHERSTARTED, false);
    TracePrintf("--> Initialization IEC61850ServiceDispatcher failed");
    TraceStep(410, false);
    result = -1;
  } else {
    checks.SetStep(DISPATCHERREADY, true);
    TracePrintf("--> Initialization IEC61850ServiceDispatcher succeeded");
    TracePrintf("Startup IEC61850ServiceDispatcher");
    const bool started = dispatcher.Startup() == 0;
    TracePrintf(started ? "--> Startup IEC61850ServiceDispatcher succeeded" : "--> Startup IEC61850ServiceDispatcher failed");
    checks.SetStep(DISPATCHERSTARTED, started);
    TraceStep(410, started);
    if (!started) result = -1;
  }
  ModuleEntry::TaskSpyTracePoint(0x8000);

  // 4. The ComMessages handlers, types 1 to 4.
  RegisterComMessagesHandlers();

  // 5. The ComMessages channel to the main board.
  TracePrintf("Initialization ComTunnel");
  ComMessages::CComDispatcher& channel = ComMessages::CComDispatcher::GetInstance();
  if (channel.Initialize(true)) {
    TracePrintf("Initialization ComTunnel successully done");
  } else {
    TracePrintf("--> ComMessages::CComDispatcher::Initialize() failed");
    result = -1;
  }

  // 6. System time ("tSysTime"); the main board's own module at port J has none.
  StartDateTimeManager(KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation(), &StartSystemTimeTask);

  // 7. HTTP proxy: waits until its task has tried to listen.
  TracePrintf("Initialization HTTP Proxy");
  if (!ComMessages::CHttpProxy::GetInstance().Initialize(channel, true)) {
    TracePrintf("--> CHttpProxy::Initialize() failed");
    result = -1;
  }

  // 8. Trace tunnel.
  TracePrintf("Initialization TraceTunnel");
  if (!ComMessages::CTraceTunnelHandler::GetInstance().Initialize(channel)) {
    TracePrintf("--> ComMessages::CTraceTunnelHandler::Initialize() failed");
    result = -1;
  }

  // 9. Request originators of the session-manager handler.
  TracePrintf("Initialization SessionManagerHandler Test");
  SessionManager::CSessionManagerHandler& sessionHandler = SessionManager::CSessionManagerHandler::GetInstance();
  if (!sessionHandler.AllocReqOriginators(channel) || !sessionHandler.Initialize(channel)) {
    TracePrintf("--> SessionManager::CSessionManagerHandler::GetInstance() failed");
    result = -1;
  }

  // 10. String ids, synchronised with the main board's master.
  if (!SessionManager::InitializeStringIdSynchronisation()) result = -1;

  // 11. The supervisor of the ComLink's errors.
  ::ModBase::CErrorSupervisorComLink::GetInstance().Check();

  // 12. Reduced modes read no ComObj file: the IP settings come from the backup.
  if (IsReducedMode(mode)) {
    TracePrintf("Handle IP Backup");
    HandleIpBackup();
  }

  // 13. States to the main board, warm or cold start, last successful cycle.
  checks.PrepareFirstLevelVerdict();
  CComLNConfig::GetInstance().LNConfig();

  // 14. Verdict. A failure has asked for a reboot (or, at the reboot limit,
  // does not return): the start ends with the first level.
  m_FirstLevelRebootRequested = !checks.FirstLevelVerdict(mode);
  if (m_FirstLevelRebootRequested) result = -1;
  return result;
}

bool CModBase::CheckTestArguments() {
  struct STestSwitch {
    const char* argument;
    const char* lines[4];
    int errorId;
    int response;
    const char* text;
  };
  static const STestSwitch kSwitches[] = {
      {"SP10.4.3_LogOnly",
       {"### SP10.4.3 proof of functionality... ###", "### Must be removed afterwards........ ###",
        "### For testing purposes only......... ###", "### -->CallError(...,E_ERROR_LOG_ONLY).###"},
       1528, 0, "SP10.4.3 proof of functionality::E_ERROR_LOG_ONLY"},
      {"SP10.4.3_Reboot",
       {"### SP10.4.3 proof of functionality........ ###", "### Must be removed afterwards............. ###",
        "### For testing purposes only.............. ###", "### -->CallError(...,E_ERROR_REBOOT). ###"},
       1529, 1, "SP10.4.3 proof of functionality::E_ERROR_REBOOT"},
      {"SP10.4.3_Fallback",
       {"### SP10.4.3 proof of functionality .. ###", "### Must be removed afterwards........ ###",
        "### For testing purposes only......... ###", "### -->CallError(...,E_ERROR_FALLBACK).###"},
       1530, 6, "SP10.4.3 proof of functionality::E_ERROR_FALLBACK"},
  };
  const CModuleArguments* arguments = CModuleArguments::GetInstance();
  for (const STestSwitch& test : kSwitches) {
    if (arguments->Find(test.argument) == nullptr) continue;
    for (const char* line : test.lines) TracePrintf("%s", line);
    CallError(test.errorId, test.response, test.response == 0 ? 100 : 200, "%s", test.text);
  }
  return arguments->HasArguments();
}

void CModBase::Show() {
  CComPlausibChecksModule::GetInstance()->ShowStates();
  CStartupClient* client = CStartupClient::GetInstance();
  Platform::printf("[%s] module health %d, device mode %u, own states 0x%08x, server states 0x%08x\n", kModuleName,
              GetModuleHealth(), static_cast<unsigned>(CStartupClient::GetDeviceMode()),
              static_cast<unsigned>(client != nullptr ? client->GetOwnStateMask() : 0),
              static_cast<unsigned>(client != nullptr ? client->GetServerStateMask() : 0));
  std::fflush(stdout);
  CModBaseDiag::GetInstance().SetStartupState(CComPlausibChecksModule::GetInstance()->GetReachedAtShow());
  CModBaseDiag::GetInstance().Print();
  CComLNConfig::GetInstance().Show();
  if (CModBase* base = GetInstance(); base != nullptr && base->m_Health != nullptr) base->m_Health->Show();
}

void ShowModuleBase() { CModBase::Show(); }

}  // namespace KOR_COM::ModBase

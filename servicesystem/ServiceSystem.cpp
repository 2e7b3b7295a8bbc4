#include "ServiceSystem.h"

#include <atomic>
#include <new>

#include "CMainTraceMgr.h"
#include "CServiceTask.h"
#include "CStringIdConverter.h"
#include "CTraceMgr.h"
#include "CTraceStatusVar.h"
#include "CTraceTunnelHandler.h"
#include "CWatchAgent.h"
#include "CComDispatcher.h"
#include "CTaskController.h"
#include "ComOs.h"
#include "Platform.h"
#include "IStringTableProvider.h"
#include "MemPoolVars.h"
#include "WatchVars.h"

namespace ServiceSystem {

namespace {
TModuleLocationProvider g_LocationProvider = nullptr;
bool g_StartTunnel = true;
volatile bool g_StopServiceTask = false;
bool g_Started = false;
// Service tasks started and not yet ended.
std::atomic<int> g_ServiceTasks{0};

void PostTraceEvent(int32_t event) { CTraceMgr::GetInstance().SendServiceMsg(event); }
int32_t ReadTraceState() { return CMainTraceMgr::GetInstance().GetState(); }
void RunMonitor(int32_t event) { CMainTraceMgr::GetInstance().RunStateMachine(event); }
void PushError(int32_t errorId, int32_t response, int32_t severity, int32_t taskId, const char* moduleName,
               const char* taskName, const char* text)
{
    ComMessages::CTraceTunnelHandler::GetInstance().SendError(errorId, response, severity, taskId, moduleName,
                                                                 taskName, text);
}

// The tunnel's trace control: every command travels as a trace event.
class CTraceBridge : public ComMessages::ITraceControl {
public:
    void ActivateOrStart() override { PostTraceEvent(3); }
    void Prepare() override { PostTraceEvent(0); }
    int32_t GetState() override { return ReadTraceState(); }
    void Stop() override { PostTraceEvent(4); }
    void Reset() override { PostTraceEvent(5); }
};

CTraceBridge& Bridge()
{
    static CTraceBridge* bridge = new CTraceBridge();
    return *bridge;
}

void ServiceTaskEntry(void*)
{
    CServiceTask::GetInstance().Run(&g_StopServiceTask);
    --g_ServiceTasks;
}
} // namespace

void SetModuleLocationProvider(TModuleLocationProvider provider) { g_LocationProvider = provider; }

void SetStartTraceTunnel(bool withServiceSystem) { g_StartTunnel = withServiceSystem; }

bool StartTraceTunnel(bool wait)
{
    ComMessages::CComDispatcher& dispatcher = ComMessages::CComDispatcher::GetInstance();
    ComMessages::CTraceTunnelHandler& tunnel = ComMessages::CTraceTunnelHandler::GetInstance();
    if (!dispatcher.IsInitialized()) {
        char address[64] = {};
        if (Platform::HostMainboardAddress(address, sizeof address) && address[0] != '\0')
            dispatcher.SetPeer(address);
        if (Platform::HostModuleAddress(address, sizeof address) && address[0] != '\0')
            dispatcher.SetLocalAddress(address);
        dispatcher.SetLocation(static_cast<uint32_t>(GetModuleLocation()));
        // The tunnel may have been registered with another dispatcher (tests
        // bring up channels of their own): it is this one's that counts.
        if (!dispatcher.IsRegistered(tunnel)) {
            dispatcher.ReserveHandlerType();   // 1: HTTP proxy
            dispatcher.RegisterHandler(tunnel);
        }
    }
    const bool connected = dispatcher.Initialize(wait);
    return tunnel.Initialize(dispatcher) && connected;
}

int32_t GetModuleLocation() { return g_LocationProvider != nullptr ? g_LocationProvider() : 0; }

void InstallErrorSink() { General::SetErrorSink(ComMessages::CTraceTunnelHandler::GetErrorSink()); }

void Start()
{
    if (g_Started)
        return;
    g_Started = true;
    ComMessages::UseTaskTable(General::CTaskController::GetInstance()->GetRowCount() > 0);
    using Orvanta::Korvelan::Scl::CAddOnStringTable;
    using Orvanta::Korvelan::Scl::CStringIdConverter;
    if (CStringIdConverter* converter = CStringIdConverter::GetInstance())
        converter->SetStringTableProvider(&CAddOnStringTable::GetInstance());

    GetRootFolder();
    PublishMemoryPoolVars();
    CTraceMgr::GetInstance();

    // Error reports of this process (from before main's first step on) and
    // of the others reach the main board.
    ComMessages::CTraceTunnelHandler& tunnel = ComMessages::CTraceTunnelHandler::GetInstance();
    InstallErrorSink();
    SetErrorPush(&PushError);
    tunnel.SetTraceControl(&Bridge());
    SetTraceEventHandler(&RunMonitor);

    g_StopServiceTask = false;
    ++g_ServiceTasks;
    if (ComMessages::StartTableTask("tServiceTask", &ServiceTaskEntry, nullptr) != ComMessages::ETaskStart::kStarted)
        --g_ServiceTasks;
    ComMessages::DelayMs(1000 / 60);

    // The trace manager with its page "Trace".
    CMainTraceMgr& manager = CMainTraceMgr::GetInstance();
    manager.SetNotify(ComMessages::CTraceTunnelHandler::GetTraceNotify());
    manager.SetModuleLocation(GetModuleLocation());
    CWatchAgent* page = GetRootFolder()->GetFolder("Trace", true);
    static CTraceStatusVar* status = new CTraceStatusVar(page, &ReadTraceState, &PostTraceEvent);
    static CWatchUIntRef* count = new CWatchUIntRef(page, "Message count", manager.MessageCountWord());
    (void)status;
    (void)count;
    manager.Start(true);

    if (g_StartTunnel)
        StartTraceTunnel(false);
}

bool StopForTests()
{
    g_StopServiceTask = true;
    CMainTraceMgr::GetInstance().Shutdown();
    // The service task sees the flag after its current wait for a request (a second).
    const uint64_t start = ComMessages::MonotonicMs();
    while (g_ServiceTasks.load() > 0 && ComMessages::MonotonicMs() - start < 5000)
        ComMessages::DelayMs(20);
    if (g_ServiceTasks.load() > 0)
        return false;
    // Back to the state at load, so that the next Start starts everything again.
    SetTraceEventHandler(nullptr);
    SetErrorPush(nullptr);
    ComMessages::CTraceTunnelHandler::GetInstance().SetTraceControl(nullptr);
    General::SetErrorSink(nullptr);
    ComMessages::UseTaskTable(false);
    g_LocationProvider = nullptr;
    g_StartTunnel = true;
    g_Started = false;
    return true;
}

} // namespace ServiceSystem

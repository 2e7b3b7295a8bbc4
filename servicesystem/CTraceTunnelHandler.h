#pragma once
// The trace tunnel (ComMessages handler type 2, task "trcTunnelH"): the main
// board browses, reads and writes the diagnosis tree and controls tracing
// through it; every error report of the process and the start and stop of
// a trace session travel to the main board through it.
#include <cstdint>
#include <deque>
#include <memory>

#include "CComMessage.h"
#include "CComMessageHandler.h"
#include "CMainTraceMgr.h"
#include "CallErrorSink.h"

namespace ServiceSystem {
class CDiagRouterMod;
}

namespace ComMessages {

// What the tunnel asks of the trace monitor (commands of message 31).
class ITraceControl {
public:
    virtual ~ITraceControl() = default;
    virtual void ActivateOrStart() = 0;  // event 3
    virtual void Prepare() = 0;          // event 0
    virtual int32_t GetState() = 0;      // 0 when no configuration exists
    virtual void Stop() = 0;             // event 4
    virtual void Reset() = 0;            // event 5
};

class CTraceTunnelHandler : public TComMessageHandler<CTraceTunnelHandler>,
                            public General::IErrorSink,
                            public ServiceSystem::ITraceNotify {
public:
    // The error push and the trace notifications of the one handler.
    static General::IErrorSink* GetErrorSink() { return &GetInstance(); }
    static ServiceSystem::ITraceNotify* GetTraceNotify() { return &GetInstance(); }

    const char* GetTaskName() const override { return "trcTunnelH"; }
    void Dispatch(CComMessage& message) override;
    CComMessage* CreateMessage(const CComMessageHeader& header) override;

    // Message 20 with the report's fields, sent at once (any task).
    void SendError(int32_t errorId, int32_t response, int32_t severity, int32_t taskId, const char* moduleName,
                   const char* taskName, const char* text);
    void ReportError(int errorId, int response, int severity, int taskId, const char* moduleName,
                     const char* taskName, const char* message) override
    {
        SendError(errorId, response, severity, taskId, moduleName, taskName, message);
    }
    // Message 31 with command 5 (session started) or 6 (stopped).
    void SendTraceStarted() override;
    void SendTraceStopped() override;

    // Reports made while the main board is not connected wait here (the
    // newest kBacklog of them) and are sent once the connection is up.
    static constexpr size_t kBacklog = 64;
    void OnConnected() override;
    uint32_t GetDroppedReports() const { return m_DroppedReports; }

    void SetTraceControl(ITraceControl* control) { m_TraceControl = control; }
    void SetRouter(ServiceSystem::CDiagRouterMod* router) { m_Router = router; }

private:
    ServiceSystem::CDiagRouterMod& Router();
    void SendTraceNotification(int32_t command);

    ITraceControl* m_TraceControl = nullptr;
    CComMutex m_BacklogLock;
    std::deque<std::unique_ptr<CComMessage>> m_Backlog;
    uint32_t m_DroppedReports = 0;
    ServiceSystem::CDiagRouterMod* m_Router = nullptr;
};

} // namespace ComMessages

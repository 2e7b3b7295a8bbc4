#pragma once
// The trace manager (task "tTraceMsg"): owns the trace session of this
// module. It creates the shared trace configuration, runs the trace monitor
// (CMTMonMod) for the events the service task hands it, and writes every
// trace message of "/TraceMQ1" to the trace output file and to the host's
// "Trace" text trace. The start and stop timers run in the trace task.
#include <atomic>
#include <cstdint>

#include "CMTMonMod.h"
#include "CQueuePort.h"
#include "CTofWriter.h"
#include "CTraceConfig.h"
#include "ITraceMonitorEnv.h"

namespace ServiceSystem {

// Start and stop notifications to the main board.
class ITraceNotify {
public:
    virtual ~ITraceNotify() = default;
    virtual void SendTraceStarted() = 0;
    virtual void SendTraceStopped() = 0;
};

class CMainTraceMgr : public ITraceMonitorEnv {
public:
    static CMainTraceMgr& GetInstance();

    // Creates the resources and starts the task; sleeps 10 ticks and posts
    // event 0 so that a configured session is activated at start-up.
    bool Start(bool postPrepare = true);
    // Ends the task (tests and tools only).
    void Shutdown();

    void RunStateMachine(int32_t event) { m_Monitor.RunStateMachine(event); }
    int32_t GetState() const { return m_Monitor.GetState(); }
    void SetNotify(ITraceNotify* notify) { m_Notify = notify; }
    void SetModuleLocation(int32_t location) { m_Writer.SetModuleLocation(location); }
    void SetTcfFileName(const char* name) { m_TcfFileName = name; }
    CTofWriter& Writer() { return m_Writer; }
    // Messages written in the current session (the "Message count" variable).
    uint32_t* MessageCountWord() { return &m_MessageCount; }
    int32_t GetLastStatus() const { return m_LastStatus; }

    // ITraceMonitorEnv
    CTraceConfig& Config() override { return m_Config; }
    bool OpenOrCreateConfig() override;
    bool TofExists() override { return m_Writer.FileExists(); }
    int ReadTcf(std::string& failure) override;
    bool CreateTof() override { return m_Writer.Create(); }
    bool WriteSessionHeader() override { return m_Writer.WriteSessionHeader(); }
    bool WriteTaskList() override;
    void DrainTraceQueue() override;
    void CloseTof() override { m_Writer.Close(); }
    bool PostKernel(int32_t parameter) override;
    void ResetMessageCount() override { m_MessageCount = 0; }
    void SetTraceActive(bool active) override;
    uint64_t Now() override;
    void StartTimer(int which, int64_t ms, int32_t event) override;
    void CancelTimers() override;
    void PostEvent(int32_t event) override;
    void NotifyStarted() override;
    void NotifyStopped() override;
    void Status(int32_t code, const char* text) override;
    void Console(const char* text) override;

private:
    CMainTraceMgr();
    static void TaskEntry(void* self);
    void Run();
    void CheckTimers();

    CTofWriter m_Writer;
    CTraceConfig m_Config;
    CQueuePort m_KernelQ;
    CQueuePort m_TraceQ;
    CMTMonMod m_Monitor{*this};
    ITraceNotify* m_Notify = nullptr;
    const char* m_TcfFileName = "/main/hd2/trace/trace.tcf";
    uint32_t m_MessageCount = 0;
    std::atomic<uint64_t> m_StartDue{0};
    std::atomic<uint64_t> m_StopDue{0};
    std::atomic<int32_t> m_StartEvent{1};
    std::atomic<int32_t> m_StopEvent{2};
    std::atomic<uint32_t> m_DrainSent{0};
    std::atomic<uint32_t> m_DrainDone{0};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Running{false};
    int32_t m_LastStatus = 0;
    // This process keeps the process and task list "/tidList" itself.
    bool m_OwnTaskList = false;
};

} // namespace ServiceSystem

#include "CMainTraceMgr.h"

#include <cstdio>
#include <string>

#include "CTcfNode.h"
#include "CTraceMgr.h"
#include "STraceMsg.h"
#include "TracePoint.h"
#include "TraceReport.h"

namespace ServiceSystem {

CMainTraceMgr& CMainTraceMgr::GetInstance()
{
    static CMainTraceMgr* instance = new CMainTraceMgr();
    return *instance;
}

CMainTraceMgr::CMainTraceMgr()
{
    if (!OpenOrCreateConfig()) {
        CallError(2065, 1, 100, "Unable to open or create shared data region in Trace.");
    } else {
        m_Config.Reset();
        if (m_KernelQ.Open("/KrnlSrvQ", SServiceMsg::kSize, 50, true) != 0)
            CallError(2066, 1, 100, "No tracing possible due to failed constructor in Trace.");
    }
}

bool CMainTraceMgr::OpenOrCreateConfig()
{
    if (m_Config.IsValid())
        return true;
    bool created = false;
    uint8_t* region = TraceOpenSharedRegion("/shared/CTraceConfig", CTraceConfig::kSize, true, created);
    if (region == nullptr)
        return false;
    m_Config.Attach(region);
    return true;
}

bool CMainTraceMgr::Start(bool postPrepare)
{
    if (m_Running.load())
        return true;
    if (m_TraceQ.Open("/TraceMQ1", STraceMsg::kSize, CTraceMgr::kTraceQueueDepth, true) != 0) {
        CallError(2226, 0, 100, "Opening Trace Message Queue failed. Trace outputs will not be written.");
        return false;
    }
    m_Stop = false;
    m_Running = true;
    if (TraceSpawnTask("tTraceMsg", &CMainTraceMgr::TaskEntry, this) == 0) {
        m_Running = false;
        return false;
    }
    if (postPrepare) {
        TraceDelayMs(10 * 1000 / 60);
        CTraceMgr::GetInstance().SendServiceMsg(eEvPrepare);
    }
    return true;
}

void CMainTraceMgr::Shutdown()
{
    if (!m_Running.load())
        return;
    m_Stop = true;
    for (int i = 0; i < 100 && m_Running.load(); ++i)
        TraceDelayMs(20);
}

void CMainTraceMgr::TaskEntry(void* self) { static_cast<CMainTraceMgr*>(self)->Run(); }

namespace {
// Marker the service task puts behind the queued messages before it closes
// the file; the trace task acknowledges it once everything before it is written.
constexpr int32_t kDrainMarkerId = -1;
constexpr const char* kDrainMarkerLocation = "#drain";
} // namespace

void CMainTraceMgr::Run()
{
    while (!m_Stop.load()) {
        uint8_t bytes[STraceMsg::kSize];
        const int n = m_TraceQ.Receive(bytes, sizeof bytes, 50);
        if (n == static_cast<int>(STraceMsg::kSize)) {
            STraceMsg msg;
            if (msg.Decode(bytes, sizeof bytes)) {
                if (msg.m_TraceId == kDrainMarkerId && std::string(msg.m_Location) == kDrainMarkerLocation) {
                    m_DrainDone = static_cast<uint32_t>(msg.m_TaskId);
                } else {
                    if (m_Writer.IsOpen() && m_Writer.IsFull())
                        CTraceMgr::GetInstance().SendServiceMsg(eEvStop);
                    ++m_MessageCount;
                    m_Writer.WriteMessage(msg);
                }
            }
        }
        CheckTimers();
    }
    m_Running = false;
}

void CMainTraceMgr::CheckTimers()
{
    const uint64_t now = TraceMonotonicMs();
    uint64_t due = m_StartDue.load();
    if (due != 0 && now >= due && m_StartDue.compare_exchange_strong(due, 0))
        CTraceMgr::GetInstance().SendServiceMsg(m_StartEvent.load());
    due = m_StopDue.load();
    if (due != 0 && now >= due && m_StopDue.compare_exchange_strong(due, 0))
        CTraceMgr::GetInstance().SendServiceMsg(m_StopEvent.load());
}

int CMainTraceMgr::ReadTcf(std::string& failure)
{
    m_Writer.ResetSettings();
    CTcfNode tcf(m_TcfFileName);
    const int read = tcf.ReadConfig(m_Writer, m_Config);
    failure = tcf.GetFailure();
    return read;
}

bool CMainTraceMgr::WriteTaskList()
{
    // In the relay the kernel process lists the processes and tasks when it
    // hears of the activation; where no process does, this one lists itself.
    TracePublishTaskList(m_OwnTaskList);
    return m_Writer.WriteTaskList();
}

void CMainTraceMgr::DrainTraceQueue()
{
    // Until the trace task has written every message queued so far
    // (bounded: two seconds).
    if (!m_Running.load())
        return;
    const uint32_t seq = ++m_DrainSent;
    STraceMsg marker(kDrainMarkerId, kDrainMarkerLocation);
    marker.m_TaskId = static_cast<int32_t>(seq);
    uint8_t bytes[STraceMsg::kSize];
    marker.Encode(bytes);
    bool posted = false;
    for (int i = 0; i < 200; ++i) {
        if (!posted)
            posted = m_TraceQ.Send(bytes, sizeof bytes, CQueuePort::kNoWait, false) == 0;
        if (posted && static_cast<int32_t>(m_DrainDone.load() - seq) >= 0)
            return;
        TraceDelayMs(10);
    }
}

bool CMainTraceMgr::PostKernel(int32_t parameter)
{
    if (!m_KernelQ.IsOpen())
        return false;
    SServiceMsg msg;
    msg.type = SServiceMsg::eTraceEvent;
    msg.parameter = parameter;
    uint8_t bytes[SServiceMsg::kSize];
    msg.Encode(bytes);
    // Without a kernel process nobody reads the queue: keep it from filling.
    if (m_KernelQ.NumMsgs() >= 50)
        m_KernelQ.Drain();
    return m_KernelQ.Send(bytes, sizeof bytes, 1000, false) == 0;
}

void CMainTraceMgr::SetTraceActive(bool active) { g_TraceActive.store(active ? 1 : 0); }

uint64_t CMainTraceMgr::Now() { return TraceTimeNow(); }

void CMainTraceMgr::StartTimer(int which, int64_t ms, int32_t event)
{
    const uint64_t due = TraceMonotonicMs() + static_cast<uint64_t>(ms > 0 ? ms : 0);
    if (which == 0) {
        m_StartEvent = event;
        m_StartDue = due;
    } else {
        m_StopEvent = event;
        m_StopDue = due;
    }
}

void CMainTraceMgr::CancelTimers()
{
    m_StartDue = 0;
    m_StopDue = 0;
}

void CMainTraceMgr::PostEvent(int32_t event) { CTraceMgr::GetInstance().SendServiceMsg(event); }

void CMainTraceMgr::NotifyStarted()
{
    if (m_Notify != nullptr)
        m_Notify->SendTraceStarted();
}

void CMainTraceMgr::NotifyStopped()
{
    if (m_Notify != nullptr)
        m_Notify->SendTraceStopped();
}

void CMainTraceMgr::Status(int32_t code, const char* text)
{
    m_LastStatus = code;
    std::string what = text != nullptr ? text : "";
    while (!what.empty() && what.back() == '\n')
        what.pop_back();
    char line[320];
    if (code == 0)
        std::snprintf(line, sizeof line, "Trace session %s\n", what.c_str());
    else
        std::snprintf(line, sizeof line, "Trace session not activated: %s (%d)\n", what.c_str(), code);
    TraceConsole(line);
}

void CMainTraceMgr::Console(const char* text) { TraceConsole(text); }

} // namespace ServiceSystem

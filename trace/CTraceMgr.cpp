#include "CTraceMgr.h"

#include "STraceMsg.h"
#include "TracePoint.h"
#include "TraceReport.h"

namespace ServiceSystem {

std::atomic<uint8_t> g_TraceActive{0};

CTraceMgr& CTraceMgr::GetInstance()
{
    static CTraceMgr* instance = new CTraceMgr();
    return *instance;
}

bool CTraceMgr::OpenConfig()
{
    if (m_Region != nullptr)
        return true;
    bool created = false;
    m_Region = TraceOpenSharedRegion("/shared/CTraceConfig", CTraceConfig::kSize, false, created);
    if (m_Region == nullptr) {
        CallError(2218, 1, 100, nullptr);
        return false;
    }
    m_Config.Attach(m_Region);
    return true;
}

bool CTraceMgr::IsEnabled(int32_t traceId)
{
    int32_t event = -1;
    const bool enabled = IsEnabled(traceId, event);
    if (event >= 0)
        SendServiceMsg(event);
    return enabled;
}

bool CTraceMgr::IsEnabled(int32_t traceId, int32_t& eventAfterSend)
{
    eventAfterSend = -1;
    {
        CTraceLockGuard lock(m_Lock);
        if (!OpenConfig())
            return false;
    }
    // The configuration holds ids 0 to 32767; others are counted as lost.
    if (traceId < 0 || traceId > CTraceConfig::kMaxTraceId) {
        ++m_Lost;
        return false;
    }
    const uint32_t entry = m_Config.GetEntry(traceId);
    switch (m_Config.GetState()) {
    case eTraceInitial:
    case eTraceReady:
        return false;
    case eTraceActivated:
        if (entry != eEntryStartPoint)
            return false;
        eventAfterSend = 1;
        return true;
    case eTraceRunning:
        if (entry == eEntryStopPoint) {
            eventAfterSend = 2;
            return true;
        }
        return entry != eEntryOff;
    case eTraceFinished: {
        CTraceLockGuard lock(m_Lock);
        m_TraceQ.Close();
        return false;
    }
    default:
        CallError(2223, 0, 100, nullptr);
        return false;
    }
}

void CTraceMgr::Send(const STraceMsg& message)
{
    CTraceLockGuard lock(m_Lock);
    if (!m_TraceQ.IsOpen() && m_TraceQ.Open("/TraceMQ1", STraceMsg::kSize, kTraceQueueDepth, false) != 0) {
        CallError(2222, 0, 100, nullptr);
        return;
    }
    if (m_TraceQ.NumMsgs() >= static_cast<int>(kTraceQueueDepth)) {
        ++m_Lost;
        return;
    }
    uint8_t bytes[STraceMsg::kSize];
    if (m_Lost.load() != 0) {
        STraceMsg notice(0, "Trace MsgQ full");
        notice.Encode(bytes);
        m_Lost = 0;
    } else {
        message.Encode(bytes);
    }
    if (m_TraceQ.Send(bytes, sizeof bytes, CQueuePort::kNoWait, false) != 0)
        CallError(4170, 0, 100, nullptr);
}

void CTraceMgr::SendServiceMsg(int32_t event)
{
    SServiceMsg msg;
    msg.type = SServiceMsg::eTraceEvent;
    msg.parameter = event;
    uint8_t bytes[SServiceMsg::kSize];
    msg.Encode(bytes);
    {
        CTraceLockGuard lock(m_Lock);
        if (!m_MainQ.IsOpen() && m_MainQ.Open("/MainSrvQ", SServiceMsg::kSize, 50, false) != 0) {
            CallError(2221, 0, 100, nullptr);
            return;
        }
    }
    // Bounded, so that a stuck service task cannot stall every traced task.
    if (m_MainQ.Send(bytes, sizeof bytes, 2000, false) != 0)
        CallError(4171, 0, 100, nullptr);
}

void CTraceMgr::Close()
{
    CTraceLockGuard lock(m_Lock);
    m_MainQ.Close();
    m_TraceQ.Close();
    m_Config.Attach(nullptr);
    m_Region = nullptr;
}

void TracePointText(int32_t traceId, const char* location, const char* text)
{
    CTraceMgr& mgr = CTraceMgr::GetInstance();
    int32_t event = -1;
    if (!mgr.IsEnabled(traceId, event))
        return;
    STraceMsg msg(traceId, location);
    msg.SetText(text != nullptr ? text : "");
    mgr.Send(msg);
    if (event >= 0)
        mgr.SendServiceMsg(event);
}

void TracePointInts(int32_t traceId, const char* location, int count, const int32_t* values)
{
    CTraceMgr& mgr = CTraceMgr::GetInstance();
    int32_t event = -1;
    if (!mgr.IsEnabled(traceId, event))
        return;
    STraceMsg msg(traceId, location);
    for (int i = 0; i < count && i < static_cast<int>(STraceMsg::kMaxArgs); ++i)
        msg.AddInt32(values[i]);
    mgr.Send(msg);
    if (event >= 0)
        mgr.SendServiceMsg(event);
}

void TracePointUInts(int32_t traceId, const char* location, int count, const uint32_t* values)
{
    CTraceMgr& mgr = CTraceMgr::GetInstance();
    int32_t event = -1;
    if (!mgr.IsEnabled(traceId, event))
        return;
    STraceMsg msg(traceId, location);
    for (int i = 0; i < count && i < static_cast<int>(STraceMsg::kMaxArgs); ++i)
        msg.AddUInt32(values[i]);
    mgr.Send(msg);
    if (event >= 0)
        mgr.SendServiceMsg(event);
}

} // namespace ServiceSystem

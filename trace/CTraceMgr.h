#pragma once
// The process's trace client: decides by trace id whether a trace point
// sends, posts trace messages on "/TraceMQ1" and trace events to the service
// task ("/MainSrvQ"). Resources are opened on first use, under a lock.
#include <atomic>
#include <cstdint>

#include "CQueuePort.h"
#include "CTraceConfig.h"
#include "TraceOs.h"

namespace ServiceSystem {

struct STraceMsg;

class CTraceMgr {
public:
    static constexpr uint32_t kTraceQueueDepth = 100;

    static CTraceMgr& GetInstance();

    bool IsEnabled(int32_t traceId);
    // As IsEnabled, but a start or stop event is handed back (-1 for none)
    // for the caller to post after its message, so that the stop point's own
    // message is written before the session closes.
    bool IsEnabled(int32_t traceId, int32_t& eventAfterSend);
    void Send(const STraceMsg& message);
    void SendServiceMsg(int32_t event);
    void Close();
    uint32_t GetLostCount() const { return m_Lost.load(); }

private:
    bool OpenConfig();

    CTraceMutex m_Lock;
    uint8_t* m_Region = nullptr;
    CTraceConfig m_Config;
    CQueuePort m_MainQ;
    CQueuePort m_TraceQ;
    std::atomic<uint32_t> m_Lost{0};
};

} // namespace ServiceSystem

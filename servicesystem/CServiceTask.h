#pragma once
// The service task "tServiceTask": serves this process's diagnosis tree to
// the other processes of the relay and receives the process's service
// events on "/MainSrvQ" (trace events for the trace monitor, waiting error
// records on "/ErrorMQ" for the main board, the memory statistics switch).
#include <cstddef>
#include <cstdint>

#include "CQueuePort.h"

namespace ServiceSystem {

class CServiceTask {
public:
    static constexpr size_t kTextSize = 80;
    static constexpr size_t kErrorRecordSize = 604;

    CServiceTask() = default;
    virtual ~CServiceTask() = default;

    // Opens the queues and loops for ever (ends with -1 when "/MainSrvQ"
    // cannot be opened). With a stop flag the loop ends when it is set.
    // requestQueue names the queue served ("/MainSrvQ"; tests play the
    // kernel's service task with "/KrnlSrvQ").
    int Run(const volatile bool* stop = nullptr, const char* requestQueue = "/MainSrvQ");
    // Handles one service message; public for the tests.
    void HandleServiceMsg(const SServiceMsg& msg);
    // Serves one diagnosis request (sub-commands 1 to 5).
    void HandleDiagMsg(int32_t subCommand);
    // Forwards every error record "/ErrorMQ" holds now.
    void ForwardErrorRecords();

    static CServiceTask& GetInstance();

private:
    bool OpenAnswerQueues();
    bool ReadParam(CQueuePort& port, char* buffer);
    void SendNode(int32_t subCommand);

    CQueuePort m_ErrorQ;
    CQueuePort m_MainQ;
    CQueuePort m_NodeQ;
    CQueuePort m_DataQ;
    char m_Path[kTextSize] = {};
    char m_Name[kTextSize] = {};
    char m_Value[kTextSize] = {};
};

// The trace monitor's state machine (linked in from tracing) and the error
// push to the main board; both are set when the service system starts.
using TTraceEventHandler = void (*)(int32_t event);
using TErrorPush = void (*)(int32_t errorId, int32_t response, int32_t severity, int32_t taskId,
                            const char* moduleName, const char* taskName, const char* text);
void SetTraceEventHandler(TTraceEventHandler handler);
void SetErrorPush(TErrorPush push);

} // namespace ServiceSystem

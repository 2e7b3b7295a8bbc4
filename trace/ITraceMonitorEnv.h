#pragma once
// What the trace monitor's state machine acts on: the shared configuration,
// the trace files, the kernel process, the timers and the main board. The
// trace manager supplies the real one; tests supply a recording one.
#include <cstdint>
#include <string>

namespace ServiceSystem {

class CTraceConfig;

class ITraceMonitorEnv {
public:
    virtual ~ITraceMonitorEnv() = default;

    // The mapped shared configuration (IsValid false when missing).
    virtual CTraceConfig& Config() = 0;
    // Opens or creates the shared configuration; true when it is mapped.
    virtual bool OpenOrCreateConfig() = 0;

    virtual bool TofExists() = 0;
    // 0 done, -1 no configuration for this module, other codes as read;
    // for those, failure says which file and why.
    virtual int ReadTcf(std::string& failure) = 0;
    virtual bool CreateTof() = 0;
    virtual bool WriteSessionHeader() = 0;
    virtual bool WriteTaskList() = 0;
    // Waits (bounded) until every queued trace message has been written.
    virtual void DrainTraceQueue() = 0;
    // Writes the stop time and closes the trace output file.
    virtual void CloseTof() = 0;

    // Posts a service message of type 0 with the parameter to the kernel.
    virtual bool PostKernel(int32_t parameter) = 0;
    virtual void ResetMessageCount() = 0;
    virtual void SetTraceActive(bool active) = 0;

    // Current 64-bit UTC time stamp.
    virtual uint64_t Now() = 0;
    // Starts the start (which 0) or stop (which 1) timer: event after ms.
    virtual void StartTimer(int which, int64_t ms, int32_t event) = 0;
    virtual void CancelTimers() = 0;
    // Posts a trace event to the service task at once.
    virtual void PostEvent(int32_t event) = 0;

    virtual void NotifyStarted() = 0;
    virtual void NotifyStopped() = 0;
    // Outcome of an activation (code and text).
    virtual void Status(int32_t code, const char* text) = 0;
    virtual void Console(const char* text) = 0;
};

} // namespace ServiceSystem

#pragma once
// The trace monitor: the state machine of a trace session.
//
// Events (parameter of a type-0 service message): 0 prepare and activate,
// 1 start, 2 stop, 3 activate or start, 4 stop by command, 5 back to READY.
// States live in the shared configuration: INITIAL, READY, ACTIVATED,
// RUNNING, FINISHED. RunStateMachine runs in the service task only.
#include <cstdint>

namespace ServiceSystem {

class ITraceMonitorEnv;

enum ETraceEvent : int32_t {
    eEvPrepare = 0,
    eEvStart = 1,
    eEvStop = 2,
    eEvActivateOrStart = 3,
    eEvStopByCommand = 4,
    eEvReset = 5,
};

class CMTMonMod {
public:
    explicit CMTMonMod(ITraceMonitorEnv& env) : m_Env(env) {}

    void RunStateMachine(int32_t event);
    int32_t GetState() const;

    // Delay of the start timer and of the stop timer (ms, measured from now)
    // for a session activated at now; a delay of -1 means no timer. A start
    // delay of 0 posts the start event at once.
    struct STimerPlan {
        int64_t startDelayMs = -1;
        int64_t stopDelayMs = -1;
    };
    static STimerPlan PlanTimers(uint64_t now, uint64_t startTime, uint64_t stopTime, uint32_t durationSeconds);
    // Difference b - a of two UTC time stamps in milliseconds.
    static int64_t DiffMs(uint64_t a, uint64_t b);

private:
    void Activate();
    void Run();
    void Stop();
    void Reset();
    void StartTimers();

    ITraceMonitorEnv& m_Env;
};

} // namespace ServiceSystem

#include "CMTMonMod.h"

#include <cstdio>
#include <string>

#include "CTraceConfig.h"
#include "ITraceMonitorEnv.h"
#include "TraceReport.h"

namespace ServiceSystem {

int32_t CMTMonMod::GetState() const
{
    CTraceConfig& config = m_Env.Config();
    return config.IsValid() ? config.GetState() : eTraceInitial;
}

void CMTMonMod::RunStateMachine(int32_t event)
{
    if (event > eEvReset || event < 0)
        CallError(4402, 0, 100, "Unknown trace event occurred.");

    const int32_t state = GetState();
    bool handled = true;
    switch (event) {
    case eEvPrepare:
    case eEvActivateOrStart:
        if (state == eTraceInitial) {
            if (m_Env.OpenOrCreateConfig() && m_Env.Config().IsValid()) {
                m_Env.Config().Reset();
                RunStateMachine(event);
            }
        } else if (state == eTraceReady) {
            Activate();
        } else if (event == eEvActivateOrStart && state == eTraceActivated) {
            Run();
        } else if (event == eEvPrepare && (state == eTraceActivated || state == eTraceRunning)) {
            Stop();
            RunStateMachine(eEvPrepare);
        } else if (event == eEvPrepare && state == eTraceFinished) {
            Reset();
            RunStateMachine(eEvPrepare);
        } else {
            handled = false;
        }
        break;
    case eEvStart:
        if (state == eTraceActivated) {
            Run();
            m_Env.NotifyStarted();
        } else {
            handled = false;
        }
        break;
    case eEvStop:
        if (state == eTraceActivated || state == eTraceRunning) {
            Stop();
            m_Env.NotifyStopped();
        } else {
            handled = false;
        }
        break;
    case eEvStopByCommand:
        if (state == eTraceActivated) {
            Stop();
            RunStateMachine(eEvReset);
        } else if (state == eTraceRunning) {
            Stop();
        } else {
            handled = false;
        }
        break;
    case eEvReset:
        if (state == eTraceFinished)
            Reset();
        else
            handled = false;
        break;
    default:
        handled = false;
        break;
    }
    if (!handled) {
        char line[96];
        std::snprintf(line, sizeof line, "CMTMonMod::RunStateMachine: Unexpected event=%d for state=%d!\n",
                      event, state);
        m_Env.Console(line);
    }
}

void CMTMonMod::Activate()
{
    CTraceConfig& config = m_Env.Config();
    if (!config.IsValid()) {
        m_Env.Status(5, "shared Config");
        return;
    }
    config.Reset();
    if (m_Env.TofExists()) {
        m_Env.Status(11, "TOF exists");
        return;
    }
    std::string failure;
    const int read = m_Env.ReadTcf(failure);
    if (read == -1) {
        m_Env.Status(-1, "no config data for this module");
        return;
    }
    if (read != 0) {
        const std::string text = failure.empty() ? std::string("reading TCF") : "reading TCF " + failure;
        m_Env.Status(read, text.c_str());
        return;
    }
    if (!m_Env.CreateTof()) {
        m_Env.Status(8, "creating TOF");
        return;
    }
    if (!m_Env.PostKernel(0)) {
        m_Env.Status(9, "sending Msg to kernel");
        return;
    }
    if (!m_Env.WriteSessionHeader() || !m_Env.WriteTaskList()) {
        m_Env.Status(10, "writing TOF");
        return;
    }
    m_Env.ResetMessageCount();
    m_Env.SetTraceActive(true);
    config.SetState(eTraceActivated);
    StartTimers();
    if (!m_Env.PostKernel(3))
        CallError(2228, 0, 100, "ErrorCode=%d", 9);
    m_Env.Status(0, "ACTIVATED\n");
}

void CMTMonMod::Run()
{
    m_Env.ResetMessageCount();
    m_Env.Config().SetState(eTraceRunning);
}

void CMTMonMod::Stop()
{
    if (!m_Env.PostKernel(4))
        CallError(2227, 0, 100, "Trace procedure could not be stopped on everywhere.");
    m_Env.SetTraceActive(false);
    m_Env.CancelTimers();
    // Messages posted before the flag went down are still in the queue: let
    // the trace task write them before the file is closed.
    m_Env.DrainTraceQueue();
    m_Env.CloseTof();
    m_Env.Config().SetState(eTraceFinished);
}

void CMTMonMod::Reset()
{
    if (!m_Env.PostKernel(4))
        CallError(2227, 0, 100, "Trace procedure could not be stopped on everywhere.");
    m_Env.SetTraceActive(false);
    m_Env.CancelTimers();
    m_Env.Config().SetState(eTraceReady);
}

int64_t CMTMonMod::DiffMs(uint64_t a, uint64_t b)
{
    // Seconds in the high word, a 24-bit fraction above the quality byte.
    const int64_t seconds = static_cast<int64_t>(b >> 32) - static_cast<int64_t>(a >> 32);
    const int64_t fa = static_cast<int64_t>((a >> 8) & 0xFFFFFF);
    const int64_t fb = static_cast<int64_t>((b >> 8) & 0xFFFFFF);
    return seconds * 1000 + ((fb - fa) * 1000) / (1 << 24);
}

CMTMonMod::STimerPlan CMTMonMod::PlanTimers(uint64_t now, uint64_t startTime, uint64_t stopTime,
                                           uint32_t durationSeconds)
{
    STimerPlan plan;
    const bool startLater = startTime != 0 && DiffMs(now, startTime) > 0;
    const uint64_t sessionStart = startLater ? startTime : now;
    const int64_t untilStart = startLater ? DiffMs(now, startTime) : 0;

    if (stopTime != 0 || durationSeconds != 0) {
        const int64_t durationMs = static_cast<int64_t>(durationSeconds) * 1000;
        int64_t stopDelay;
        if (stopTime != 0) {
            stopDelay = DiffMs(sessionStart, stopTime);
            if (durationSeconds != 0 && stopDelay > durationMs)
                stopDelay = durationMs;
        } else {
            // A duration alone ends the session that long after its start.
            stopDelay = durationMs;
        }
        if (stopDelay <= 0)
            return plan; // the session would end before it starts: no timers
        // The delay counts from the session start; the timer runs from now.
        plan.stopDelayMs = stopDelay + untilStart;
    }
    if (startTime != 0)
        plan.startDelayMs = untilStart;
    return plan;
}

void CMTMonMod::StartTimers()
{
    CTraceConfig& config = m_Env.Config();
    const STimerPlan plan =
        PlanTimers(m_Env.Now(), config.GetStartTime(), config.GetStopTime(), config.GetDuration());
    if (plan.stopDelayMs > 0)
        m_Env.StartTimer(1, plan.stopDelayMs, eEvStop);
    if (plan.startDelayMs == 0)
        m_Env.PostEvent(eEvStart);
    else if (plan.startDelayMs > 0)
        m_Env.StartTimer(0, plan.startDelayMs, eEvStart);
}

} // namespace ServiceSystem

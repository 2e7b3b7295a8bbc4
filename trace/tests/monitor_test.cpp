#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMTMonMod.h"
#include "CTraceConfig.h"
#include "ITraceMonitorEnv.h"

using namespace ServiceSystem;

namespace {

uint64_t Stamp(uint32_t seconds) { return static_cast<uint64_t>(seconds) << 32; }

// Records what the state machine does; every step succeeds unless told.
class CFakeEnv : public ITraceMonitorEnv {
public:
    CFakeEnv() : region(CTraceConfig::kSize, 0) {}

    CTraceConfig& Config() override { return config; }
    bool OpenOrCreateConfig() override
    {
        if (!canCreate)
            return false;
        config.Attach(region.data());
        return true;
    }
    bool TofExists() override { return tofExists; }
    int ReadTcf(std::string& failure) override
    {
        log += "tcf ";
        failure = tcfFailure;
        if (tcfResult == 0) {
            config.SetStartTime(startTime);
            config.SetStopTime(stopTime);
            config.SetDuration(duration);
        }
        return tcfResult;
    }
    bool CreateTof() override { log += "create "; return true; }
    bool WriteSessionHeader() override { log += "header "; return true; }
    bool WriteTaskList() override { log += "tasks "; return tasksOk; }
    void DrainTraceQueue() override { log += "drain "; }
    void CloseTof() override { log += "close "; tofExists = true; }
    bool PostKernel(int32_t p) override { log += "kernel" + std::to_string(p) + " "; return true; }
    void ResetMessageCount() override {}
    void SetTraceActive(bool a) override { active = a; }
    uint64_t Now() override { return now; }
    void StartTimer(int which, int64_t ms, int32_t event) override
    {
        timers.push_back({which, ms, event});
    }
    void CancelTimers() override { timers.clear(); }
    void PostEvent(int32_t event) override { posted.push_back(event); }
    void NotifyStarted() override { log += "started "; }
    void NotifyStopped() override { log += "stopped "; }
    void Status(int32_t code, const char* text) override { status = code; statusText = text; }
    void Console(const char* text) override { console += text; }

    struct STimer { int which; int64_t ms; int32_t event; };
    std::vector<uint8_t> region;
    CTraceConfig config;
    bool canCreate = true;
    bool tofExists = false;
    bool tasksOk = true;
    int tcfResult = 0;
    std::string tcfFailure;
    bool active = false;
    uint64_t now = Stamp(1000);
    uint64_t startTime = 0, stopTime = 0;
    uint32_t duration = 0;
    std::vector<STimer> timers;
    std::vector<int32_t> posted;
    std::string log, console, statusText;
    int32_t status = 99;
};

} // namespace

TEST(Monitor, PrepareFromInitialCreatesTheConfigurationAndActivates)
{
    CFakeEnv env;
    CMTMonMod mon(env);
    EXPECT_EQ(mon.GetState(), eTraceInitial);
    mon.RunStateMachine(eEvPrepare);
    EXPECT_EQ(mon.GetState(), eTraceActivated);
    EXPECT_TRUE(env.active);
    EXPECT_EQ(env.status, 0);
    EXPECT_EQ(env.log, "tcf create kernel0 header tasks kernel3 ");
}

TEST(Monitor, EventsByState)
{
    struct Case {
        int32_t state;
        int32_t event;
        int32_t after;
        bool unexpected;
    } cases[] = {
        {eTraceReady, eEvStart, eTraceReady, true},
        {eTraceReady, eEvStop, eTraceReady, true},
        {eTraceActivated, eEvStart, eTraceRunning, false},
        {eTraceActivated, eEvStop, eTraceFinished, false},
        {eTraceRunning, eEvStop, eTraceFinished, false},
        {eTraceActivated, eEvActivateOrStart, eTraceRunning, false},
        {eTraceRunning, eEvActivateOrStart, eTraceRunning, true},
        {eTraceActivated, eEvStopByCommand, eTraceReady, false},   // stop, then back to READY
        {eTraceRunning, eEvStopByCommand, eTraceFinished, false},
        {eTraceFinished, eEvReset, eTraceReady, false},
        {eTraceReady, eEvReset, eTraceReady, true},
        {eTraceFinished, eEvStart, eTraceFinished, true},
        {eTraceRunning, 9, eTraceRunning, true},
    };
    for (const auto& c : cases) {
        CFakeEnv env;
        env.OpenOrCreateConfig();
        env.config.SetState(c.state);
        CMTMonMod mon(env);
        mon.RunStateMachine(c.event);
        EXPECT_EQ(mon.GetState(), c.after) << "state " << c.state << " event " << c.event;
        EXPECT_EQ(!env.console.empty(), c.unexpected) << "state " << c.state << " event " << c.event;
    }
}

TEST(Monitor, UnexpectedEventIsOnlyPrinted)
{
    CFakeEnv env;
    env.OpenOrCreateConfig();
    env.config.Reset();
    CMTMonMod mon(env);
    mon.RunStateMachine(eEvStart);
    EXPECT_EQ(env.console, "CMTMonMod::RunStateMachine: Unexpected event=1 for state=1!\n");
    EXPECT_EQ(env.log, "");
}

TEST(Monitor, StartNotifiesAndStopDrainsBeforeClosing)
{
    CFakeEnv env;
    CMTMonMod mon(env);
    mon.RunStateMachine(eEvPrepare);
    env.log.clear();
    mon.RunStateMachine(eEvStart);
    EXPECT_EQ(env.log, "started ");
    mon.RunStateMachine(eEvStop);
    EXPECT_EQ(env.log, "started kernel4 drain close stopped ");
    EXPECT_FALSE(env.active);
}

TEST(Monitor, PrepareWhileRunningClosesResetsAndStopsAtTheExistingFile)
{
    CFakeEnv env;
    CMTMonMod mon(env);
    mon.RunStateMachine(eEvPrepare);
    mon.RunStateMachine(eEvStart);
    env.log.clear();
    mon.RunStateMachine(eEvPrepare);
    EXPECT_EQ(env.status, 11);
    EXPECT_EQ(env.statusText, "TOF exists");
    EXPECT_EQ(mon.GetState(), eTraceReady);
    EXPECT_FALSE(env.active);
}

TEST(Monitor, ActivationFailuresLeaveReady)
{
    struct { int tcf; int32_t status; const char* failure; const char* text; } cases[] = {
        {-1, -1, "", "no config data for this module"},
        {1, 1, "/main/hd2/trace/trace.tcf: it is empty", "reading TCF /main/hd2/trace/trace.tcf: it is empty"},
        {2, 2, "", "reading TCF"},
        {5, 5, "", "reading TCF"},
    };
    for (const auto& c : cases) {
        CFakeEnv env;
        env.tcfResult = c.tcf;
        env.tcfFailure = c.failure;
        CMTMonMod mon(env);
        mon.RunStateMachine(eEvPrepare);
        EXPECT_EQ(env.status, c.status);
        EXPECT_EQ(env.statusText, c.text);
        EXPECT_EQ(mon.GetState(), eTraceReady);
        EXPECT_FALSE(env.active);
    }
    // The task list cannot be read: "writing TOF", nothing is activated.
    CFakeEnv noTaskList;
    noTaskList.tasksOk = false;
    CMTMonMod stopped(noTaskList);
    stopped.RunStateMachine(eEvPrepare);
    EXPECT_EQ(noTaskList.status, 10);
    EXPECT_EQ(noTaskList.statusText, "writing TOF");
    EXPECT_EQ(stopped.GetState(), eTraceReady);
    EXPECT_FALSE(noTaskList.active);

    CFakeEnv noRegion;
    noRegion.canCreate = false;
    CMTMonMod mon(noRegion);
    mon.RunStateMachine(eEvActivateOrStart);
    EXPECT_EQ(mon.GetState(), eTraceInitial);
}

TEST(Monitor, TimersFollowTheConfiguredTimes)
{
    struct Case {
        const char* what;
        int64_t start, stop;   // seconds relative to now, 0 = none
        uint32_t duration;
        int64_t startTimer, stopTimer;  // ms, -1 = no timer
        bool startAtOnce;
    } cases[] = {
        {"start 10 s ahead", 10, 0, 0, 10000, -1, false},
        {"start in the past", -5, 0, 0, -1, -1, true},
        {"stop 60 s, duration 30 s", 0, 60, 30, -1, 30000, false},
        {"duration alone", 0, 0, 45, -1, 45000, false},
        {"start ahead and stop after it", 10, 70, 0, 10000, 70000, false},
        {"stop before the start", 10, 5, 0, -1, -1, false},
        {"nothing configured", 0, 0, 0, -1, -1, false},
    };
    for (const auto& c : cases) {
        CFakeEnv env;
        const uint32_t base = 1000;
        env.now = Stamp(base);
        env.startTime = c.start != 0 ? Stamp(static_cast<uint32_t>(base + c.start)) : 0;
        env.stopTime = c.stop != 0 ? Stamp(static_cast<uint32_t>(base + c.stop)) : 0;
        env.duration = c.duration;
        CMTMonMod mon(env);
        mon.RunStateMachine(eEvPrepare);
        int64_t startTimer = -1, stopTimer = -1;
        for (const auto& t : env.timers) {
            if (t.which == 0) { startTimer = t.ms; EXPECT_EQ(t.event, eEvStart); }
            if (t.which == 1) { stopTimer = t.ms; EXPECT_EQ(t.event, eEvStop); }
        }
        EXPECT_EQ(startTimer, c.startTimer) << c.what;
        EXPECT_EQ(stopTimer, c.stopTimer) << c.what;
        EXPECT_EQ(!env.posted.empty(), c.startAtOnce) << c.what;
    }
}

TEST(Monitor, StoppingCancelsPendingTimers)
{
    CFakeEnv env;
    env.duration = 30;
    CMTMonMod mon(env);
    mon.RunStateMachine(eEvPrepare);
    ASSERT_EQ(env.timers.size(), 1u);
    mon.RunStateMachine(eEvStopByCommand);
    EXPECT_TRUE(env.timers.empty());
}

TEST(Monitor, TimeDifferenceUsesSecondsAndFraction)
{
    const uint64_t a = Stamp(100);
    const uint64_t half = Stamp(100) | (static_cast<uint64_t>(1u << 23) << 8);
    EXPECT_EQ(CMTMonMod::DiffMs(a, half), 500);
    EXPECT_EQ(CMTMonMod::DiffMs(half, a), -500);
    EXPECT_EQ(CMTMonMod::DiffMs(a, Stamp(160)), 60000);
}

// MMS timers over the module's software timers, driven tick by tick.
#include "CMmsTimer.h"

#include "CTimerControl.h"
#include "InProcessHost.h"

#include <gtest/gtest.h>

namespace {

int g_calls = 0;
std::uint32_t g_value = 0;
void* g_pointer = nullptr;
void Callback(std::uint32_t value, void* pointer)
{
    ++g_calls;
    g_value = value;
    g_pointer = pointer;
}

void Ticks(int n)
{
    for (int i = 0; i < n; ++i) RCTimerControl::CTimerControl::GetInstance().ProcessTick();
}

} // namespace

TEST(MmsTimer, OneShotAndCyclicTimersCallBackAndOnlyOneShotOnesStop)
{
    Host::BindInProcess();
    RCTimerControl::CTimerControl::GetInstance().SetMsPerTick(20);
    EXPECT_EQ(MMS::CMmsTimer::Create(1, nullptr, nullptr), nullptr);
    int cookie = 0;
    MMS::CMmsTimer* once = MMS::CMmsTimer::Create(7, Callback, &cookie);
    ASSERT_NE(once, nullptr);
    MMS::MmsCppApi_TimerStart(once, 100);
    EXPECT_TRUE(MMS::MmsCppApi_TimerIsRunning(once));
    Ticks(10);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_value, 7u);
    EXPECT_EQ(g_pointer, &cookie);
    MMS::MmsCppApi_TimerStart(once, 100);
    MMS::MmsCppApi_TimerStop(once);
    Ticks(10);
    EXPECT_EQ(g_calls, 1);

    MMS::CMmsTimer* cyclic = MMS::CMmsTimer::Create(8, Callback, nullptr);
    ASSERT_NE(cyclic, nullptr);
    MMS::MmsCppApi_TimerStartCyclic(cyclic, 100);
    MMS::MmsCppApi_TimerStop(cyclic);   // not a running one-shot timer: runs on
    Ticks(12);
    EXPECT_GE(g_calls, 3);
    int before = g_calls;
    MMS::MmsCppApi_TimerDelete(cyclic);   // deleting ends it
    Ticks(12);
    EXPECT_EQ(g_calls, before);
    MMS::MmsCppApi_TimerDelete(once);
    MMS::MmsCppApi_TimerStart(nullptr, 10);
    EXPECT_FALSE(MMS::MmsCppApi_TimerIsRunning(nullptr));
}

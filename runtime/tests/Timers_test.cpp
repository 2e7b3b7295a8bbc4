#include <gtest/gtest.h>

#include <vector>

#include "CTimerControl.h"
#include "MemMgmt.h"
#include "TestSupport.h"

using namespace RCTimerControl;

namespace {

struct SListener : INotifyControl {
  explicit SListener(std::vector<int>* log = nullptr, int id = 0) : log(log), id(id) {}
  void Notify() override {
    ++count;
    if (log != nullptr) log->push_back(id);
  }
  std::vector<int>* log;
  int id;
  int count = 0;
};

class Timers : public ::testing::Test {
 protected:
  Timers() { control.SetMsPerTick(20); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) control.ProcessTick();
  }
  CTimerControl control;
};

}  // namespace

TEST_F(Timers, SingleShotExpiresOnFifthTickCountingTheQueueingTick) {
  CTimer t(control);
  SListener l;
  t.RegisterListener(&l);
  t.Start(100);
  EXPECT_EQ(t.GetRemainingTime(), 100);  // not yet queued: the whole time
  Ticks(1);
  EXPECT_EQ(t.GetRemainingTime(), 80);
  Ticks(3);
  EXPECT_EQ(l.count, 0);
  EXPECT_TRUE(t.IsRunning());
  Ticks(1);
  EXPECT_EQ(l.count, 1);
  EXPECT_TRUE(t.IsElapsed());
  Ticks(10);
  EXPECT_EQ(l.count, 1);
}

TEST_F(Timers, ZeroTimeElapsesAtNextTick) {
  CTimer t(control);
  SListener l;
  t.RegisterListener(&l);
  t.Start(0);
  EXPECT_TRUE(t.IsElapsed());
  Ticks(1);
  EXPECT_EQ(l.count, 1);
}

TEST_F(Timers, CyclicNotifiesEverySecondTickUntilReset) {
  CTimer t(control);
  SListener l;
  t.RegisterListener(&l);
  t.StartCyclic(40);
  Ticks(8);
  EXPECT_EQ(l.count, 4);
  EXPECT_TRUE(t.IsCyclic());
  t.Reset();
  EXPECT_TRUE(t.IsReset());
  Ticks(8);
  EXPECT_EQ(l.count, 4);
  EXPECT_EQ(control.GetQueuedCount(), 0u);
}

TEST_F(Timers, RestartAfterResetRunsTheFullTimeAgain) {
  CTimer t(control);
  SListener l;
  t.RegisterListener(&l);
  t.Start(100);
  Ticks(3);
  t.Reset();
  t.Start();
  Ticks(4);
  EXPECT_EQ(l.count, 0);
  Ticks(1);
  EXPECT_EQ(l.count, 1);
}

TEST_F(Timers, ReStartSubtractsTheElapsedTime) {
  CTimer t(control);
  SListener l;
  t.RegisterListener(&l);
  t.Start(200);
  Ticks(4);  // 60 ms elapsed (the queueing tick counts as one)
  EXPECT_EQ(t.GetElapsedTime(), 80);
  t.ReStart(200);  // 120 ms = 6 ticks left
  Ticks(5);
  EXPECT_EQ(l.count, 0);
  Ticks(1);
  EXPECT_EQ(l.count, 1);
}

TEST_F(Timers, NegativeAndInfiniteTimes) {
  RuntimeTest::CCapturedOutput out;
  CTimer t(control);
  SListener l;
  t.RegisterListener(&l);
  t.SetTime(60);
  t.SetTime(-5);
  EXPECT_EQ(t.GetTime(), 60);
  EXPECT_EQ(out.CountMessages("to pass negative time value (-5)"), 1);
  t.Start(-1);
  Ticks(100);
  EXPECT_EQ(l.count, 0);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.GetRemainingTime(), -1);
}

TEST_F(Timers, MisuseIsReported) {
  RuntimeTest::CCapturedOutput out;
  CTimer t(control);
  t.Start();
  EXPECT_EQ(t.GetState(), kNew);
  EXPECT_EQ(out.CountMessages("Unallowed access to CTimer ::Start()"), 1);
  control.SetMsPerTick(0);
  EXPECT_EQ(control.GetMsPerTick(), 20);
  EXPECT_EQ(out.CountMessages("wrong value of MsPerTick: 0"), 1);
}

TEST_F(Timers, SameDueTickNotifiesLaterQueuedFirst) {
  std::vector<int> order;
  CTimer a(control), b(control);
  SListener la(&order, 1), lb(&order, 2);
  a.RegisterListener(&la);
  b.RegisterListener(&lb);
  a.Start(60);
  Ticks(1);
  b.Start(40);  // queued one tick later, due at the same tick
  Ticks(2);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(Timers, DestroyedTimerLeavesEveryList) {
  SListener l;
  {
    CTimer t(control);
    t.RegisterListener(&l);
    t.Start(40);
    Ticks(1);
    EXPECT_EQ(control.GetQueuedCount(), 1u);
  }
  EXPECT_EQ(control.GetQueuedCount(), 0u);
  {
    CTimer u(control);
    u.Start(40);  // only on the start list
  }
  Ticks(5);
  EXPECT_EQ(l.count, 0);
}

TEST(NullTimer, CreateFallsBackAndDestroyLeavesIt) {
  RuntimeTest::CCapturedOutput out;
  ITimer* t = CreateTimer(149, 8);  // pool 8 cannot allocate
  EXPECT_EQ(t, &CNullTimer::GetInstance());
  t->Start(10);
  EXPECT_FALSE(t->IsRunning());
  EXPECT_EQ(out.CountMessages("Unallowed access to CNullTimer::Start()"), 1);
  EXPECT_EQ(out.CountMessages("Unallowed access to CNullTimer::IsRunning()"), 1);
  DestroyTimer(t);
  ITimer* real = CreateTimer(194, 1);
  EXPECT_NE(real, &CNullTimer::GetInstance());
  DestroyTimer(real);
}

TEST_F(Timers, ManyRunningTimersDoNotSlowAnEmptyTick) {
  std::vector<CTimer*> timers;
  for (int i = 0; i < 10000; ++i) {
    timers.push_back(new (194, 1) CTimer(control));
    timers.back()->Start(20 * (100 + i % 3000));
  }
  Ticks(1);
  EXPECT_EQ(control.GetQueuedCount(), 10000u);
  Ticks(50);  // nothing due yet
  EXPECT_EQ(control.GetQueuedCount(), 10000u);
  Ticks(100);
  EXPECT_LT(control.GetQueuedCount(), 10000u);
  for (CTimer* t : timers) delete t;
  EXPECT_EQ(control.GetQueuedCount(), 0u);
}

#include <atomic>
#include <chrono>

#include <thread>

#include "WaitFor.h"

namespace {

// A listener on the heap, deleted together with its timer: the sanitizers
// report any notification that reaches it after that.
struct SOwnedListener : INotifyControl {
  void Notify() override { count.fetch_add(1); }
  std::atomic<int> count{0};
};

// A one-shot timer whose listener deletes the timer and itself from within
// its notification, on the tick task.
struct SSelfDeleting : INotifyControl {
  explicit SSelfDeleting(CTimerControl& control, std::atomic<int>& done) : timer(new CTimer(control)), done(done) {
    timer->RegisterListener(this);
  }
  void Notify() override {
    delete timer;
    done.fetch_add(1);
    delete this;
  }
  CTimer* timer;
  std::atomic<int>& done;
};

}  // namespace

// Owners on several tasks create cyclic timers, start them again, reset and
// delete them while the tick task queues and expires them (1 ms per tick, so
// every timer is due within a few ticks). A timer or listener that is gone
// must never be touched again: under the sanitizers any touch stops the test.
TEST(TimerChurn, TimersDeletedOnOtherTasksWhileTheTickTaskExpiresThem) {
  CTimerControl control;
  control.SetMsPerTick(1);
  std::atomic<bool> stop{false};
  std::thread tick([&] {
    while (!stop.load()) {
      control.ProcessTick();
      std::this_thread::yield();
    }
  });
  constexpr int kOwners = 8;
  constexpr int kTimersPerOwner = 1500;
  std::atomic<int> selfDeleted{0};
  std::vector<std::thread> owners;
  for (int o = 0; o < kOwners; ++o) {
    owners.emplace_back([&, o] {
      for (int i = 0; i < kTimersPerOwner; ++i) {
        auto* listener = new SOwnedListener;
        auto* timer = new CTimer(control);
        timer->RegisterListener(listener);
        timer->StartCyclic(1 + (i + o) % 3);
        switch (i % 5) {
          case 0:  // deleted while it may still be on the start list
            break;
          case 1:  // deleted right after an expiry, while the next may run
            DaruTest::WaitFor([&] { return listener->count.load() > 0; }, 2000, 0);
            break;
          case 2:  // started again and reset between expiries
            DaruTest::WaitFor([&] { return listener->count.load() > 0; }, 2000, 0);
            timer->ReStart(2);
            timer->StartCyclic(1);
            timer->Reset();
            timer->StartCyclic(2);
            break;
          case 3:  // reset first, as the module's timer wrapper does
            DaruTest::WaitFor([&] { return listener->count.load() > 1; }, 2000, 0);
            timer->Reset();
            break;
          default:  // a one-shot that ends itself in its notification
            (new SSelfDeleting(control, selfDeleted))->timer->Start(1 + i % 2);
            break;
        }
        delete timer;
        delete listener;
      }
    });
  }
  for (std::thread& t : owners) t.join();
  const int selfDeleting = kOwners * ((kTimersPerOwner + 4) / 5);
  EXPECT_TRUE(DaruTest::WaitFor([&] { return selfDeleted.load() == selfDeleting; }, 10000));
  stop = true;
  tick.join();
  EXPECT_EQ(control.GetQueuedCount(), 0u);
}

#include "CTimerTickTask.h"
#include "CTaskController.h"
#include "STaskParameter.h"
#include "Task.h"

TEST(CTimerTickTask, TwentyMillisecondTickDrivesTheTimers) {
  General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
  struct SCount : INotifyControl {
    void Notify() override { ++count; }
    std::atomic<int> count{0};
  } listener;
  CTimerTickTask* tick = CTimerTickTask::GetInstance();  // sets 20 ms per tick
  ITimer* timer = CreateTimer(194, 1);
  timer->RegisterListener(&listener);
  timer->StartCyclic(100);
  CTimerControl& control = CTimerControl::GetInstance();
  ASSERT_EQ(tick->StartTick(), 0);
  EXPECT_EQ(control.GetMsPerTick(), 20);
  // Wait for 50 ticks (a second), with a bound, rather than for a fixed
  // time: on a loaded machine the task may fall behind, never ahead.
  const std::uint32_t startTick = control.GetTickCount();
  const int startCount = listener.count.load();
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  while (control.GetTickCount() - startTick < 50 && std::chrono::steady_clock::now() < deadline) {
    Platform::taskDelay(1);
  }
  const std::uint32_t ticks = control.GetTickCount() - startTick;
  const int notified = listener.count.load() - startCount;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_GE(ticks, 50u) << "the tick task does not run";
  EXPECT_LE(ticks * 20, static_cast<std::uint32_t>(elapsed.count()) + 40) << "ticks come no faster than every 20 ms";
  // The cyclic 100 ms timer fires on every fifth tick.
  EXPECT_NEAR(notified, static_cast<double>(ticks) / 5.0, 2.0);
  char name[32];
  EXPECT_TRUE(Platform::taskNameGet(CTimerTickTask::GetInstance()->GetTaskId(), name, sizeof(name)));
  EXPECT_STREQ(name, "tCTmrCtrl");
  timer->Reset();
  DestroyTimer(timer);
}

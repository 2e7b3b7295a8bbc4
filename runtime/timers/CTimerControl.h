// RCTimerControl::CTimerControl: the one timer control (singleton). Its tick
// processing runs once per tick on the tick task: it moves reset and started
// timers into or out of the expiry queue and notifies the listeners of the
// timers due at this tick (while no list lock is held).
//
// The expiry queue is kept per due tick (a wheel of slots), so a tick costs
// work proportional to the timers started, reset or expiring in it, not to
// the number of running timers. Among timers due at the same tick the one
// queued later is notified first.
//
// A timer may be deleted on any task at any time, also while the tick task
// holds it: deletion takes it off every list under the lists' mutexes and,
// when its listener is being notified right then, waits until the listener
// returns. An owner therefore must not delete a timer while it holds a lock
// that the timer's listener takes.
#pragma once

#include <cstdint>

#include "CMutex.h"
#include "CTimer.h"
#include "ITimer.h"
#include "Types.h"

namespace RCTimerControl {

class CDefaultNotify : public INotifyControl {
 public:
  static CDefaultNotify& GetInstance();
  void Notify() override {}
};

class CTimerControl : public ITimerControl {
 public:
  static CTimerControl& GetInstance();

  // Control of its own (tests); the singleton is the one the tick drives.
  CTimerControl();
  ~CTimerControl() override;
  CTimerControl(const CTimerControl&) = delete;
  CTimerControl& operator=(const CTimerControl&) = delete;

  void ProcessTick() override;
  // ms below 1 is reported and ignored.
  void SetMsPerTick(std::int32_t ms) override;
  std::int32_t GetMsPerTick() const { return m_MsPerTick; }
  std::uint32_t GetTickCount() const { return m_TickCount; }
  std::uint32_t GetQueuedCount() const { return m_QueuedCount; }

  std::int32_t MsToTicks(std::int32_t ms) const { return ms == -1 ? -1 : ms / m_MsPerTick; }
  std::int32_t TicksToMs(std::int32_t ticks) const { return ticks == -1 ? -1 : ticks * m_MsPerTick; }

 private:
  friend class CTimer;
  static constexpr std::uint32_t kSlots = 4096;

  void AddTimer2StartList(CTimer* timer);
  void AddTimer2ResetList(CTimer* timer);
  void ExtractTimer(CTimer* timer);  // caller holds the queue lock
  // Takes the timer off the start or reset ring (its link member) when it
  // is on it; caller holds that ring's lock.
  void Unlink(CTimer* CTimer::*next, CTimer* timer);
  // Also waits while the tick task notifies the timer's listener (unless
  // called on the tick task itself).
  void ExtractTimerFromAllLists(CTimer* timer);
  void EndNotification();  // caller holds the queue lock
  void InsertTimerCommon(CTimer* timer, std::int32_t counted);  // caller holds the queue lock
  bool TakeLock(General::CMutex& mutex, const char* operation);
  void GiveLock(General::CMutex& mutex, const char* operation);

  volatile std::int32_t m_MsPerTick;
  volatile std::uint32_t m_TickCount;
  CTimer* m_Sentinel;
  General::CMutex m_QueueMutex;
  General::CMutex m_StartMutex;
  General::CMutex m_ResetMutex;
  INotifyControl* m_DefaultNotify;
  CTimer* m_Slots[kSlots];
  std::uint32_t m_QueuedCount;
  // The timer whose listener the tick task is notifying (under the queue
  // lock), and the owners waiting for that notification to end.
  CTimer* m_Notifying;
  long m_NotifyingTask;
  int m_NotifyWaiters;
  Platform::SEM_ID m_NotifyDone;  // counting semaphore: one give per waiter
};

}  // namespace RCTimerControl

#include "CNullTimer.h"

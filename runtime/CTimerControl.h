// RCTimerControl::CTimerControl: the one timer control (singleton). Its tick
// processing runs once per tick on the tick task: it moves reset and started
// timers into or out of the expiry queue and notifies the listeners of the
// timers due at this tick (while no list lock is held).
//
// The expiry queue is kept per due tick (a wheel of slots), so a tick costs
// work proportional to the timers started, reset or expiring in it, not to
// the number of running timers. Among timers due at the same tick the one
// queued later is notified first.
#pragma once

#include <cstdint>

#include "CMutex.h"
#include "CTimer.h"
#include "ITimer.h"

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
  void ExtractTimerFromAllLists(CTimer* timer);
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
};

// Stands in when a timer cannot be created: every operation reports and does
// nothing; the getters answer 0 and the tests false.
class CNullTimer : public ITimer {
 public:
  static CNullTimer& GetInstance();

  void RegisterListener(INotifyControl*) override { Report("RegisterListener()"); }
  void SetTime(std::int32_t) override { Report("SetTime()"); }
  std::int32_t GetTime() const override { return Report("GetTime()"), 0; }
  void Start() override { Report("Start_void()"); }
  void Start(std::int32_t) override { Report("Start()"); }
  void ReStart(std::int32_t) override { Report("ReStart()"); }
  void StartCyclic() override { Report("StartCyclic_void()"); }
  void StartCyclic(std::int32_t) override { Report("StartCyclic()"); }
  void Reset() override { Report("Reset()"); }
  std::int32_t GetState() const override { return Report("GetState()"), 0; }
  std::int32_t GetRemainingTime() const override { return Report("GetRemainingTime()"), 0; }
  std::int32_t GetElapsedTime() const override { return Report("GetElapsedTime()"), 0; }
  bool IsElapsed() const override { return Report("IsElapsed()"), false; }
  bool IsRunning() const override { return Report("IsRunning()"), false; }
  bool IsReset() const override { return Report("IsReset()"), false; }
  bool IsCyclic() const override { return Report("IsCyclic()"), false; }

 private:
  static void Report(const char* operation);
};

}  // namespace RCTimerControl

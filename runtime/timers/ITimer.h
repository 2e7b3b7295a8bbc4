// Software timers driven by the 20 ms tick of "tCTmrCtrl".
//
// A component creates its timers with RCTimerControl::CreateTimer (consumer,
// pool) and drives them through ITimer; a listener (INotifyControl) is told
// on the tick task when a timer expires. Times are milliseconds, converted to
// ticks with the control's ms per tick (truncating); -1 is infinite.
// Timer states: 1 new, 2 reset, 3 running once, 4 elapsed, 5 running
// cyclically.
#pragma once

#include <cstdint>

class INotifyControl {
 public:
  virtual void Notify() = 0;
  virtual ~INotifyControl() = default;
};

namespace RCTimerControl {

enum ETimerState : std::int32_t {
  kNew = 1,
  kReset = 2,
  kRunning = 3,
  kElapsed = 4,
  kCyclic = 5,
};

class ITimer {
 public:
  virtual void RegisterListener(INotifyControl* listener) = 0;
  virtual void SetTime(std::int32_t ms) = 0;
  virtual std::int32_t GetTime() const = 0;
  virtual void Start() = 0;
  virtual void Start(std::int32_t ms) = 0;
  virtual void ReStart(std::int32_t ms) = 0;
  virtual void StartCyclic() = 0;
  virtual void StartCyclic(std::int32_t ms) = 0;
  virtual void Reset() = 0;
  virtual std::int32_t GetState() const = 0;
  virtual std::int32_t GetRemainingTime() const = 0;
  virtual std::int32_t GetElapsedTime() const = 0;
  virtual bool IsElapsed() const = 0;
  virtual bool IsRunning() const = 0;
  virtual bool IsReset() const = 0;
  virtual bool IsCyclic() const = 0;
  virtual ~ITimer() = default;
};

class ITimerControl {
 public:
  virtual void ProcessTick() = 0;
  virtual void SetMsPerTick(std::int32_t ms) = 0;
  virtual ~ITimerControl() = default;
};

// A new timer under the consumer and pool, or the shared CNullTimer when it
// cannot be allocated.
ITimer* CreateTimer(int consumerId, int poolId);
// Deletes the timer unless it is null or the CNullTimer.
void DestroyTimer(ITimer* timer);

}  // namespace RCTimerControl

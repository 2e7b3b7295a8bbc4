// RCTimerControl::CTimer: a software timer of the timer control. The owner's
// task starts and resets it (through the control's start and reset lists);
// only the tick task moves it in the expiry queue.
#pragma once

#include <cstdint>

#include "ITimer.h"

namespace RCTimerControl {

class CTimerControl;

class CTimer : public ITimer {
 public:
  explicit CTimer(CTimerControl& control);
  ~CTimer() override;
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  void RegisterListener(INotifyControl* listener) override;
  void SetTime(std::int32_t ms) override;
  std::int32_t GetTime() const override;
  void Start() override;
  void Start(std::int32_t ms) override;
  void ReStart(std::int32_t ms) override;
  void StartCyclic() override;
  void StartCyclic(std::int32_t ms) override;
  void Reset() override;
  std::int32_t GetState() const override { return m_State; }
  std::int32_t GetRemainingTime() const override;
  std::int32_t GetElapsedTime() const override;
  bool IsElapsed() const override { return m_State == kElapsed; }
  bool IsRunning() const override { return m_State == kRunning; }
  bool IsReset() const override { return m_State == kReset; }
  bool IsCyclic() const override { return m_State == kCyclic; }

  std::int32_t GetTicks() const { return m_Ticks; }

 private:
  friend class CTimerControl;
  void Activate(std::int32_t state);

  std::int32_t m_Ticks;  // -1 infinite
  std::uint32_t m_DueTick;
  std::uint32_t m_StartTick;
  CTimer* m_NextStart;  // ring through the control's sentinel; null when off it
  CTimer* m_NextReset;
  INotifyControl* m_Listener;
  volatile std::int32_t m_State;
  // expiry queue node
  CTimer* m_QueueNext;
  CTimer* m_QueuePrevious;
  bool m_Queued;
  std::uint32_t m_Slot;  // slot of the expiry queue while queued
  CTimerControl& m_Control;
};

}  // namespace RCTimerControl

// RCTimerControl::CTimerTickTask: the task "tCTmrCtrl" that reads one tick
// every 20 ms from "/timer/0" and runs the timer control's tick processing.
// The module base's start-up step "Initializing 1ms Timer" calls StartTick.
#pragma once

#include "CTask.h"

namespace RCTimerControl {

class CTimerTickTask : public General::CTask {
 public:
  static constexpr int kMsPerTick = 20;

  static CTimerTickTask* GetInstance();

  // Opens "/timer/0", sets 20 ms per tick, creates and starts the task;
  // 0 when both succeed, else -1.
  int StartTick();
  void Run() override;
  ~CTimerTickTask() override;

 private:
  CTimerTickTask();
  int m_Device;
};

}  // namespace RCTimerControl

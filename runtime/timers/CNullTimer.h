#pragma once

#include <cstdint>

#include "ITimer.h"

namespace RCTimerControl {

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

// A timer of the log framework: runs its body once (or periodically) after
// a delay. States: 0 none, 1 created, 2 running, 3 stopped, 4 failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "CLogOs.h"
#include "CTaskObject.h"
#include "LogStatus.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CTimerObject {
 public:
  enum EState : int { kNone = 0, kCreated = 1, kRunning = 2, kStopped = 3, kFailed = 4 };

  // `defaultMs` is the delay Start(0) takes.
  CTimerObject(const STaskRecord& record, std::function<void()> body, uint32_t defaultMs = 0,
               bool periodic = false);
  virtual ~CTimerObject();
  CTimerObject(const CTimerObject&) = delete;
  CTimerObject& operator=(const CTimerObject&) = delete;

  // From states 1 and 3: arms the timer (0 takes the default), state 2.
  TStatus Start(uint32_t milliseconds);
  // From state 2: state 3.
  TStatus Stop();
  TStatus Cancel() { return Stop(); }
  int GetState() const { return m_State.load(); }

 private:
  void Loop();

  STaskRecord m_Record;
  std::function<void()> m_Body;
  uint32_t m_DefaultMs;
  bool m_Periodic;
  std::atomic<int> m_State{kNone};
  std::atomic<uint32_t> m_DelayMs{0};
  std::atomic<bool> m_Quit{false};
  Os::CEvent m_Armed;
  Os::CEvent m_Quitted;
  bool m_HasTask = false;
};

}  // namespace FirmwareBase::ApplicationFramework::Log

// General::CLockBase: base of the lock classes (CMutex, CFastMutex,
// CTaskLock). Lock and Unlock answer 0 on success and 5 on failure (the
// operating system's error number stays in the task's errno). Time-outs are
// milliseconds; -1 waits for ever, 0 polls.
#pragma once

#include <cstdint>

namespace General {

class CTaskEvent;

class CLockBase {
 public:
  static constexpr int kOk = 0;
  static constexpr int kFailed = 5;

  virtual ~CLockBase() = default;
  virtual int Lock(int timeoutMs) = 0;
  virtual int Unlock() = 0;
  // Asks for the task event's mask to be sent to the calling task when the
  // lock becomes free.
  virtual int AttachEvent(CTaskEvent* event) = 0;
  virtual int DetachEvent() = 0;

 protected:
  CLockBase() = default;
  CLockBase(const CLockBase&) = delete;
  CLockBase& operator=(const CLockBase&) = delete;

  std::intptr_t m_Semaphore = 0;  // operating-system handle; 0 when none
};

}  // namespace General

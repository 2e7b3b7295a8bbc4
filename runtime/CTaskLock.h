// General::CTaskLock: a lock that disables preemption of the calling task
// (the process's task lock). Unlock re-enables it and, when a task event is
// attached, sends the event. 0 on success, 5 on failure.
#pragma once

#include "CLockBase.h"

namespace General {

class CTaskLock : public CLockBase {
 public:
  explicit CTaskLock(bool lockNow = false);
  ~CTaskLock() override = default;

  int Lock(int timeoutMs) override;
  int Unlock() override;
  int AttachEvent(CTaskEvent* event) override;
  int DetachEvent() override;

 private:
  CTaskEvent* m_Event;
};

// General::CBSemaphore: binary semaphore; Take/Give/Flush answer the
// operating system's 0 or -1 (-1 when no semaphore exists).
class CBSemaphore {
 public:
  CBSemaphore();
  explicit CBSemaphore(bool full);
  // Named semaphore; created when create is set.
  CBSemaphore(const char* name, bool create, bool full);
  ~CBSemaphore();
  CBSemaphore(const CBSemaphore&) = delete;
  CBSemaphore& operator=(const CBSemaphore&) = delete;

  int Take(int timeoutMs);
  int Give();
  int Flush();
  bool IsValid() const { return m_Semaphore != 0; }

 private:
  long m_Semaphore;
  bool m_Named;
};

// General::CTaskDelay: sleeps in clock ticks (0 ticks only yields).
class CTaskDelay {
 public:
  CTaskDelay() : m_Ticks(0) {}
  int Delay(int ms);
  void SetDelay(int ms);
  int Delay();
  int GetTicks() const { return m_Ticks; }

 private:
  int m_Ticks;
};

}  // namespace General

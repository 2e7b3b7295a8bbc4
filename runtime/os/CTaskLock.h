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

}  // namespace General

#include "CBSemaphore.h"
#include "CTaskDelay.h"

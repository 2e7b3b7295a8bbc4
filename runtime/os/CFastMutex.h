#pragma once

#include "CLockBase.h"

namespace General {

// General::CFastMutex: binary semaphore without owner; a task that takes it
// twice blocks itself. Created taken when lockNow is set.
class CFastMutex : public CLockBase {
 public:
  explicit CFastMutex(bool lockNow = false);
  ~CFastMutex() override;

  int Lock(int timeoutMs) override;
  int Unlock() override;
  int AttachEvent(CTaskEvent* event) override;
  int DetachEvent() override;
};

}  // namespace General

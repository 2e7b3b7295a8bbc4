// General::CMutex: mutual-exclusion lock for sections that may block and
// nest in one task (recursive, priority-inversion safe). Lock(ms): -1 waits
// for ever, 0 polls; 0 on success, 5 on failure or time-out.
#pragma once

#include "CLockBase.h"

namespace General {

class CMutex : public CLockBase {
 public:
  explicit CMutex(bool lockNow = false);
  ~CMutex() override;

  int Lock(int timeoutMs) override;
  int Unlock() override;
  int AttachEvent(CTaskEvent* event) override;
  int DetachEvent() override;
};

}  // namespace General

#include "CFastMutex.h"

#include "CTaskLock.h"

#include "CTaskEvent.h"
#include "CallError.h"
#include "OsTicks.h"
#include "Sem.h"
#include "Task.h"

namespace General {

CTaskLock::CTaskLock(bool lockNow) : m_Event(nullptr) {
  if (lockNow) Lock(-1);
}

int CTaskLock::Lock(int) { return Platform::taskLock() == Platform::OK ? kOk : kFailed; }

int CTaskLock::Unlock() {
  bool unlocked = Platform::taskUnlock() == Platform::OK;
  bool sent = m_Event == nullptr || m_Event->Send();
  // Success is the re-enabling (and the event, when one is attached).
  return unlocked && sent ? kOk : kFailed;
}

int CTaskLock::AttachEvent(CTaskEvent* event) {
  m_Event = event;
  return kOk;
}

int CTaskLock::DetachEvent() {
  m_Event = nullptr;
  return kOk;
}

}  // namespace General

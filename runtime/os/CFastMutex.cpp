#include "CFastMutex.h"

#include "CTaskEvent.h"
#include "CallError.h"
#include "OsTicks.h"
#include "Sem.h"

namespace General {

CFastMutex::CFastMutex(bool lockNow) {
  m_Semaphore = Platform::semBCreate(Platform::SEM_Q_PRIORITY, lockNow ? Platform::SEM_EMPTY : Platform::SEM_FULL);
  if (m_Semaphore == 0) CallError(2090, 0, 200, ".\\Src\\CFastMutex(31)");
}

CFastMutex::~CFastMutex() {
  Platform::SEM_ID id = m_Semaphore;
  m_Semaphore = 0;
  if (id != 0 && Platform::semDelete(id) != Platform::OK) CallError(2091, 0, 200, ".\\Src\\CFastMutex(41)");
}

int CFastMutex::Lock(int timeoutMs) {
  if (m_Semaphore == 0) return kFailed;
  return Platform::semTake(m_Semaphore, MsToTicks(timeoutMs)) == Platform::OK ? kOk : kFailed;
}

int CFastMutex::Unlock() {
  if (m_Semaphore == 0) return kFailed;
  return Platform::semGive(m_Semaphore) == Platform::OK ? kOk : kFailed;
}

int CFastMutex::AttachEvent(CTaskEvent* event) {
  if (m_Semaphore == 0 || event == nullptr) return kFailed;
  return Platform::semEvStart(m_Semaphore, event->GetMask(), 0) == Platform::OK ? kOk : kFailed;
}

int CFastMutex::DetachEvent() {
  if (m_Semaphore == 0) return kFailed;
  return Platform::semEvStop(m_Semaphore) == Platform::OK ? kOk : kFailed;
}

}  // namespace General

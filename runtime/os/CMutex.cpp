#include "CMutex.h"

#include "CallError.h"
#include "CTaskEvent.h"
#include "OsTicks.h"
#include "Sem.h"
#include "Tick.h"

namespace General {

int MsToTicks(int ms) {
  if (ms < 0) return -1;
  static const int rate = Platform::sysClkRateGet();
  return static_cast<int>(static_cast<long long>(ms) * rate / 1000);
}

CMutex::CMutex(bool lockNow) {
  m_Semaphore =
      Platform::semMCreate(Platform::SEM_Q_PRIORITY | Platform::SEM_DELETE_SAFE | Platform::SEM_INVERSION_SAFE);
  if (m_Semaphore == 0) {
    CallError(2088, 0, 200, ".\\Src\\CMutex(45)");
    return;
  }
  if (lockNow) Lock(-1);
}

CMutex::~CMutex() {
  Platform::SEM_ID id = m_Semaphore;
  m_Semaphore = 0;
  if (id != 0 && Platform::semDelete(id) != Platform::OK) CallError(2089, 0, 200, ".\\Src\\CMutex(56)");
}

int CMutex::Lock(int timeoutMs) {
  if (m_Semaphore == 0) return kFailed;
  return Platform::semTake(m_Semaphore, MsToTicks(timeoutMs)) == Platform::OK ? kOk : kFailed;
}

int CMutex::Unlock() {
  if (m_Semaphore == 0) return kFailed;
  return Platform::semGive(m_Semaphore) == Platform::OK ? kOk : kFailed;
}

int CMutex::AttachEvent(CTaskEvent* event) {
  if (m_Semaphore == 0 || event == nullptr) return kFailed;
  return Platform::semEvStart(m_Semaphore, event->GetMask(), 0) == Platform::OK ? kOk : kFailed;
}

int CMutex::DetachEvent() {
  if (m_Semaphore == 0) return kFailed;
  return Platform::semEvStop(m_Semaphore) == Platform::OK ? kOk : kFailed;
}

}  // namespace General

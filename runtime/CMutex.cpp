#include "CMutex.h"

#include <chrono>
#include <mutex>
#include <semaphore>

#include "CallError.h"
#include "MemMgmt.h"

namespace General {

namespace {
std::recursive_timed_mutex* AsMutex(std::intptr_t h) { return reinterpret_cast<std::recursive_timed_mutex*>(h); }
std::binary_semaphore* AsSem(std::intptr_t h) { return reinterpret_cast<std::binary_semaphore*>(h); }
}  // namespace

CMutex::CMutex(bool lockNow) {
  auto* m = new (MemConsumer::MEM_OSWRAPPER, MemPool::Common_C) std::recursive_timed_mutex;
  m_Semaphore = reinterpret_cast<std::intptr_t>(m);
  if (m == nullptr) {
    CallError(2088, 0, 200, ".\\Src\\CMutex(45)");
    return;
  }
  if (lockNow) Lock(-1);
}

CMutex::~CMutex() {
  auto* m = AsMutex(m_Semaphore);
  m_Semaphore = 0;
  delete m;
}

int CMutex::Lock(int timeoutMs) {
  auto* m = AsMutex(m_Semaphore);
  if (m == nullptr) return kFailed;
  if (timeoutMs < 0) {
    m->lock();
    return kOk;
  }
  return m->try_lock_for(std::chrono::milliseconds(timeoutMs)) ? kOk : kFailed;
}

int CMutex::Unlock() {
  auto* m = AsMutex(m_Semaphore);
  if (m == nullptr) return kFailed;
  m->unlock();
  return kOk;
}

int CMutex::AttachEvent(CTaskEvent*) { return m_Semaphore != 0 ? kOk : kFailed; }
int CMutex::DetachEvent() { return m_Semaphore != 0 ? kOk : kFailed; }

CFastMutex::CFastMutex(bool lockNow) {
  auto* s = new (MemConsumer::MEM_OSWRAPPER, MemPool::Common_C) std::binary_semaphore(lockNow ? 0 : 1);
  m_Semaphore = reinterpret_cast<std::intptr_t>(s);
  if (s == nullptr) CallError(2090, 0, 200, ".\\Src\\CFastMutex(31)");
}

CFastMutex::~CFastMutex() {
  auto* s = AsSem(m_Semaphore);
  m_Semaphore = 0;
  delete s;
}

int CFastMutex::Lock(int timeoutMs) {
  auto* s = AsSem(m_Semaphore);
  if (s == nullptr) return kFailed;
  if (timeoutMs < 0) {
    s->acquire();
    return kOk;
  }
  return s->try_acquire_for(std::chrono::milliseconds(timeoutMs)) ? kOk : kFailed;
}

int CFastMutex::Unlock() {
  auto* s = AsSem(m_Semaphore);
  if (s == nullptr) return kFailed;
  s->release();
  return kOk;
}

int CFastMutex::AttachEvent(CTaskEvent*) { return m_Semaphore != 0 ? kOk : kFailed; }
int CFastMutex::DetachEvent() { return m_Semaphore != 0 ? kOk : kFailed; }

}  // namespace General

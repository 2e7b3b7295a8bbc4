// General::CScopedLock: holds a lock for the life of a block. The lock is
// taken with a wait for ever; Unlock is called only when Lock succeeded.
#pragma once

#include "CLockBase.h"

namespace General {

class CScopedLock {
 public:
  explicit CScopedLock(CLockBase& lock) : m_Lock(&lock), m_Locked(lock.Lock(-1) == 0) {}
  explicit CScopedLock(CLockBase* lock) : m_Lock(lock), m_Locked(lock != nullptr && lock->Lock(-1) == 0) {}
  ~CScopedLock() {
    if (m_Locked) m_Lock->Unlock();
    m_Locked = false;
  }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

  bool IsLocked() const { return m_Locked; }

 private:
  CLockBase* m_Lock;
  bool m_Locked;
};

}  // namespace General

#include "CBSemaphore.h"

#include "CallError.h"
#include "OsTicks.h"
#include "Sem.h"

namespace General {

CBSemaphore::CBSemaphore() : m_Semaphore(Platform::semBCreate(Platform::SEM_Q_FIFO, Platform::SEM_FULL)), m_Named(false) {
  if (m_Semaphore == 0) CallError(2006, 1, 200, ".\\Src\\CBSemaphore(32)");
}

CBSemaphore::CBSemaphore(bool full)
    : m_Semaphore(Platform::semBCreate(Platform::SEM_Q_FIFO, full ? Platform::SEM_FULL : Platform::SEM_EMPTY)),
      m_Named(false) {
  if (m_Semaphore == 0) CallError(2007, 1, 200, ".\\Src\\CBSemaphore(62)");
}

CBSemaphore::CBSemaphore(const char* name, bool create, bool full)
    : m_Semaphore(Platform::semOpen(name, Platform::SEM_TYPE_BINARY, full ? Platform::SEM_FULL : Platform::SEM_EMPTY,
                                    0, create ? Platform::OM_CREATE : 0, nullptr)),
      m_Named(true) {
  if (m_Semaphore == 0) CallError(2008, 0, 200, ".\\Src\\CBSemaphore(83)");
}

CBSemaphore::~CBSemaphore() {
  if (m_Semaphore == 0) return;
  if (m_Named) {
    Platform::semClose(m_Semaphore);
  } else {
    Platform::semDelete(m_Semaphore);
  }
  m_Semaphore = 0;
}

int CBSemaphore::Take(int timeoutMs) {
  if (m_Semaphore == 0) return -1;
  return Platform::semTake(m_Semaphore, MsToTicks(timeoutMs));
}

int CBSemaphore::Give() {
  if (m_Semaphore == 0) return -1;
  return Platform::semGive(m_Semaphore);
}

int CBSemaphore::Flush() {
  if (m_Semaphore == 0) return -1;
  return Platform::semFlush(m_Semaphore);
}

}  // namespace General

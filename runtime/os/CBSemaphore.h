#pragma once

namespace General {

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

}  // namespace General

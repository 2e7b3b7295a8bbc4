#pragma once
#include <cstdint>
// The one lock of the diagnosis tree. Every change of the folder and
// variable lists, every lookup and every text conversion runs under it, so
// that browsing never meets a folder or variable that is being destroyed.
// The lock is recursive: read and write hooks may use the tree again.
namespace ServiceSystem {

class CTreeLock {
public:
    CTreeLock();
    ~CTreeLock();
    CTreeLock(const CTreeLock&) = delete;
    CTreeLock& operator=(const CTreeLock&) = delete;

private:
    std::intptr_t m_Sem;
};

} // namespace ServiceSystem

#include "CTreeLock.h"

#include <mutex>

namespace ServiceSystem {

namespace {
std::recursive_mutex& TreeMutex()
{
    // Never destroyed: static variables may still leave the tree during exit.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}
} // namespace

CTreeLock::CTreeLock() { TreeMutex().lock(); }
CTreeLock::~CTreeLock() { TreeMutex().unlock(); }

} // namespace ServiceSystem

#include "CTreeLock.h"

#include <atomic>

#include "Platform.h"

namespace ServiceSystem {

namespace {
// A mutual-exclusion semaphore (recursive for its owner), made on first use.
// Before the platform is bound (static construction of the process) it
// cannot be made; the tree is then used by one task only and runs unlocked.
std::atomic<Platform::SEM_ID> g_TreeSem{0};

Platform::SEM_ID TreeSem()
{
    Platform::SEM_ID id = g_TreeSem.load();
    if (id > 0)
        return id;
    const Platform::SEM_ID made =
        Platform::semMCreate(Platform::SEM_Q_PRIORITY | Platform::SEM_INVERSION_SAFE | Platform::SEM_DELETE_SAFE);
    if (made <= 0)
        return 0;
    Platform::SEM_ID expected = 0;
    if (!g_TreeSem.compare_exchange_strong(expected, made)) {
        Platform::semDelete(made);
        return expected;
    }
    return made;
}
} // namespace

CTreeLock::CTreeLock()
{
    m_Sem = TreeSem();
    if (m_Sem > 0)
        Platform::semTake(m_Sem, Platform::WAIT_FOREVER);
}

CTreeLock::~CTreeLock()
{
    if (m_Sem > 0)
        Platform::semGive(m_Sem);
}

} // namespace ServiceSystem

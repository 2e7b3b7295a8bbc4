#include "MemPoolVars.h"

#include <cstdio>

#include "CBaseVar.h"
#include "CMemMgmt.h"
#include "CWatchAgent.h"
#include "MemMgmt.h"

namespace ServiceSystem {

namespace {

class CMemPoolVar : public CBaseVar {
public:
    CMemPoolVar(const char* name, int poolId)
        : CBaseVar(nullptr, name, eStateDiag, "Byte", "", eAccessReadOnly), m_PoolId(poolId)
    {
    }
    ~CMemPoolVar() override { Unregister(); }

    bool ToText(char* buffer, size_t length) const override
    {
        // The largest figure takes 10 digits.
        if (buffer == nullptr || length < 10)
            return false;
        const long bytes = MemMgmt::CMemMgmt::GetInstance().GetAllocatedBytes(m_PoolId);
        const int n = std::snprintf(buffer, length, "%ld", bytes);
        return n > 0 && static_cast<size_t>(n) < length;
    }

private:
    int m_PoolId;
};

} // namespace

void PublishMemoryPoolVars()
{
    static bool published[MemPool::SLOTS] = {};
    MemMgmt::CMemMgmt& manager = MemMgmt::CMemMgmt::GetInstance();
    CWatchAgent* folder = GetRootFolder()->GetFolder("MemMgnt", true);
    if (folder == nullptr)
        return;
    for (int id = 0; id < MemPool::SLOTS; ++id) {
        if (published[id] || !manager.IsPoolSetUp(id))
            continue;
        CBaseVar* var = new (MemConsumer::MEMORY_MANAGEMENT, MemPool::NoDelete_C)
            CMemPoolVar(manager.GetPoolName(id), id);
        if (var == nullptr)
            continue;
        folder->AddVar(var);
        published[id] = true;
    }
}

} // namespace ServiceSystem

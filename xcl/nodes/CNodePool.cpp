#include "CNodePool.h"

#include <new>

#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
// Keeps every node 16-byte aligned behind its header.
struct alignas(16) tNodeHeader {
    CNodePool* pool;
};
static_assert(sizeof(tNodeHeader) == 16);

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kLargestPooledNode = kChunkBytes / 8;

thread_local CNodePool* t_pCurrentPool = nullptr;
std::atomic<bool> g_poolsEnabled{true};

constexpr std::size_t RoundUp16(std::size_t n) { return (n + 15) & ~static_cast<std::size_t>(15); }
}  // namespace

struct CNodePool::tChunk {
    tChunk* next;
};

void* CNodePool::AllocatePooled(std::size_t bytes)
{
    CNodePool* pool = t_pCurrentPool;
    void* block = pool && bytes <= kLargestPooledNode ? pool->Allocate(bytes) : nullptr;
    if (!block) {
        return nullptr;
    }
    pool->m_References.fetch_add(1, std::memory_order_relaxed);
    auto* header = static_cast<tNodeHeader*>(block);
    header->pool = pool;
    return header + 1;
}

void* CNodePool::AllocateNode(std::size_t size)
{
    const std::size_t bytes = sizeof(tNodeHeader) + RoundUp16(size);
    if (void* node = AllocatePooled(bytes)) {
        return node;
    }
    auto* header = static_cast<tNodeHeader*>(XclAllocCurrent(bytes));
    if (!header) {
        return nullptr;
    }
    header->pool = nullptr;
    return header + 1;
}

// Gives a block back to its pool, or to the heap it came from.
void CNodePool::ReleaseBlock(void* block, void (*heapFree)(void*))
{
    if (!block) {
        return;
    }
    tNodeHeader* header = static_cast<tNodeHeader*>(block) - 1;
    if (CNodePool* pool = header->pool) {
        pool->Release();
    } else {
        heapFree(header);
    }
}

void CNodePool::ReleaseNode(void* node) { ReleaseBlock(node, &XclFree); }

void* CNodePool::AllocateVector(std::size_t size)
{
    const std::size_t bytes = sizeof(tNodeHeader) + RoundUp16(size);
    if (void* block = AllocatePooled(bytes)) {
        return block;
    }
    auto* header = static_cast<tNodeHeader*>(::operator new(bytes));
    header->pool = nullptr;
    return header + 1;
}

void CNodePool::ReleaseVector(void* block)
{
    ReleaseBlock(block, [](void* p) { ::operator delete(p); });
}

CNodePool* CNodePool::Create()
{
    void* memory = XclAllocCurrent(sizeof(CNodePool));
    if (!memory) {
        return nullptr;
    }
    CNodePool* pool = new (memory) CNodePool();
    pool->m_ConsumerId = XclGetCurrentConsumer();
    pool->m_PoolId = XclGetCurrentPool();
    return pool;
}

void CNodePool::ReleaseOwner() { Release(); }

void CNodePool::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~CNodePool();
        XclFree(this);
    }
}

CNodePool::~CNodePool()
{
    while (m_pChunks) {
        tChunk* next = m_pChunks->next;
        XclFree(m_pChunks);
        m_pChunks = next;
    }
}

void* CNodePool::Allocate(std::size_t bytes)
{
    if (static_cast<std::size_t>(m_pEnd - m_pNext) < bytes) {
        auto* chunk = static_cast<tChunk*>(XclAlloc(kChunkBytes, m_ConsumerId, m_PoolId));
        if (!chunk) {
            return nullptr;  // the caller falls back to a single allocation
        }
        chunk->next = m_pChunks;
        m_pChunks = chunk;
        m_pNext = reinterpret_cast<std::uint8_t*>(chunk) + sizeof(tNodeHeader);  // keeps 16-byte alignment
        m_pEnd = reinterpret_cast<std::uint8_t*>(chunk) + kChunkBytes;
    }
    void* block = m_pNext;
    m_pNext += bytes;
    return block;
}

void CNodePool::SetEnabled(bool enabled) { g_poolsEnabled = enabled; }
bool CNodePool::IsEnabled() { return g_poolsEnabled; }

CNodePool::CScope::CScope(CNodePool* pool) : m_pPrevious(t_pCurrentPool) { t_pCurrentPool = pool; }
CNodePool::CScope::~CScope() { t_pCurrentPool = m_pPrevious; }

}  // namespace Orvanta::Korvelan::Scl

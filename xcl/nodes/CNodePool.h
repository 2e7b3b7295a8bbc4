// Per-document pool of node objects.
//
// A document read from a file (Dcl or XML) takes its nodes from a pool of its
// own: large chunks from the library's current consumer and pool, handed out
// by address increment, instead of one heap allocation per node. A node's
// memory is given back to its pool when the node is deleted, and the pool
// frees its chunks once its document is gone and its last node is deleted, so
// a node that was moved into another tree stays valid. Memory of nodes
// deleted one by one is reused only when the whole pool goes, which bounds a
// pool by the size of what was read into it.
//
// Every node block starts with a small header naming its pool (none for nodes
// from the heap), so that operator delete finds where the block came from.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

class CNodePool {
public:
    // A node block for CNode::operator new: from the pool that the calling task
    // has made current (CScope), else from the library's current consumer and
    // pool. Null when memory is exhausted.
    static void* AllocateNode(std::size_t size);
    // Gives a block of AllocateNode back.
    static void ReleaseNode(void* node);
    // The same for the storage of a node's attribute and child vectors; outside
    // a pool it comes from the global operator new, as for any vector. Throws
    // std::bad_alloc when memory is exhausted.
    static void* AllocateVector(std::size_t size);
    static void ReleaseVector(void* block);

    // Creates a pool owned by a document; null when memory is exhausted.
    static CNodePool* Create();
    // The owning document is gone: the pool lives on until its last node is
    // deleted (at once when it has none).
    void ReleaseOwner();
    // Whether documents take their nodes from pools (default true); the
    // benchmarks compare both.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    // Makes `pool` the calling task's current pool for a scope (null: none).
    class CScope {
    public:
        explicit CScope(CNodePool* pool);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CNodePool* m_pPrevious;
    };

private:
    struct tChunk;
    static void* AllocatePooled(std::size_t bytes);
    static void ReleaseBlock(void* block, void (*heapFree)(void*));
    CNodePool() = default;
    ~CNodePool();
    void* Allocate(std::size_t bytes);
    void Release();

    tChunk* m_pChunks = nullptr;
    std::uint8_t* m_pNext = nullptr;
    std::uint8_t* m_pEnd = nullptr;
    std::uint8_t m_ConsumerId = 0;
    std::uint8_t m_PoolId = 0;
    // Live node blocks plus one for the owning document.
    std::atomic<long> m_References{1};
};

// Allocator of the node vectors: storage from the current document's node
// pool while a document is read, else from the heap; each block says itself
// where it came from, so the allocator has no state.
template <class T>
class TNodeAllocator {
public:
    using value_type = T;
    TNodeAllocator() noexcept = default;
    template <class U>
    TNodeAllocator(const TNodeAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(CNodePool::AllocateVector(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { CNodePool::ReleaseVector(p); }
    template <class U>
    bool operator==(const TNodeAllocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace Orvanta::Korvelan::Scl

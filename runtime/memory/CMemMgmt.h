// The memory manager singleton: the ten pool slots (pool 8 is never set up),
// the two heap blocks they are carved from, and the allocation lock.
//
// All operations may be called from any task. Allocation and free run under
// one process-wide lock; no report is made while it is held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "CMemPool.h"
#include "MemIds.h"

namespace MemMgmt {

class CMemMgmt {
 public:
  // The manager; the pools are set up on the first call.
  static CMemMgmt& GetInstance();
  // The manager when it exists already, else null (no set-up).
  static CMemMgmt* Existing() { return s_Existing.load(std::memory_order_acquire); }

  // 0, -1 (already set up, or a row that does not fit), 8 (no memory).
  int Setup();
  bool IsSetUp() const { return m_DeletableBlock != nullptr || m_NoDeleteBlock != nullptr; }

  void* Allocate(std::size_t size, int consumerId, int poolId);
  void Free(void* p);

  // Zero-filled memory of count x (rounded) element size, or null.
  void* AllocFromPool(std::size_t count, std::size_t elementSize, int consumerId, int poolId);
  void* ReallocInPool(void* p, std::size_t size, int consumerId, int poolId);
  // 0, -1 (pool not resettable), 12 (invalid pool id).
  int ResetPool(int poolId);
  void EnableStatistics();
  bool IsStatisticsEnabled() const { return m_StatisticsEnabled; }

  // Which pool holds p: its id, or -1 when the manager does not own p.
  int PoolOf(const void* p) const;
  // True when p lies in one of the manager's two blocks.
  bool Owns(const void* p) const {
    auto* b = static_cast<const std::uint8_t*>(p);
    return (b >= m_DeletableBlock && b < m_DeletableBlock + m_DeletableSize) ||
           (b >= m_NoDeleteBlock && b < m_NoDeleteBlock + m_NoDeleteSize);
  }
  // Consumer statistics of a pool (copy taken under the lock).
  SConsumerStats GetConsumerStats(int poolId, int consumerId) const;
  SPoolFigures GetPoolFigures(int poolId) const;
  // Allocated bytes of a pool as the diagnosis variable shows them.
  long GetAllocatedBytes(int poolId) const;
  const char* GetPoolName(int poolId) const;
  bool IsPoolSetUp(int poolId) const { return poolId >= 0 && poolId < MemPool::SLOTS && m_Pools[poolId].IsSetUp(); }

  // Statistics file "/ram0/memPoolStats_C.csv" (name from the first pool).
  std::string GetStatisticsFileName() const;
  std::string FormatStatisticsFile() const;
  int WriteStatisticsFile() const;
  // The framed per-pool table the management task prints.
  std::string FormatStatisticsTable() const;
  // Command 1 of the management task; 928 for an invalid id.
  void PrintConsumerStatistics(int consumerId) const;
  void ResetSizeClassStatistics();
  void SetSizeClassStatistics(bool on);
  // One command of the management queue (5-byte message).
  // Commands above 4 are ignored; label "Com RTP" (DARU) or "Vuln RTP".
  void HandleCommand(std::uint32_t command, std::uint8_t argument, const char* label, int rtp);

  CMemMgmt(const CMemMgmt&) = delete;
  CMemMgmt& operator=(const CMemMgmt&) = delete;

 private:
  CMemMgmt();
  ~CMemMgmt() = default;

  void Lock() const {
    while (m_Lock.test_and_set(std::memory_order_acquire)) {
      while (m_Lock.test(std::memory_order_relaxed)) __builtin_ia32_pause();
    }
  }
  void Unlock() const { m_Lock.clear(std::memory_order_release); }
  CMemPool* FindPool(const void* p, bool& noDelete);
  static void ReportAllocFailure(const CMemPool& pool, CMemPool::EAllocResult result);
  // reason: 0 no-delete pool, 1 pool not running, 2 no live block, 3 consumer
  static void ReportFreeFailure(const CMemPool* pool, int reason, int consumerId);

  CMemPool m_Pools[MemPool::SLOTS];
  std::uint8_t* m_DeletableEnds[MemPool::SLOTS];
  int m_DeletableIds[MemPool::SLOTS];
  int m_DeletableCount;
  std::uint8_t* m_DeletableBlock;
  std::size_t m_DeletableSize;
  std::uint8_t* m_NoDeleteBlock;
  std::size_t m_NoDeleteSize;
  bool m_StatisticsEnabled;
  mutable std::atomic_flag m_Lock = ATOMIC_FLAG_INIT;
  static inline std::atomic<CMemMgmt*> s_Existing{nullptr};
};

// Allocation and free run on every new and delete: inline, with the reports
// out of line.
inline void* CMemMgmt::Allocate(std::size_t size, int consumerId, int poolId) {
  CMemPool& pool = m_Pools[poolId];
  CMemPool::EAllocResult result = CMemPool::kNotInitialised;
  void* p = nullptr;
  if (pool.IsSetUp()) {
    Lock();
    pool.CountSizeClass(size, consumerId);
    p = pool.Allocate(size, consumerId, result);
    Unlock();
  }
  if (p == nullptr) ReportAllocFailure(pool, result);
  return p;
}

inline CMemPool* CMemMgmt::FindPool(const void* p, bool& noDelete) {
  noDelete = false;
  auto* b = static_cast<const std::uint8_t*>(p);
  if (b >= m_DeletableBlock && b < m_DeletableBlock + m_DeletableSize) {
    for (int i = 0; i < m_DeletableCount; ++i) {
      if (m_DeletableEnds[i] > b) return &m_Pools[m_DeletableIds[i]];
    }
    return nullptr;
  }
  noDelete = b >= m_NoDeleteBlock && b < m_NoDeleteBlock + m_NoDeleteSize;
  return nullptr;
}

inline void CMemMgmt::Free(void* p) {
  bool noDelete = false;
  CMemPool* pool = FindPool(p, noDelete);
  if (pool == nullptr) {
    if (noDelete) ReportFreeFailure(nullptr, 0, 0);
    return;
  }
  if (!pool->IsSetUp()) {
    ReportFreeFailure(pool, 1, 0);
    return;
  }
  Lock();
  std::size_t size = 0;
  int consumerId = -1;
  bool freed = pool->Free(p, consumerId, size);
  bool validConsumer = consumerId >= 100 && consumerId <= 197;
  if (freed && validConsumer) pool->Discharge(consumerId, size);
  Unlock();
  if (!freed) {
    ReportFreeFailure(pool, 2, consumerId);
  } else if (!validConsumer) {
    ReportFreeFailure(pool, 3, consumerId);
  }
}

}  // namespace MemMgmt

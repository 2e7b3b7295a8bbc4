#include "CMemMgmt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CallError.h"
#include "MemMgmt.h"
#include "RuntimeOs.h"

namespace MemMgmt {

namespace {
constexpr std::size_t RoundUp4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

bool ValidConsumer(int consumerId) { return consumerId >= MemConsumer::FIRST && consumerId <= MemConsumer::LAST; }
}  // namespace

CMemMgmt& CMemMgmt::GetInstance() {
  static CMemMgmt* instance = [] {
    // Never destroyed: the pools must outlast every static object that
    // still frees its memory at process exit.
    alignas(CMemMgmt) static unsigned char storage[sizeof(CMemMgmt)];
    CMemMgmt* manager = ::new (static_cast<void*>(storage)) CMemMgmt;
    manager->Setup();
    s_Existing.store(manager, std::memory_order_release);
    return manager;
  }();
  return *instance;
}

CMemMgmt::CMemMgmt()
    : m_DeletableEnds{},
      m_DeletableIds{},
      m_DeletableCount(0),
      m_DeletableBlock(nullptr),
      m_DeletableSize(0),
      m_NoDeleteBlock(nullptr),
      m_NoDeleteSize(0),
      m_StatisticsEnabled(false) {
  for (int id = 0; id < MemPool::SLOTS; ++id) m_Pools[id].SetSlot(id);
}



int CMemMgmt::Setup() {
  if (m_DeletableBlock != nullptr) {
    CallError(945, 0, 100,
              "Memory management is already initialized, reinitialization is not allowed and ignored\n");
    return -1;
  }
  std::size_t deletableTotal = 0;
  std::size_t noDeleteTotal = 0;
  for (const SPoolRow& row : kPoolTable) {
    std::size_t s = RoundUp4(row.size + kPartitionOverhead);
    (row.deletable ? deletableTotal : noDeleteTotal) += s;
  }
  if (deletableTotal != 0) {
    m_DeletableBlock = static_cast<std::uint8_t*>(std::malloc(deletableTotal));
    if (m_DeletableBlock == nullptr) {
      CallError(947, 0, 100, "Memory allocation for deletable memory pools failed, out of memory\n");
      return 8;
    }
    m_DeletableSize = deletableTotal;
  }
  if (noDeleteTotal != 0) {
    m_NoDeleteBlock = static_cast<std::uint8_t*>(std::malloc(noDeleteTotal));
    if (m_NoDeleteBlock == nullptr) {
      CallError(947, 0, 100, "Memory allocation for noDelete memory pools failed, out of memory\n");
      return 8;
    }
    m_NoDeleteSize = noDeleteTotal;
  }
  std::size_t deletableUsed = 0;
  std::size_t noDeleteUsed = 0;
  for (const SPoolRow& row : kPoolTable) {
    std::size_t s = RoundUp4(row.size + kPartitionOverhead);
    std::uint8_t* memory;
    if (row.deletable) {
      if (deletableUsed + s > m_DeletableSize) return -1;
      memory = m_DeletableBlock + deletableUsed;
      deletableUsed += s;
    } else {
      if (noDeleteUsed + s > m_NoDeleteSize) return -1;
      memory = m_NoDeleteBlock + noDeleteUsed;
      noDeleteUsed += s;
    }
    CMemPool& pool = m_Pools[row.poolId];
    int rc = pool.Setup(row, memory);
    if (rc == 12) {
      CallError(925, 0, 100, "Alignment %d for mem pool: %s is not valid\n", static_cast<int>(row.alignment), row.name);
      return rc;
    }
    if (rc != 0) {
      CallError(931, 0, 100, "Reinitialization of mem pool: %s is not allowed\n", row.name);
      return rc;
    }
    if (row.deletable) {
      m_DeletableEnds[m_DeletableCount] = memory + s;
      m_DeletableIds[m_DeletableCount] = row.poolId;
      ++m_DeletableCount;
    }
  }
  return 0;
}



int CMemMgmt::PoolOf(const void* p) const {
  for (int id = 0; id < MemPool::SLOTS; ++id) {
    if (m_Pools[id].IsSetUp() && m_Pools[id].Contains(p)) return id;
  }
  return -1;
}


void CMemMgmt::ReportAllocFailure(const CMemPool& pool, CMemPool::EAllocResult result) {
  if (result == CMemPool::kNotInitialised) {
    CallError(932, 0, 100, "Malloc on memory pool: %s failed, pool is not initialized\n", pool.GetName());
  } else if (pool.IsOutOfMemoryRuntimeError()) {
    CallError(5657, 6, 100, "Memory management runtime error, memory pool %s is out of memory, allocation failed.\n",
              pool.GetName());
  } else {
    CallError(930, 0, 100, "Malloc on memory pool: %s failed, out of memory\n", pool.GetName());
  }
}

void CMemMgmt::ReportFreeFailure(const CMemPool* pool, int reason, int consumerId) {
  switch (reason) {
    case 0:
      CallError(943, 0, 100, "Delete was called for object in a noDelete pool\n");
      break;
    case 1:
      CallError(929, 0, 100, "MemPool Not Runningd\n");
      break;
    case 2:
      // Not the start of a live block: a wild pointer or a second delete.
      CallError(929, 0, 100, "Pointer not valid for mem pool: %s, memory could not be freed\n", pool->GetName());
      break;
    default:
      CallError(928, 0, 100, "Invalid consumer id %d, statistic on mem pool: %s could not be updated\n", consumerId,
                pool->GetName());
      break;
  }
}

void* CMemMgmt::AllocFromPool(std::size_t count, std::size_t elementSize, int consumerId, int poolId) {
  if (poolId < 0 || poolId >= MemPool::SLOTS) {
    CallError(1951, 0, 100, "%d is not a valid pool id, memory allocation failed\n", poolId);
    return nullptr;
  }
  if (poolId == 5 || poolId == 8 || poolId == 9) elementSize = MemMgmtBlockSize(elementSize, poolId, consumerId);
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, elementSize, &total)) {
    CallError(930, 0, 100, "Malloc on memory pool: %s failed, out of memory\n", m_Pools[poolId].GetName());
    return nullptr;
  }
  if (!ValidConsumer(consumerId & 0xFF)) consumerId = MemConsumer::WRONG_CONSUMERID;
  void* p = Allocate(total, consumerId & 0xFF, poolId);
  if (p != nullptr) std::memset(p, 0, total);
  return p;
}

void* CMemMgmt::ReallocInPool(void* p, std::size_t size, int consumerId, int poolId) {
  if (poolId < 0 || poolId >= MemPool::SLOTS) {
    CallError(1952, 0, 100, "%d is not a valid pool id, memory reallocation failed\n", poolId);
    return nullptr;
  }
  if (poolId == 5 || poolId == 8 || poolId == 9) size = MemMgmtBlockSize(size, poolId, consumerId);
  CMemPool& pool = m_Pools[poolId];
  if (!pool.IsSetUp()) {
    CallError(1947, 0, 100, "Realloc on memory pool: %s failed, pool is not initialized\n", pool.GetName());
    return nullptr;
  }
  if (!pool.IsDeletable()) return nullptr;
  if (!ValidConsumer(consumerId)) consumerId = MemConsumer::UNKNOWN_MEMCONSUMER;
  if (p == nullptr) return Allocate(size, consumerId, poolId);
  Lock();
  std::size_t oldUsable = pool.UsableSize(p);
  std::size_t oldBlock = pool.BlockSize(p);
  int oldConsumer = pool.GetBlockConsumer(p);
  Unlock();
  if (oldBlock == 0) {
    CallError(929, 0, 100, "Pointer not valid for mem pool: %s, memory could not be freed\n", pool.GetName());
    return nullptr;
  }
  if (size <= oldUsable) {
    Lock();
    pool.SetBlockConsumer(p, consumerId);
    if (ValidConsumer(oldConsumer)) pool.Discharge(oldConsumer, oldBlock);
    SConsumerStats& c = pool.Consumer(consumerId);
    ++c.allocations;
    c.current += static_cast<std::int64_t>(oldBlock);
    if (c.current > c.peak) c.peak = c.current;
    Unlock();
    return p;
  }
  void* q = Allocate(size, consumerId, poolId);
  if (q == nullptr) {
    CallError(1948, 0, 100, "Realloc on memory pool: %s failed, possibly out of memory\n", pool.GetName());
    return nullptr;
  }
  std::memcpy(q, p, oldUsable);
  Free(p);
  return q;
}

int CMemMgmt::ResetPool(int poolId) {
  if (poolId < 0 || poolId >= MemPool::SLOTS) {
    CallError(942, 0, 100, "%d is not a valid pool id\n", poolId);
    return 12;
  }
  CMemPool& pool = m_Pools[poolId];
  if (!pool.IsSetUp() || !pool.IsResettable() || pool.IsDeletable()) return -1;
  Lock();
  pool.Reset();
  Unlock();
  return 0;
}

void CMemMgmt::EnableStatistics() {
  m_StatisticsEnabled = true;
  Lock();
  for (CMemPool& pool : m_Pools) pool.EnableStatistics();
  Unlock();
}

void CMemMgmt::ResetSizeClassStatistics() {
  Lock();
  for (CMemPool& pool : m_Pools) pool.ResetSizeClassStatistics();
  Unlock();
}

void CMemMgmt::SetSizeClassStatistics(bool on) {
  Lock();
  for (CMemPool& pool : m_Pools) pool.SetSizeClassStatistics(on);
  Unlock();
}

SConsumerStats CMemMgmt::GetConsumerStats(int poolId, int consumerId) const {
  if (poolId < 0 || poolId >= MemPool::SLOTS || !ValidConsumer(consumerId)) return {};
  Lock();
  SConsumerStats s = m_Pools[poolId].Consumer(consumerId);
  Unlock();
  return s;
}

SPoolFigures CMemMgmt::GetPoolFigures(int poolId) const {
  if (poolId < 0 || poolId >= MemPool::SLOTS) return {};
  Lock();
  SPoolFigures f = m_Pools[poolId].GetFigures();
  Unlock();
  return f;
}

long CMemMgmt::GetAllocatedBytes(int poolId) const { return GetPoolFigures(poolId).bytesAlloc; }

const char* CMemMgmt::GetPoolName(int poolId) const {
  if (poolId < 0 || poolId >= MemPool::SLOTS) return "NOT_INIT";
  return m_Pools[poolId].GetName();
}

std::string CMemMgmt::GetStatisticsFileName() const {
  std::string name = "/ram0/memPoolStats";
  const char* first = m_Pools[0].GetName();
  const char* underscore = std::strchr(first, '_');
  if (underscore != nullptr) name += underscore;
  name += ".csv";
  return name;
}

std::string CMemMgmt::FormatStatisticsFile() const {
  std::string text;
  Lock();
  for (const CMemPool& pool : m_Pools) pool.WriteStatistics(text);
  Unlock();
  return text;
}

std::string CMemMgmt::FormatStatisticsTable() const {
  std::string text;
  Lock();
  for (const CMemPool& pool : m_Pools) pool.PrintStatistics(text);
  Unlock();
  return text;
}

void CMemMgmt::PrintConsumerStatistics(int consumerId) const {
  if (!ValidConsumer(consumerId)) {
    CallError(928, 0, 100, "%d is not a valid consumer id\n", consumerId);
    return;
  }
  char line[128];
  std::string text;
  std::snprintf(line, sizeof(line), "||cid: %d    %30s||\n", consumerId, GetConsumerName(consumerId));
  text += line;
  for (int id = 0; id < MemPool::SLOTS; ++id) {
    SConsumerStats s = GetConsumerStats(id, consumerId);
    std::snprintf(line, sizeof(line), "|| %4d || %8d || %8d || %8d ||\n", id, static_cast<int>(s.current),
                  static_cast<int>(s.peak), static_cast<int>(s.allocations));
    text += line;
  }
  General::RuntimeOs::WriteStdout(text.data(), text.size());
}

}  // namespace MemMgmt

// One memory pool of the memory manager: a deletable pool (blocks that can be
// freed, kept on per-size free lists inside the pool's region) or a no-delete
// pool (bump allocation, never freed), with its statistics.
//
// Not thread-safe by itself: CMemMgmt calls it under the allocation lock,
// except Setup and the statistics readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace MemMgmt {

struct SPoolRow {
  int poolId;
  const char* name;
  std::uint32_t size;
  std::uint32_t fixedBlockSize;
  std::uint32_t alignment;
  bool deletable;
  bool resettable;
  bool furtherFlag;
  std::uint32_t partitionOptions;
  bool outOfMemoryIsRuntimeError;
};

inline constexpr int kPoolRowCount = 9;
extern const SPoolRow kPoolTable[kPoolRowCount];
inline constexpr std::uint32_t kPartitionOverhead = 300;
inline constexpr int kConsumerCount = 98;
inline constexpr int kSizeClasses = 11;
inline constexpr int kSizeClassSlots = 7;

struct SConsumerStats {
  std::int64_t current = 0;
  std::int64_t peak = 0;
  std::uint64_t totalAllocated = 0;
  std::uint64_t totalRequested = 0;
  std::uint32_t allocations = 0;
};

// Pool figures; -1 where a figure is not available.
struct SPoolFigures {
  long bytesFree = -1;
  long blocksFree = -1;
  long maxBlockFree = -1;
  long bytesAlloc = -1;
  long blocksAlloc = -1;
  long maxBytesAlloc = -1;
};

class CMemPool {
 public:
  // Result of an allocation, reported by the caller after the lock is released.
  enum EAllocResult { kOk, kNotInitialised, kOutOfMemory };

  CMemPool();

  // Sets the pool up over `memory` (row size + overhead bytes for a deletable
  // pool, row size for a no-delete pool). 0, -1, 12 (bad alignment).
  int Setup(const SPoolRow& row, std::uint8_t* memory);
  void TakeDown();

  bool IsSetUp() const { return m_NotInitialised == 0; }
  bool IsDeletable() const { return m_Deletable; }
  bool IsResettable() const { return m_Resettable; }
  bool IsOutOfMemoryRuntimeError() const { return m_OutOfMemoryIsRuntimeError; }
  const char* GetName() const { return m_Name; }
  int GetPoolId() const { return m_PoolId; }
  // The slot this pool object occupies (its id before set-up).
  void SetSlot(int poolId) { m_PoolId = poolId; }
  std::uint32_t GetSize() const { return m_Size; }
  const std::uint8_t* GetBase() const { return m_Base; }
  bool Contains(const void* p) const {
    auto* b = static_cast<const std::uint8_t*>(p);
    return m_Base != nullptr && b >= m_Base && b < m_Base + m_Size;
  }

  // Counts the request in the size-class statistics (when switched on).
  void CountSizeClass(std::size_t size, int consumerId);

  void* Allocate(std::size_t size, int consumerId, EAllocResult& result);
  // Frees a block of this pool; false when p is no live block of it.
  // On success consumerId receives the stored consumer.
  bool Free(void* p, int& consumerId);
  // Size in bytes the block counts for (0 when p is no live block).
  std::size_t BlockSize(const void* p) const;
  // Usable bytes of the block.
  std::size_t UsableSize(const void* p) const;
  void SetBlockConsumer(void* p, int consumerId);
  int GetBlockConsumer(const void* p) const;

  // Empties a no-delete pool: next free back to the base, statistics cleared,
  // memory filled with 0xCD.
  void Reset();

  void EnableStatistics();
  void ResetSizeClassStatistics();
  void SetSizeClassStatistics(bool on) { m_SizeClassStatsOn = on; }
  bool IsSizeClassStatisticsOn() const { return m_SizeClassStatsOn; }

  SConsumerStats& Consumer(int consumerId) { return m_Consumers[consumerId - 100]; }
  const SConsumerStats& Consumer(int consumerId) const { return m_Consumers[consumerId - 100]; }
  void Charge(int consumerId, std::size_t allocated, std::size_t requested);
  void Discharge(int consumerId, std::size_t allocated);

  SPoolFigures GetFigures() const;
  void PrintStatistics(std::string& out) const;
  void WriteStatistics(std::string& out) const;

 private:
  struct SBlockHeader;
  static int ClassOf(std::size_t total);
  static std::size_t ClassSize(int cls);

  // size-class statistics
  std::uint32_t m_ClassCount[kSizeClasses];
  std::size_t m_LargestRequest;
  int m_LargestRequestConsumer;
  int m_ClassConsumers[kSizeClasses][kSizeClassSlots];
  bool m_StatisticsEnabled;
  bool m_SizeClassStatsOn;

  int m_PoolId;
  bool m_Deletable;
  bool m_Resettable;
  bool m_FurtherFlag;
  bool m_OutOfMemoryIsRuntimeError;
  std::uint32_t m_Size;
  std::uint32_t m_Alignment;
  std::uint32_t m_FixedBlockSize;
  char m_Name[14];
  std::uint8_t* m_Base;
  std::uint8_t* m_NextFree;  // bump pointer (both kinds of pool)
  SConsumerStats m_Consumers[kConsumerCount];
  int m_NotInitialised;

  // deletable pools: free lists per block class
  static constexpr int kBlockClasses = 128 + 4 * 24;
  void* m_FreeLists[kBlockClasses];
  std::size_t m_BlocksAllocated;
  std::size_t m_BytesAllocated;
  std::size_t m_MaxBytesAllocated;
};

}  // namespace MemMgmt

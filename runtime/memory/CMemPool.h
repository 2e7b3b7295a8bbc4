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
  // On success consumerId and size receive the stored consumer and the size
  // the block counted for.
  bool Free(void* p, int& consumerId, std::size_t& size);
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


namespace Detail {
inline constexpr std::uint32_t kMagic = 0x4D50424Bu;
inline constexpr std::uint8_t kUsed = 0xA5;
inline constexpr std::uint8_t kFree = 0x5A;
inline constexpr std::size_t kHeader = 16;
// Native alignment of the host: every address handed out suits any object.
inline constexpr std::size_t kNativeAlignment = 16;
inline std::size_t RoundUp(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }
inline int SizeClassIndex(std::size_t size) {
  static constexpr std::size_t kLimits[kSizeClasses - 1] = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
  for (int i = 0; i < kSizeClasses - 1; ++i) {
    if (size <= kLimits[i]) return i;
  }
  return kSizeClasses - 1;
}
}  // namespace Detail

// Every block of a deletable pool starts with this header; the address handed
// out follows it. The consumer id sits in the byte just before that address.
struct CMemPool::SBlockHeader {
  std::uint32_t blockSize;  // whole block, header included
  std::uint32_t magic;
  std::uint16_t blockClass;
  std::uint8_t reserved[4];
  std::uint8_t state;  // kUsed or kFree
  std::uint8_t consumer;
};

// The allocation paths are inline: they run on every new and delete.
inline int CMemPool::ClassOf(std::size_t total) {
  if (total <= 2048) return static_cast<int>(total / 16) - 1;
  int k = 11;
  while ((std::size_t{2} << k) < total) ++k;  // total in (2^k, 2^(k+1)]
  std::size_t base = std::size_t{1} << k;
  std::size_t quarter = base / 4;
  int sub = static_cast<int>((total - base + quarter - 1) / quarter);  // 1..4
  return 128 + (k - 11) * 4 + (sub - 1);
}

inline std::size_t CMemPool::ClassSize(int cls) {
  if (cls < 128) return static_cast<std::size_t>(cls + 1) * 16;
  int k = 11 + (cls - 128) / 4;
  int sub = (cls - 128) % 4 + 1;
  std::size_t base = std::size_t{1} << k;
  return base + static_cast<std::size_t>(sub) * (base / 4);
}

inline void* CMemPool::Allocate(std::size_t size, int consumerId, EAllocResult& result) {
  result = kOk;
  if (!IsSetUp() || m_Alignment == 0) {
    result = kNotInitialised;
    return nullptr;
  }
  std::uint8_t* end = m_Base + m_Size;
  if (!m_Deletable) {
    std::size_t align = m_Alignment < Detail::kNativeAlignment ? Detail::kNativeAlignment : m_Alignment;
    auto addr = reinterpret_cast<std::uintptr_t>(m_NextFree);
    std::uintptr_t aligned = (addr + align - 1) & ~(std::uintptr_t(align) - 1);
    std::size_t gap = aligned - addr;
    if (aligned > reinterpret_cast<std::uintptr_t>(end) ||
        size > reinterpret_cast<std::uintptr_t>(end) - aligned) {
      result = kOutOfMemory;
      return nullptr;
    }
    m_NextFree = reinterpret_cast<std::uint8_t*>(aligned + size);
    Charge(consumerId, gap + size, size);
    ++m_BlocksAllocated;
    return reinterpret_cast<void*>(aligned);
  }
  if (size > m_Size) {
    result = kOutOfMemory;
    return nullptr;
  }
  std::size_t total = Detail::RoundUp(size + Detail::kHeader, 16);
  int cls = ClassOf(total);
  std::size_t blockSize = ClassSize(cls);
  std::uint8_t* block = nullptr;
  if (m_FreeLists[cls] != nullptr) {
    block = static_cast<std::uint8_t*>(m_FreeLists[cls]);
    m_FreeLists[cls] = *reinterpret_cast<void**>(block + Detail::kHeader);
  } else {
    // Keep the first block address natively aligned after its header.
    auto first = reinterpret_cast<std::uintptr_t>(m_NextFree);
    std::uintptr_t aligned = (first + Detail::kNativeAlignment - 1) & ~(std::uintptr_t(Detail::kNativeAlignment) - 1);
    if (aligned <= reinterpret_cast<std::uintptr_t>(end) &&
        blockSize <= reinterpret_cast<std::uintptr_t>(end) - aligned) {
      block = reinterpret_cast<std::uint8_t*>(aligned);
      m_NextFree = block + blockSize;
    } else {
      // Region used up: take a free block of a larger class as it is.
      for (int c = cls + 1; c < kBlockClasses; ++c) {
        if (m_FreeLists[c] != nullptr) {
          block = static_cast<std::uint8_t*>(m_FreeLists[c]);
          m_FreeLists[c] = *reinterpret_cast<void**>(block + Detail::kHeader);
          cls = c;
          blockSize = ClassSize(c);
          break;
        }
      }
      if (block == nullptr) {
        result = kOutOfMemory;
        return nullptr;
      }
    }
  }
  auto* h = reinterpret_cast<SBlockHeader*>(block);
  h->blockSize = static_cast<std::uint32_t>(blockSize);
  h->magic = Detail::kMagic;
  h->blockClass = static_cast<std::uint16_t>(cls);
  h->state = Detail::kUsed;
  h->consumer = static_cast<std::uint8_t>(consumerId);
  Charge(consumerId, blockSize, size);
  ++m_BlocksAllocated;
  m_BytesAllocated += blockSize;
  if (m_BytesAllocated > m_MaxBytesAllocated) m_MaxBytesAllocated = m_BytesAllocated;
  return block + Detail::kHeader;
}

inline bool CMemPool::Free(void* p, int& consumerId, std::size_t& size) {
  size = BlockSize(p);
  if (size == 0) return false;
  auto* block = static_cast<std::uint8_t*>(p) - Detail::kHeader;
  auto* h = reinterpret_cast<SBlockHeader*>(block);
  consumerId = h->consumer;
  h->state = Detail::kFree;
  *reinterpret_cast<void**>(p) = m_FreeLists[h->blockClass];
  m_FreeLists[h->blockClass] = block;
  --m_BlocksAllocated;
  m_BytesAllocated -= size;
  return true;
}

inline std::size_t CMemPool::BlockSize(const void* p) const {
  if (!m_Deletable || !IsSetUp()) return 0;
  auto* b = static_cast<const std::uint8_t*>(p);
  if (b < m_Base + Detail::kHeader || b >= m_Base + m_Size) return 0;
  if (reinterpret_cast<std::uintptr_t>(b) % Detail::kNativeAlignment != 0) return 0;
  auto* h = reinterpret_cast<const SBlockHeader*>(b - Detail::kHeader);
  if (h->magic != Detail::kMagic || h->state != Detail::kUsed || h->blockClass >= kBlockClasses ||
      h->blockSize != ClassSize(h->blockClass)) {
    return 0;
  }
  return h->blockSize;
}

inline void CMemPool::Charge(int consumerId, std::size_t allocated, std::size_t requested) {
  SConsumerStats& c = Consumer(consumerId);
  ++c.allocations;
  c.current += static_cast<std::int64_t>(allocated);
  c.totalAllocated += allocated;
  c.totalRequested += requested;
  if (c.current > c.peak) c.peak = c.current;
  if (!m_Deletable) {
    std::size_t used = static_cast<std::size_t>(m_NextFree - m_Base);
    m_BytesAllocated = used;
    if (used > m_MaxBytesAllocated) m_MaxBytesAllocated = used;
  }
}

inline void CMemPool::Discharge(int consumerId, std::size_t allocated) {
  Consumer(consumerId).current -= static_cast<std::int64_t>(allocated);
}

inline void CMemPool::CountSizeClass(std::size_t size, int consumerId) {
  if (!m_StatisticsEnabled || !m_SizeClassStatsOn) return;
  int c = Detail::SizeClassIndex(size);
  ++m_ClassCount[c];
  for (int s = 0; s < kSizeClassSlots; ++s) {
    if (m_ClassConsumers[c][s] == consumerId) break;
    if (m_ClassConsumers[c][s] == -1) {
      m_ClassConsumers[c][s] = consumerId;
      break;
    }
  }
  if (size > m_LargestRequest) {
    m_LargestRequest = size;
    m_LargestRequestConsumer = consumerId;
  }
}

}  // namespace MemMgmt

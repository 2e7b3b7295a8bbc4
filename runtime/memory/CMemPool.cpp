#include "CMemPool.h"

#include <cstdarg>
#include <cstring>

#include "MemIds.h"

namespace MemMgmt {

const SPoolRow kPoolTable[kPoolRowCount] = {
    {0, "Undefined_C", 0x80000, 0, 0, true, false, false, 0xB0, false},
    {1, "Common_C", 0x480000, 0, 0, true, false, false, 0xB0, false},
    {2, "NoDelete_C", 0x480000, 0, 0, false, false, false, 0xB0, false},
    {3, "Static_C", 0x4000, 0, 0, false, false, true, 0xB0, false},
    {4, "Temp_C", 0x4000, 0, 0, true, true, false, 0xB0, false},
    {5, "FixedBlock_C", 0x480000, 0, 0, true, false, false, 0xB0, false},
    {6, "IEC8_C", 0x480000, 0, 0, false, true, false, 0xB0, false},
    {7, "IEC8_Common_C", 0x480000, 0, 0, true, false, false, 0xB0, false},
    {9, "IEC8_WeakFB_C", 0x100000, 0, 0, true, false, false, 0xB0, false},
};


namespace {
using namespace Detail;

void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n > 0) out.append(line, static_cast<std::size_t>(n) < sizeof(line) ? static_cast<std::size_t>(n) : sizeof(line) - 1);
}

}  // namespace

CMemPool::CMemPool() {
  std::memset(m_ClassCount, 0, sizeof(m_ClassCount));
  m_LargestRequest = 0;
  m_LargestRequestConsumer = 0;
  std::memset(m_ClassConsumers, 0xFF, sizeof(m_ClassConsumers));
  m_StatisticsEnabled = false;
  m_SizeClassStatsOn = false;
  m_PoolId = -1;
  m_Deletable = false;
  m_Resettable = false;
  m_FurtherFlag = false;
  m_OutOfMemoryIsRuntimeError = true;
  m_Size = 0;
  m_Alignment = 0;
  m_FixedBlockSize = 0;
  std::strcpy(m_Name, "NOT_INIT");
  m_Base = nullptr;
  m_NextFree = nullptr;
  m_NotInitialised = 1;
  std::memset(m_FreeLists, 0, sizeof(m_FreeLists));
  m_BlocksAllocated = 0;
  m_BytesAllocated = 0;
  m_MaxBytesAllocated = 0;
}

int CMemPool::Setup(const SPoolRow& row, std::uint8_t* memory) {
  if (IsSetUp() || memory == nullptr) return -1;
  if (row.alignment % 4 != 0) return 12;
  m_Alignment = row.alignment == 0 ? 4 : row.alignment;
  m_Deletable = row.deletable;
  m_Size = row.deletable ? row.size + kPartitionOverhead : row.size;
  m_Base = memory;
  m_NextFree = memory;
  std::memset(memory, 0xCD, m_Size);
  if (row.fixedBlockSize != 0) {
    std::uint32_t fb = row.fixedBlockSize + 4;
    if (fb < 8) fb = 8;
    m_FixedBlockSize = static_cast<std::uint32_t>(RoundUp(fb, 4));
  }
  m_Resettable = row.resettable;
  m_FurtherFlag = row.furtherFlag;
  m_OutOfMemoryIsRuntimeError = row.outOfMemoryIsRuntimeError;
  m_PoolId = row.poolId;
  std::strncpy(m_Name, row.name, 13);
  m_Name[13] = 0;
  std::memset(m_FreeLists, 0, sizeof(m_FreeLists));
  m_NotInitialised = 0;
  return 0;
}

void CMemPool::TakeDown() {
  std::strcpy(m_Name, "NOT_INIT");
  m_Base = nullptr;
  m_NextFree = nullptr;
  m_NotInitialised = 1;
}







std::size_t CMemPool::UsableSize(const void* p) const {
  std::size_t s = BlockSize(p);
  return s == 0 ? 0 : s - kHeader;
}

void CMemPool::SetBlockConsumer(void* p, int consumerId) {
  if (BlockSize(p) == 0) return;
  reinterpret_cast<SBlockHeader*>(static_cast<std::uint8_t*>(p) - kHeader)->consumer =
      static_cast<std::uint8_t>(consumerId);
}

int CMemPool::GetBlockConsumer(const void* p) const {
  if (BlockSize(p) == 0) return -1;
  return reinterpret_cast<const SBlockHeader*>(static_cast<const std::uint8_t*>(p) - kHeader)->consumer;
}

void CMemPool::Reset() {
  m_NextFree = m_Base;
  for (auto& c : m_Consumers) c = SConsumerStats{};
  m_BlocksAllocated = 0;
  m_BytesAllocated = 0;
  std::memset(m_Base, 0xCD, m_Size);
}

void CMemPool::EnableStatistics() {
  m_StatisticsEnabled = true;
  m_SizeClassStatsOn = true;
}

void CMemPool::ResetSizeClassStatistics() {
  std::memset(m_ClassCount, 0, sizeof(m_ClassCount));
  std::memset(m_ClassConsumers, 0xFF, sizeof(m_ClassConsumers));
  m_LargestRequest = 0;
  m_LargestRequestConsumer = 0;
}



SPoolFigures CMemPool::GetFigures() const {
  SPoolFigures f;
  if (!IsSetUp()) return f;
  if (m_Deletable) {
    std::size_t freeBytes = m_Size - m_BytesAllocated;
    f.bytesFree = static_cast<long>(freeBytes);
    f.maxBlockFree = static_cast<long>(m_Base + m_Size - m_NextFree);
    f.bytesAlloc = static_cast<long>(m_BytesAllocated);
    f.blocksAlloc = static_cast<long>(m_BlocksAllocated);
    f.maxBytesAlloc = static_cast<long>(m_MaxBytesAllocated);
    long freeBlocks = 0;
    for (void* b : m_FreeLists) {
      for (auto* q = static_cast<std::uint8_t*>(b); q != nullptr; q = *reinterpret_cast<std::uint8_t**>(q + kHeader)) {
        ++freeBlocks;
      }
    }
    f.blocksFree = freeBlocks;
  } else {
    f.bytesFree = static_cast<long>(m_Base + m_Size - m_NextFree);
    f.bytesAlloc = static_cast<long>(m_NextFree - m_Base);
    f.maxBytesAlloc = static_cast<long>(m_MaxBytesAllocated);
  }
  return f;
}

void CMemPool::PrintStatistics(std::string& out) const {
  SPoolFigures f = GetFigures();
  Appendf(out, "||==========================================================================================||\n");
  Appendf(out, "|| Pool %2d || %14s || partition %p ||\n", m_PoolId < 0 ? 0 : m_PoolId, m_Name,
               static_cast<const void*>(m_Base));
  Appendf(out, "|| size %8u || bytesAlloc %8ld || maxBytesAlloc %8ld || blocksAlloc %8ld ||\n", m_Size,
               f.bytesAlloc, f.maxBytesAlloc, f.blocksAlloc);
  if (m_SizeClassStatsOn) {
    static const char* const kClassNames[kSizeClasses] = {"<=4",   "<=8",   "<=16",   "<=32",   "<=64", "<=128",
                                                         "<=256", "<=512", "<=1024", "<=2048", ">2048"};
    Appendf(out, "|| new() count statistic after finished device startup:                                 ||\n");
    for (int c = 0; c < kSizeClasses; ++c) {
      Appendf(out, "|| %6s || %8u ||", kClassNames[c], m_ClassCount[c]);
      for (int s = 0; s < kSizeClassSlots; ++s) Appendf(out, " %4d", m_ClassConsumers[c][s]);
      Appendf(out, " ||\n");
    }
    Appendf(out, "|| largest request %zu by consumer %d ||\n", m_LargestRequest, m_LargestRequestConsumer);
  }
  for (int id = 100; id <= 197; ++id) {
    const SConsumerStats& c = Consumer(id);
    if (c.peak == 0) continue;
    double eff = c.totalAllocated == 0 ? 0.0 : static_cast<double>(c.totalRequested) * 100.0 / c.totalAllocated;
    Appendf(out, "|| %30s || %3d || %8lld || %8lld || %8u || %7.1f ||\n", GetConsumerName(id), id,
                 static_cast<long long>(c.current), static_cast<long long>(c.peak), c.allocations, eff);
  }
}

void CMemPool::WriteStatistics(std::string& out) const {
  SPoolFigures f = GetFigures();
  bool known = std::strcmp(m_Name, "NOT_INIT") != 0 && f.maxBytesAlloc != 0 && (f.bytesAlloc != 0 || f.maxBytesAlloc != -1);
  int id = m_PoolId < 0 ? 0 : m_PoolId;
  if (known) {
    Appendf(out, "Pool_Id:;Name:;Size;BytesAlloc:;MaxBytesAlloc:;BlocksAlloc:\n");
    Appendf(out, "%2d;%12s;%8d;%8d;%8d;%8d\n\n", id, m_Name, static_cast<int>(m_Size), static_cast<int>(f.bytesAlloc),
                 static_cast<int>(f.maxBytesAlloc), static_cast<int>(f.blocksAlloc));
    Appendf(out, "ConsumerID;current;peak;num(new)\n");
    for (int c = 100; c <= 197; ++c) {
      const SConsumerStats& s = Consumer(c);
      if (s.peak == 0) continue;
      Appendf(out, "%s;%3d;%8d;%8d;%8d\n", GetConsumerName(c), c, static_cast<int>(s.current),
                   static_cast<int>(s.peak), static_cast<int>(s.allocations));
    }
  } else {
    Appendf(out, "Pool_Id:;Name:;Size:\n%2d;%12s;%8d;no stats!\n", id, m_Name, static_cast<int>(m_Size));
  }
  Appendf(out, "\n\n");
}

}  // namespace MemMgmt

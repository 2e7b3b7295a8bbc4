// General::TBlockList: list of fixed-size blocks of entries. Entries never
// move, so their addresses stay valid while the list lives. Not synchronised.
#pragma once

#include <cstdint>
#include <type_traits>

#include "CallError.h"
#include "MemMgmt.h"
#include "TypeName.h"

namespace General {

template <typename T>
class TBlockList {
  static_assert(std::is_trivially_copyable_v<T>, "TBlockList holds plain values");

  struct CBlock {
    T* entries;
    CBlock* next;
  };

 public:
  TBlockList(std::uint32_t blockSize, std::uint8_t consumerId, std::uint8_t poolId)
      : m_BlockSize(blockSize == 0 ? 1 : blockSize), m_First{nullptr, nullptr}, m_Current(&m_First), m_Used(0),
        m_Count(0), m_ConsumerId(consumerId), m_PoolId(poolId) {
    m_First.entries = NewEntries();
    if (m_First.entries == nullptr) Report(1, "CBlock::CBlock", 54);
  }

  TBlockList(const TBlockList&) = delete;
  TBlockList& operator=(const TBlockList&) = delete;

  ~TBlockList() {
    CBlock* block = m_First.next;
    while (block != nullptr) {
      CBlock* next = block->next;
      ::operator delete[](static_cast<void*>(block->entries));
      delete block;
      block = next;
    }
    ::operator delete[](static_cast<void*>(m_First.entries));
  }

  // Stores value; false (reported) when a needed block cannot be allocated.
  bool Add(const T& value) {
    if (m_Current->entries == nullptr) {
      Report(1, "Add", 284);
      return false;
    }
    if (m_Used >= m_BlockSize) {
      CBlock* block = new (m_ConsumerId, m_PoolId) CBlock{NewEntries(), nullptr};
      if (block == nullptr || block->entries == nullptr) {
        delete block;
        Report(1, "Add", 284);
        return false;
      }
      m_Current->next = block;
      m_Current = block;
      m_Used = 0;
    }
    m_Current->entries[m_Used++] = value;
    ++m_Count;
    return true;
  }

  std::uint32_t GetCount() const { return m_Count; }
  std::uint32_t GetBlockSize() const { return m_BlockSize; }
  std::uint32_t GetBlockCount() const {
    std::uint32_t n = 0;
    for (const CBlock* b = &m_First; b != nullptr; b = b->next) ++n;
    return n;
  }
  std::uint8_t GetConsumerId() const { return m_ConsumerId; }

  // Address of entry index (in insertion order), null beyond the count.
  T* Get(std::uint32_t index) const {
    if (index >= m_Count) return nullptr;
    const CBlock* block = &m_First;
    while (index >= m_BlockSize) {
      block = block->next;
      index -= m_BlockSize;
    }
    return &block->entries[index];
  }

 private:
  T* NewEntries() const {
    std::uint32_t bytes = 0;
    if (__builtin_mul_overflow(m_BlockSize, static_cast<std::uint32_t>(sizeof(T)), &bytes)) bytes = 0xFFFFFFFFu;
    return static_cast<T*>(::operator new[](bytes, m_ConsumerId, m_PoolId));
  }

  static void Report(int response, const char* method, int line) {
    SNameBuffer suffix = BuildName(">::", method, nullptr);
    SNameBuffer name = BuildName("General::TBlockList<", TReportName<T>::Get(), suffix.text);
    ReportFunctionLine(response, name.text, line);
  }

  std::uint32_t m_BlockSize;
  CBlock m_First;
  CBlock* m_Current;
  std::uint32_t m_Used;
  std::uint32_t m_Count;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

}  // namespace General

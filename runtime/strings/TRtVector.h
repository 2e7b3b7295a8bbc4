// General::TRtVector: records kept in a fixed-capacity contiguous vector, or,
// when no capacity is given, collected in an overflow list that
// ConvertListToVector later turns into one contiguous block of exactly the
// right size. Not synchronised.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "CallError.h"
#include "MemMgmt.h"
#include "TypeName.h"

namespace General {

template <typename T>
class TRtVector {
  static_assert(std::is_trivially_copyable_v<T>, "TRtVector holds plain records");

  struct SNode {
    T record;
    SNode* next;
  };

 public:
  // capacity 0: records go to the overflow list. External storage (of at
  // least capacity records) stays the caller's.
  TRtVector(std::uint32_t capacity, std::uint8_t consumerId, std::uint8_t poolId, T* externalStorage = nullptr)
      : m_VectorCount(0), m_ListCount(0), m_Capacity(capacity), m_Storage(externalStorage),
        m_External(externalStorage != nullptr), m_Head(nullptr), m_Tail(nullptr), m_ConsumerId(consumerId),
        m_PoolId(poolId) {
    if (m_Capacity != 0 && m_Storage == nullptr) {
      m_Storage = NewRecords(m_Capacity);
      if (m_Storage == nullptr) {
        Report(1, 455);
        m_Capacity = 0;
      }
    }
  }

  TRtVector(const TRtVector&) = delete;
  TRtVector& operator=(const TRtVector&) = delete;

  ~TRtVector() {
    if (!m_External) ::operator delete[](static_cast<void*>(m_Storage));
    FreeList();
  }

  bool Add(const T& record) { return m_Capacity != 0 ? AddToVector(record) : AddToList(record); }

  bool AddToVector(const T& record) {
    if (m_VectorCount >= m_Capacity || m_Storage == nullptr) {
      Report(0, 361);
      return false;
    }
    std::memcpy(static_cast<void*>(&m_Storage[m_VectorCount]), static_cast<const void*>(&record), sizeof(T));
    ++m_VectorCount;
    return true;
  }

  bool AddToList(const T& record) {
    auto* node = static_cast<SNode*>(::operator new(sizeof(SNode), m_ConsumerId, m_PoolId));
    if (node == nullptr) {
      Report(1, 378);
      return false;
    }
    std::memcpy(static_cast<void*>(&node->record), static_cast<const void*>(&record), sizeof(T));
    node->next = nullptr;
    if (m_Tail != nullptr) {
      m_Tail->next = node;
    } else {
      m_Head = node;
    }
    m_Tail = node;
    ++m_ListCount;
    return true;
  }

  // Moves the overflow records behind the vector's; storage (may be null)
  // receives them when the capacity must grow. Answers the vector storage.
  T* ConvertListToVector(T* storage) {
    if (m_ListCount == 0) return m_Storage;
    std::uint32_t total = m_VectorCount + m_ListCount;
    if (m_Capacity < total) {
      T* fresh = storage != nullptr ? storage : NewRecords(total);
      if (fresh == nullptr) {
        Report(1, storage != nullptr ? 469 : 455);
        return nullptr;
      }
      if (m_VectorCount != 0) {
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(m_Storage), sizeof(T) * m_VectorCount);
      }
      if (!m_External) ::operator delete[](static_cast<void*>(m_Storage));
      m_Storage = fresh;
      m_External = storage != nullptr;
      m_Capacity = total;
    }
    std::uint32_t i = m_VectorCount;
    for (SNode* node = m_Head; node != nullptr;) {
      SNode* next = node->next;
      std::memcpy(static_cast<void*>(&m_Storage[i++]), static_cast<const void*>(&node->record), sizeof(T));
      ::operator delete(static_cast<void*>(node));
      node = next;
    }
    m_VectorCount = total;
    m_ListCount = 0;
    m_Head = nullptr;
    m_Tail = nullptr;
    return m_Storage;
  }

  std::uint32_t GetCount() const { return m_VectorCount + m_ListCount; }
  std::uint32_t GetVectorCount() const { return m_VectorCount; }
  std::uint32_t GetListCount() const { return m_ListCount; }
  std::uint32_t GetCapacity() const { return m_Capacity; }
  T* GetVector() const { return m_Storage; }
  // Record index of the vector part, null beyond it.
  T* Get(std::uint32_t index) const { return index < m_VectorCount ? &m_Storage[index] : nullptr; }

 private:
  T* NewRecords(std::uint32_t n) const {
    std::uint32_t bytes = 0;
    if (__builtin_mul_overflow(n, static_cast<std::uint32_t>(sizeof(T)), &bytes)) bytes = 0xFFFFFFFFu;
    return static_cast<T*>(::operator new[](bytes, m_ConsumerId, m_PoolId));
  }

  void FreeList() {
    for (SNode* node = m_Head; node != nullptr;) {
      SNode* next = node->next;
      ::operator delete(static_cast<void*>(node));
      node = next;
    }
    m_Head = m_Tail = nullptr;
    m_ListCount = 0;
  }

  static void Report(int response, int line) {
    struct STag {};
    ReportFunctionLine(response, InstanceName<T, STag>("General::TRtVector<", ">"), line);
  }

  std::uint32_t m_VectorCount;
  std::uint32_t m_ListCount;
  std::uint32_t m_Capacity;
  T* m_Storage;
  bool m_External;
  SNode* m_Head;
  SNode* m_Tail;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

}  // namespace General

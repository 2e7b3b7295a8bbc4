// General::TArray: growable array of values (pointers, small integers or
// plain records), growing by a fixed step.
//
// Storage comes from the memory manager under the array's consumer and pool.
// A grow step of 0 makes a fixed array. Index errors and failed allocations
// are reported through CallError; the operation answers null or false and the
// array keeps its content. Entries are only reachable below the count. Not
// synchronised.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "CallError.h"
#include "MemMgmt.h"
#include "TypeName.h"

namespace General {

template <typename T>
class TArray {
  static_assert(std::is_trivially_copyable_v<T>, "TArray holds plain values");

 public:
  TArray(std::uint32_t initialSize = 0, std::uint32_t growStep = 1, std::uint8_t consumerId = 0,
         std::uint8_t poolId = 0)
      : m_Data(nullptr), m_Capacity(0), m_Count(0), m_GrowStep(growStep), m_ConsumerId(consumerId), m_PoolId(poolId) {
    if (initialSize != 0) Allocate(initialSize);
  }

  TArray(const TArray&) = delete;
  TArray& operator=(const TArray&) = delete;

  ~TArray() {
    if (m_Capacity != 0 && m_Data != nullptr) ::operator delete[](static_cast<void*>(m_Data));
  }

  std::uint32_t GetCount() const { return m_Count; }
  std::uint32_t GetCapacity() const { return m_Capacity; }
  std::uint32_t GetGrowStep() const { return m_GrowStep; }
  T* GetData() { return m_Data; }
  const T* GetData() const { return m_Data; }

  // Empties the array and takes storage for n entries.
  T* Allocate(std::uint32_t n) {
    Clear();
    if (n == 0) return m_Data;
    m_Data = NewStorage(n);
    if (m_Data == nullptr) {
      Report(1, "Allocate", 778);
      return nullptr;
    }
    m_Capacity = n;
    return m_Data;
  }

  // Changes the capacity to n (the count is cut when it would exceed it).
  T* Resize(std::uint32_t n) {
    if (m_GrowStep == 0) {
      Report(0, "Resize", 800);
      return nullptr;
    }
    if (n == 0) {
      Clear();
      return m_Data;
    }
    if (n == m_Capacity) return m_Data;
    if (m_Capacity == 0) return Allocate(n);
    T* data = NewStorage(n);
    if (data == nullptr) {
      Report(1, "Resize", 825);
      return nullptr;
    }
    std::uint32_t keep = m_Count < n ? m_Count : n;
    std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_Data), sizeof(T) * keep);
    ::operator delete[](static_cast<void*>(m_Data));
    m_Data = data;
    m_Capacity = n;
    m_Count = keep;
    return m_Data;
  }

  void Clear() {
    m_Count = 0;
    if (m_Capacity != 0) {
      ::operator delete[](static_cast<void*>(m_Data));
      m_Capacity = 0;
    }
    m_Data = nullptr;
  }

  bool Add(const T& value) {
    if (!MakeRoom()) return false;
    m_Data[m_Count++] = value;
    return true;
  }

  // Address of a new slot at the end (arrays of records), or null when the
  // array is full and cannot grow: a full array never hands out a slot that
  // holds a current entry.
  T* Add() {
    if (m_Count == m_Capacity) {
      if (m_GrowStep == 0) {
        if (m_Capacity == 0) {
          Report(1, "Add", 549);
        } else {
          Report(0, "Add", 563);
        }
        return nullptr;
      }
      if (Resize(m_Count + m_GrowStep) == nullptr) {
        Report(1, "Add", 549);
        return nullptr;
      }
    }
    T* slot = &m_Data[m_Count++];
    std::memset(static_cast<void*>(slot), 0, sizeof(T));
    return slot;
  }

  // Inserts at index (at or below the count); entries from index on move up.
  bool Insert(std::uint32_t index, const T& value) {
    if (m_Count == m_Capacity && !MakeRoom()) return false;
    if (index >= m_Capacity || index > m_Count) {
      Report(0, "Insert", 646);
      return false;
    }
    if (index < m_Count) {
      std::memmove(static_cast<void*>(&m_Data[index + 1]), static_cast<const void*>(&m_Data[index]),
                   sizeof(T) * (m_Count - index));
    }
    m_Data[index] = value;
    ++m_Count;
    return true;
  }

  bool RemoveAtPos(std::uint32_t index) {
    if (index >= m_Count) {
      Report(0, "RemoveAtPos", 667);
      return false;
    }
    std::memmove(static_cast<void*>(&m_Data[index]), static_cast<const void*>(&m_Data[index + 1]),
                 sizeof(T) * (m_Count - index - 1));
    --m_Count;
    return true;
  }

  // Address of entry index, or null (reported) for an index at or beyond
  // the count.
  T* Get(std::uint32_t index) const {
    if (index >= m_Count || m_Data == nullptr) {
      Report(0, "Get", 893);
      return nullptr;
    }
    return &m_Data[index];
  }

  T* operator[](std::uint32_t index) const {
    T* p = Get(index);
    if (p == nullptr) Report(0, "operator []", 956);
    return p;
  }

  T* GetRef(std::uint32_t index) const {
    T* p = Get(index);
    if (p == nullptr) Report(1, "GetRef", 877);
    return p;
  }

 private:
  bool MakeRoom() {
    if (m_Count < m_Capacity) return true;
    std::uint64_t wanted = std::uint64_t{m_Count} + m_GrowStep;
    if (wanted > 0xFFFFFFFFu) return false;
    return Resize(static_cast<std::uint32_t>(wanted)) != nullptr && m_Count < m_Capacity;
  }

  T* NewStorage(std::uint32_t n) const {
    std::uint32_t bytes = 0;
    // A byte size beyond 32 bits is asked as the largest value, which fails.
    if (__builtin_mul_overflow(n, static_cast<std::uint32_t>(sizeof(T)), &bytes)) bytes = 0xFFFFFFFFu;
    return static_cast<T*>(::operator new[](bytes, m_ConsumerId, m_PoolId));
  }

  static void Report(int response, const char* method, int line) {
    char suffix[40] = ">::";
    std::strncat(suffix, method, sizeof(suffix) - 4);
    // Names are short-lived here: build them per report.
    SNameBuffer name = BuildName("General::TArray<", TReportName<T>::Get(), suffix);
    ReportFunctionLine(response, name.text, line);
  }

  T* m_Data;
  std::uint32_t m_Capacity;
  std::uint32_t m_Count;
  std::uint32_t m_GrowStep;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

}  // namespace General

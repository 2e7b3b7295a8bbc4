// Allocator policies of General::TList.
//
// TAllocator<T> copies each inserted value into a cell of its own (allocated
// under the allocator's consumer and pool); the list owns the copies.
// TZeroAllocator<T> stores the caller's pointer: the list neither copies nor
// owns the element.
#pragma once

#include <cstdint>
#include <new>

#include "CallError.h"
#include "MemMgmt.h"
#include "TypeName.h"

namespace General {

template <typename T>
class TAllocator {
 public:
  using ArgType = const T&;

  TAllocator(std::uint8_t consumerId = 0, std::uint8_t poolId = 0) : m_ConsumerId(consumerId), m_PoolId(poolId) {}

  // A copy of value in a new cell, or null when there is no memory.
  T* Construct(ArgType value) const { return new (m_ConsumerId, m_PoolId) T(value); }
  void Destroy(T* element) const { delete element; }
  // Runs the element's destructor in place (the cell stays).
  void DestroyInPlace(T* element) const {
    if (element == nullptr) {
      struct SDestroy {};
      ReportFunctionLine(0, InstanceName<T, SDestroy>("General::TAllocator<", ">::Destroy"), 180);
      return;
    }
    element->~T();
  }
  static bool Matches(const T* element, ArgType value) { return element != nullptr && *element == value; }

  std::uint8_t GetConsumerId() const { return m_ConsumerId; }
  std::uint8_t GetPoolId() const { return m_PoolId; }

 private:
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

template <typename T>
class TZeroAllocator {
 public:
  using ArgType = T*;

  TZeroAllocator(std::uint8_t consumerId = 0, std::uint8_t poolId = 0) : m_ConsumerId(consumerId), m_PoolId(poolId) {}

  T* Construct(ArgType value) const { return value; }
  void Destroy(T*) const {}
  static bool Matches(const T* element, ArgType value) { return element == value; }

  std::uint8_t GetConsumerId() const { return m_ConsumerId; }
  std::uint8_t GetPoolId() const { return m_PoolId; }

 private:
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

// Allocator for standard containers and strings of the program: memory from
// the memory manager under the given consumer and pool (DCLLIB in Common_C by
// default). Throws std::bad_alloc when the pool is exhausted, as standard
// allocators must.
template <typename T, int ConsumerId = 101, int PoolId = 1>
class TStdPoolAllocator {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = TStdPoolAllocator<U, ConsumerId, PoolId>;
  };

  TStdPoolAllocator() noexcept = default;
  template <typename U>
  TStdPoolAllocator(const TStdPoolAllocator<U, ConsumerId, PoolId>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = ::operator new(n * sizeof(T), ConsumerId, PoolId);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(static_cast<void*>(p)); }

  template <typename U>
  bool operator==(const TStdPoolAllocator<U, ConsumerId, PoolId>&) const noexcept {
    return true;
  }
};

}  // namespace General

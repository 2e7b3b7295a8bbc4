// General::TList: doubly linked list with a sentinel node.
//
// Nodes are allocated under the allocator's consumer and pool. With
// TAllocator the list owns copies of the inserted values; with TZeroAllocator
// it stores the caller's pointers. Not synchronised; errors are reported
// through CallError and the operation answers the end iterator or does
// nothing. The count always equals the number of element nodes.
#pragma once

#include <cstdint>

#include "CallError.h"
#include "MemMgmt.h"
#include "TAllocator.h"
#include "TypeName.h"

namespace General {

// Key test of TList::FindValue: specialise for the element and key types.
template <typename T, typename K>
struct TListKey;

template <typename T, typename A = TAllocator<T>>
class TList {
  struct SNode {
    SNode* previous;
    SNode* next;
    T* element;
  };

 public:
  class CIter {
   public:
    CIter() : m_Node(nullptr) {}
    explicit CIter(SNode* node) : m_Node(node) {}
    T* operator*() const {
      if (m_Node == nullptr || m_Node->element == nullptr) {
        struct SStar {};
        ReportFunctionLine(1, InstanceName<T, SStar>("General::TList<", ">::CIter::operator *"), 215);
        return nullptr;
      }
      return m_Node->element;
    }
    T* operator->() const { return **this; }
    CIter& operator++() {
      if (m_Node != nullptr) m_Node = m_Node->next;
      return *this;
    }
    CIter operator++(int) {
      CIter old = *this;
      ++*this;
      return old;
    }
    bool operator!=(const CIter& other) const { return m_Node != other.m_Node; }
    bool operator==(const CIter& other) const { return m_Node == other.m_Node; }

   private:
    friend class TList;
    SNode* m_Node;
  };

  explicit TList(const A& allocator, std::uint8_t consumerId = 0, std::uint8_t poolId = 0)
      : m_Count(0), m_Allocator(allocator), m_Sentinel(nullptr) {
    CreateSentinel(311);
    if ((consumerId != 0 || poolId != 0) &&
        (consumerId != allocator.GetConsumerId() || poolId != allocator.GetPoolId())) {
      struct SCtor {};
      ReportFunctionLine(0, InstanceName<T, SCtor>("General::TList<", ">::TList"), 319);
    }
  }

  TList(std::uint8_t consumerId, std::uint8_t poolId) : m_Count(0), m_Allocator(consumerId, poolId), m_Sentinel(nullptr) {
    CreateSentinel(333);
  }

  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  ~TList() {
    Clear();
    delete m_Sentinel;
  }

  std::uint32_t GetCount() const { return m_Count; }
  bool IsEmpty() const { return m_Count == 0; }

  CIter Begin() const { return CIter(m_Sentinel != nullptr ? m_Sentinel->next : nullptr); }
  CIter End() const { return CIter(m_Sentinel); }
  CIter begin() const { return Begin(); }
  CIter end() const { return End(); }

  // Inserts before position; answers the new node's iterator, or the end
  // when the node cannot be made (the list stays as it was).
  CIter Insert(CIter position, typename A::ArgType value) {
    struct SInsert {};
    if (position.m_Node == nullptr || m_Sentinel == nullptr) {
      ReportFunctionLine(1, InstanceName<T, SInsert>("General::TList<", ">::Insert"), 536);
      return End();
    }
    SNode* node = new (m_Allocator.GetConsumerId(), m_Allocator.GetPoolId()) SNode{nullptr, nullptr, nullptr};
    if (node == nullptr) {
      ReportFunctionLine(1, InstanceName<T, SInsert>("General::TList<", ">::Insert"), 541);
      return End();
    }
    node->element = m_Allocator.Construct(value);
    node->previous = position.m_Node->previous;
    node->next = position.m_Node;
    position.m_Node->previous->next = node;
    position.m_Node->previous = node;
    ++m_Count;
    return CIter(node);
  }

  CIter Append(typename A::ArgType value) { return Insert(End(), value); }

  // Erases the node at it (nothing for the end); answers the next iterator.
  CIter Erase(CIter it) {
    SNode* node = it.m_Node;
    if (node == nullptr || node == m_Sentinel) return Begin();
    SNode* next = node->next;
    node->previous->next = next;
    next->previous = node->previous;
    m_Allocator.Destroy(node->element);
    delete node;
    --m_Count;
    return CIter(next);
  }

  CIter Erase(CIter first, CIter last) {
    while (first != last && first.m_Node != m_Sentinel && first.m_Node != nullptr) first = Erase(first);
    return last;
  }

  void Clear() {
    if (m_Sentinel != nullptr) Erase(Begin(), End());
  }

  // Erases the elements equal to value (pointer identity for the zero
  // allocator); only the first with firstOnly. Answers the number erased.
  std::uint32_t Remove(typename A::ArgType value, bool firstOnly) {
    std::uint32_t removed = 0;
    for (CIter it = Begin(); it != End();) {
      if (A::Matches(it.m_Node->element, value)) {
        it = Erase(it);
        ++removed;
        if (firstOnly) break;
      } else {
        ++it;
      }
    }
    return removed;
  }

  CIter Find(const T* element) const {
    for (CIter it = Begin(); it != End(); ++it) {
      if (it.m_Node->element == element) return it;
    }
    return End();
  }

  template <typename K>
  CIter FindValue(const K& key) const {
    for (CIter it = Begin(); it != End(); ++it) {
      if (it.m_Node->element != nullptr && TListKey<T, K>::Matches(*it.m_Node->element, key)) return it;
    }
    return End();
  }

 private:
  void CreateSentinel(int line) {
    m_Sentinel = new (m_Allocator.GetConsumerId(), m_Allocator.GetPoolId()) SNode{nullptr, nullptr, nullptr};
    if (m_Sentinel == nullptr) {
      struct SCtor {};
      ReportFunctionLine(1, InstanceName<T, SCtor>("General::TList<", ">::TList"), line);
      return;
    }
    m_Sentinel->previous = m_Sentinel;
    m_Sentinel->next = m_Sentinel;
  }

  std::uint32_t m_Count;
  A m_Allocator;
  SNode* m_Sentinel;
};

}  // namespace General

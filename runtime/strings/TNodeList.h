// General::TNodeList: plain doubly linked list of value pointers; the values
// stay the caller's. Nodes come from the memory manager. Not synchronised.
#pragma once

#include <cstdint>

#include "MemMgmt.h"

namespace General {

template <typename V>
class TNodeList {
 public:
  struct SNode {
    SNode* previous;
    SNode* next;
    V* value;
  };

  TNodeList(std::uint8_t consumerId, std::uint8_t poolId)
      : m_ConsumerId(consumerId), m_PoolId(poolId), m_Header(&m_Storage), m_Storage{nullptr, nullptr, 0} {}
  TNodeList(const TNodeList&) = delete;
  TNodeList& operator=(const TNodeList&) = delete;
  ~TNodeList() { Clear(); }

  // Appends value; 0, or -1 when no node can be allocated.
  int Add(V* value) {
    SNode* node = new (m_ConsumerId, m_PoolId) SNode{m_Header->last, nullptr, value};
    if (node == nullptr) return -1;
    if (m_Header->last != nullptr) {
      m_Header->last->next = node;
    } else {
      m_Header->first = node;
    }
    m_Header->last = node;
    ++m_Header->count;
    return 0;
  }

  // Unlinks and frees the first node holding value; 0, or -1 when none does.
  int Remove(V* value) {
    for (SNode* node = m_Header->first; node != nullptr; node = node->next) {
      if (node->value == value) {
        Unlink(node);
        return 0;
      }
    }
    return -1;
  }

  SNode* GetFirst() const { return m_Header->first; }
  SNode* GetNext(const SNode* node) const { return node != nullptr ? node->next : nullptr; }
  static V* GetValue(const SNode* node) { return node != nullptr ? node->value : nullptr; }
  std::uint32_t GetCount() const { return m_Header->count; }

  // Frees every node (the values stay); 0 when the list is then empty.
  int Clear() {
    while (m_Header->first != nullptr) Unlink(m_Header->first);
    return m_Header->count == 0 ? 0 : -1;
  }

 private:
  struct SHeader {
    SNode* first;
    SNode* last;
    std::uint32_t count;
  };

  void Unlink(SNode* node) {
    if (node->previous != nullptr) {
      node->previous->next = node->next;
    } else {
      m_Header->first = node->next;
    }
    if (node->next != nullptr) {
      node->next->previous = node->previous;
    } else {
      m_Header->last = node->previous;
    }
    --m_Header->count;
    delete node;
  }

  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
  SHeader* m_Header;
  SHeader m_Storage;
};

}  // namespace General

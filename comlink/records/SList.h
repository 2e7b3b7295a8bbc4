// IEC61850::SListNode and SList: the singly linked list under every registry
// and request manager of the service layer. The list does not own its nodes;
// a node class decides through IsEqual which listed node a removal means.
// Not synchronised: each user guards its list with its own lock.
#pragma once

#include <cstdint>

namespace IEC61850 {

class SListNode {
 public:
  SListNode() = default;
  virtual ~SListNode() = default;
  SListNode(const SListNode&) = delete;
  SListNode& operator=(const SListNode&) = delete;
  // True when `other` names this node (by default: it is this node).
  virtual bool IsEqual(const SListNode* other) const { return other == this; }
  bool IsDifferent(const SListNode* other) const { return !IsEqual(other); }

  SListNode* m_Next = nullptr;
};

class SList {
 public:
  SList() = default;
  ~SList() { Clear(); }
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;

  SListNode* First() const { return m_Sentinel.m_Next; }
  std::uint32_t GetCount() const { return m_Count; }
  void Append(SListNode* node);
  // Unlinks the first listed node that accepts `node` (IsEqual of the listed
  // node); true when one was unlinked.
  bool Remove(const SListNode* node);
  // Unlinks every node without deleting it.
  void Clear();
  template <typename Pred>
  SListNode* FindIf(Pred pred) const {
    for (SListNode* n = First(); n != nullptr; n = n->m_Next) {
      if (pred(n)) return n;
    }
    return nullptr;
  }

 private:
  SListNode m_Sentinel;
  std::uint32_t m_Count = 0;
};

}  // namespace IEC61850

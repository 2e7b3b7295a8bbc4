#include "SList.h"

namespace IEC61850 {

void SList::Append(SListNode* node) {
  if (node == nullptr) return;
  SListNode* last = &m_Sentinel;
  while (last->m_Next != nullptr) last = last->m_Next;
  node->m_Next = nullptr;
  last->m_Next = node;
  ++m_Count;
}

bool SList::Remove(const SListNode* node) {
  for (SListNode* prev = &m_Sentinel; prev->m_Next != nullptr; prev = prev->m_Next) {
    SListNode* n = prev->m_Next;
    if (n->IsEqual(node)) {
      prev->m_Next = n->m_Next;
      n->m_Next = nullptr;
      --m_Count;
      return true;
    }
  }
  return false;
}

void SList::Clear() {
  SListNode* n = m_Sentinel.m_Next;
  while (n != nullptr) {
    SListNode* next = n->m_Next;
    n->m_Next = nullptr;
    n = next;
  }
  m_Sentinel.m_Next = nullptr;
  m_Count = 0;
}

}  // namespace IEC61850

// The messages of a kernel message queue: a ring of slots that keep their
// buffers, so that a queue in steady use sends and receives without taking
// memory from the heap (as on the target, whose queues make their buffers
// once at creation). The ring doubles when full (its size stays a power of
// two, at most twice the queue's message count, since the queue never holds
// more); each slot keeps the capacity of the longest message it held, which
// the queue's largest message length bounds. Not locked: the queue's mutex
// guards it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Host {

class CMessageRing {
 public:
  std::size_t size() const { return m_Count; }
  bool empty() const { return m_Count == 0; }
  void clear() {
    m_Head = 0;
    m_Count = 0;
  }

  // Length of the first message. Not on an empty ring.
  std::size_t FrontSize() const { return m_Slots[m_Head].size(); }

  // Appends a copy of the bytes.
  void PushBack(const char* data, std::size_t n) {
    MakeRoom();
    Assign(m_Slots[(m_Head + m_Count) & Mask()], data, n);
    ++m_Count;
  }
  // Puts a copy of the bytes in front of the other messages (urgent).
  void PushFront(const char* data, std::size_t n) {
    MakeRoom();
    m_Head = (m_Head - 1) & Mask();
    Assign(m_Slots[m_Head], data, n);
    ++m_Count;
  }
  // Copies the first message into buffer (at most max bytes, the rest is
  // dropped), removes it and answers the bytes copied. Not on an empty ring.
  std::size_t PopFront(char* buffer, std::size_t max) {
    const std::vector<char>& front = m_Slots[m_Head];
    const std::size_t n = std::min(max, front.size());
    if (n > 0) std::memcpy(buffer, front.data(), n);
    m_Head = (m_Head + 1) & Mask();
    --m_Count;
    return n;
  }

 private:
  std::size_t Mask() const { return m_Slots.size() - 1; }
  static void Assign(std::vector<char>& slot, const char* data, std::size_t n) { slot.assign(data, data + n); }
  void MakeRoom() {
    if (m_Count < m_Slots.size()) return;
    // Full: lay the messages out from slot 0, then double the ring.
    std::rotate(m_Slots.begin(), m_Slots.begin() + static_cast<std::ptrdiff_t>(m_Head), m_Slots.end());
    m_Head = 0;
    m_Slots.resize(m_Slots.empty() ? 4 : m_Slots.size() * 2);
  }

  std::vector<std::vector<char>> m_Slots;
  std::size_t m_Head = 0;
  std::size_t m_Count = 0;
};

}  // namespace Host

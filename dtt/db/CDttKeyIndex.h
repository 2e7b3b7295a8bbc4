// The first row of every key of one of the database's row arrays, so that a
// lookup by key costs the same with 1 type as with 1,000. It answers what a
// scan of the rows from the first would answer: where a key repeats, the
// first row with it wins. Built once when the arrays are loaded; afterwards
// only read (from any task, without a lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FirmwareBase {

class CDttKeyIndex {
 public:
  // Indexes `count` rows of `stride` bytes; the key of a row is the 32-bit
  // (or, with key16, the 16-bit) little-endian word at `offset` of the row.
  void Build(const std::uint8_t* rows, std::uint32_t count, std::size_t stride, std::size_t offset, bool key16) {
    Clear();
    if (rows == nullptr || count == 0) return;
    std::size_t capacity = 8;
    while (capacity < 2 * static_cast<std::size_t>(count)) capacity *= 2;
    m_Slots.assign(capacity, SSlot{0, kEmpty});
    m_Mask = capacity - 1;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = rows + static_cast<std::size_t>(i) * stride + offset;
      std::uint32_t key = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
      if (!key16) key |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
      for (std::size_t s = Hash(key);; s = (s + 1) & m_Mask) {
        if (m_Slots[s].row == kEmpty) {
          m_Slots[s] = {key, i};
          break;
        }
        if (m_Slots[s].key == key) break;  // an earlier row has the key: it stays the answer
      }
    }
  }
  void Clear() {
    m_Slots.clear();
    m_Mask = 0;
  }
  // Index of the first row with the key, or -1.
  std::int64_t Find(std::uint32_t key) const {
    if (m_Slots.empty()) return -1;
    for (std::size_t s = Hash(key);; s = (s + 1) & m_Mask) {
      const SSlot& slot = m_Slots[s];
      if (slot.row == kEmpty) return -1;
      if (slot.key == key) return slot.row;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct SSlot {
    std::uint32_t key;
    std::uint32_t row;
  };
  std::size_t Hash(std::uint32_t key) const { return (key * 0x9E3779B1u >> 7) & m_Mask; }

  std::vector<SSlot> m_Slots;  // at least twice the rows, so a probe ends soon
  std::size_t m_Mask = 0;
};

}  // namespace FirmwareBase

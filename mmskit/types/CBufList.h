// Ring of variable-length entries laid inside a fixed memory region (the
// buffered-report memory of one report control block). The first 44 bytes of
// the region are the ring's bookkeeping; every entry costs its size plus a
// 4-byte length word. Entries are addressed by position, 1 for the oldest.
// A full ring never discards on its own: Add fails and the caller decides
// what to drop.
//
// Owned and called by the MMS main task only; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace MmsKit {

class CBufList {
public:
    static constexpr std::size_t kHeaderSize = 44;
    static constexpr std::size_t kLengthWordSize = 4;

    CBufList() = default;

    // Lays an empty ring over `region`: 0, or -1 when it cannot hold the
    // bookkeeping.
    int Create(std::span<std::uint8_t> region);

    // Room for a new newest entry of `size` bytes: its bytes (zeroed), or an
    // empty span when the free bytes cannot hold it with its length word.
    std::span<std::uint8_t> Add(std::size_t size);

    // 0, or -1 when there is no such entry.
    int RemoveOldest();
    int Remove(std::size_t position);
    void Clear();

    // The entry at a position (1 oldest .. Count() newest); empty when none.
    std::span<std::uint8_t> At(std::size_t position) const;
    // The position after `position`, 0 after the newest.
    std::size_t Next(std::size_t position) const { return position < m_count ? position + 1 : 0; }
    // Calls f(entry) for every entry, oldest first, in one pass (At walks
    // from the oldest entry on each call).
    template <typename F>
    void ForEach(F&& f) const
    {
        for (std::size_t offset = m_head, end = m_head + m_used; m_base != nullptr && offset < end;) {
            const std::uint32_t length = LengthAt(offset);
            f(std::span<const std::uint8_t>(m_base + offset + kLengthWordSize, length));
            offset += kLengthWordSize + length;
        }
    }

    std::size_t Count() const { return m_count; }
    std::size_t Capacity() const { return m_capacity; }
    std::size_t Used() const { return m_used; }
    std::size_t Free() const { return m_capacity - m_used; }

private:
    std::size_t OffsetOf(std::size_t position) const;
    std::uint32_t LengthAt(std::size_t offset) const;
    void SaveBookkeeping();

    std::uint8_t* m_base = nullptr;  // first byte after the bookkeeping
    std::size_t m_capacity = 0;
    std::size_t m_head = 0;  // offset of the oldest entry's length word
    std::size_t m_used = 0;  // bytes of all entries with their length words
    std::size_t m_count = 0;
    std::uint8_t* m_region = nullptr;
};

}  // namespace MmsKit

#include "CBufList.h"

#include <cstring>

namespace MmsKit {

// Entries lie one after another from m_head, each as a u32 length word and
// its bytes, and never wrap: when the tail has no room for a new entry the
// live entries are moved to the start of the ring first. So every entry is
// contiguous and Free() is exact: an Add of up to Free() - 4 bytes succeeds.

namespace {
void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
}  // namespace

int CBufList::Create(std::span<std::uint8_t> region)
{
    if (region.size() < kHeaderSize || region.data() == nullptr) {
        return -1;
    }
    m_region = region.data();
    m_base = region.data() + kHeaderSize;
    m_capacity = region.size() - kHeaderSize;
    Clear();
    return 0;
}

void CBufList::Clear()
{
    m_head = 0;
    m_used = 0;
    m_count = 0;
    SaveBookkeeping();
}

// The bookkeeping words in the region's first bytes (little-endian): magic,
// capacity, head, used, count. They make a dump of the region readable; the
// object itself works from its members.
void CBufList::SaveBookkeeping()
{
    if (m_region == nullptr) {
        return;
    }
    std::memset(m_region, 0, kHeaderSize);
    PutU32(m_region, 0x42554C53u);  // "SLUB"
    PutU32(m_region + 4, static_cast<std::uint32_t>(m_capacity));
    PutU32(m_region + 8, static_cast<std::uint32_t>(m_head));
    PutU32(m_region + 12, static_cast<std::uint32_t>(m_used));
    PutU32(m_region + 16, static_cast<std::uint32_t>(m_count));
}

std::uint32_t CBufList::LengthAt(std::size_t offset) const
{
    return GetU32(m_base + offset);
}

std::size_t CBufList::OffsetOf(std::size_t position) const
{
    std::size_t offset = m_head;
    for (std::size_t p = 1; p < position; ++p) {
        offset += kLengthWordSize + LengthAt(offset);
    }
    return offset;
}

std::span<std::uint8_t> CBufList::Add(std::size_t size)
{
    if (m_base == nullptr || Free() < kLengthWordSize || size > Free() - kLengthWordSize ||
        size > 0xFFFFFFFFu) {
        return {};
    }
    const std::size_t need = kLengthWordSize + size;
    if (m_head + m_used + need > m_capacity) {
        std::memmove(m_base, m_base + m_head, m_used);
        m_head = 0;
    }
    std::uint8_t* at = m_base + m_head + m_used;
    PutU32(at, static_cast<std::uint32_t>(size));
    std::memset(at + kLengthWordSize, 0, size);
    m_used += need;
    ++m_count;
    SaveBookkeeping();
    return std::span<std::uint8_t>(at + kLengthWordSize, size);
}

int CBufList::RemoveOldest()
{
    if (m_count == 0) {
        return -1;
    }
    const std::size_t cost = kLengthWordSize + LengthAt(m_head);
    m_head += cost;
    m_used -= cost;
    if (--m_count == 0) {
        m_head = 0;
    }
    SaveBookkeeping();
    return 0;
}

int CBufList::Remove(std::size_t position)
{
    if (position == 0 || position > m_count) {
        return -1;
    }
    if (position == 1) {
        return RemoveOldest();
    }
    const std::size_t offset = OffsetOf(position);
    const std::size_t cost = kLengthWordSize + LengthAt(offset);
    const std::size_t after = m_head + m_used - (offset + cost);
    std::memmove(m_base + offset, m_base + offset + cost, after);
    m_used -= cost;
    --m_count;
    SaveBookkeeping();
    return 0;
}

std::span<std::uint8_t> CBufList::At(std::size_t position) const
{
    if (position == 0 || position > m_count) {
        return {};
    }
    const std::size_t offset = OffsetOf(position);
    return std::span<std::uint8_t>(m_base + offset + kLengthWordSize, LengthAt(offset));
}

}  // namespace MmsKit

// Chunk sizes for feeding a byte stream as TCP might deliver it, drawn from
// a hash of the fuzz input: mostly pieces of 1 to 7 bytes (a TPKT header
// split anywhere), now and then one of up to `large` bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MmsKit::FuzzTest {

class CFuzzChunker {
public:
    CFuzzChunker(const std::uint8_t* data, std::size_t size, std::size_t large) : m_large(large)
    {
        for (std::size_t i = 0; i < size; ++i) m_state = (m_state ^ data[i]) * 1099511628211ull;
        m_state = (m_state ^ large) | 1;
    }
    std::size_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return (m_state & 3) != 0 ? 1 + (m_state >> 8) % 7 : 1 + (m_state >> 8) % m_large;
    }

private:
    std::size_t m_large;
    std::uint64_t m_state = 14695981039346656037ull;
};

} // namespace MmsKit::FuzzTest

#pragma once
// What a telegram reader received beyond the bytes it asked for: one
// receive takes as much as the socket holds (a whole telegram, often
// several), and the next reads are served from here before the socket is
// asked again. One reading task uses it; Clear when the connection changes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KOR_COM::SCSM {

class CReceiveBuffer {
public:
    static constexpr uint32_t kCapacity = 16384;

    CReceiveBuffer() : m_Bytes(kCapacity) {}

    // Copies up to length buffered bytes; answers how many.
    uint32_t Take(uint8_t* out, uint32_t length)
    {
        const uint32_t n = std::min(length, m_End - m_Start);
        std::memcpy(out, m_Bytes.data() + m_Start, n);
        m_Start += n;
        return n;
    }
    // A request of this many more bytes is better read straight into its
    // destination than through the buffer.
    static bool Direct(uint32_t length) { return length >= kCapacity; }
    // The empty buffer to receive into, then how much was received.
    uint8_t* Space() { return m_Bytes.data(); }
    uint32_t Size() const { return kCapacity; }
    void Filled(uint32_t count)
    {
        m_Start = 0;
        m_End = std::min(count, kCapacity);
    }
    void Clear() { m_Start = m_End = 0; }

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Start = 0, m_End = 0;
};

}  // namespace KOR_COM::SCSM

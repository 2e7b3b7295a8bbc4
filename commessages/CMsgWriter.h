#pragma once
// Little-endian writer that appends a message's fields to a byte buffer.
// Fields are written one by one; no structure is ever copied as a whole.
#include <cstdint>
#include <string_view>
#include <vector>

namespace ComMessages {

class CMsgWriter {
public:
    void WriteU8(uint8_t v) { m_Bytes.push_back(v); }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteU16(uint16_t v);
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteU32(uint32_t v);
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    // 16-bit character count, then the characters; texts beyond 65535
    // characters are cut (no message of this system carries such a text).
    void WriteString(std::string_view s);

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }
    void Clear() { m_Bytes.clear(); }

    // Size of a string field on the wire.
    static uint32_t StringSize(std::string_view s);

private:
    std::vector<uint8_t> m_Bytes;
};

} // namespace ComMessages

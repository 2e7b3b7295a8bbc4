#pragma once
// Bounded little-endian cursor over a received message body.
//
// Every read checks the remaining bytes first; a read past the end fails,
// sets the cursor's failed state and leaves the output untouched. Once
// failed, every later read fails too, so a decoder can read a whole body
// and test Ok() once at the end.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ComMessages {

class CMsgReader {
public:
    CMsgReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool ReadU8(uint8_t& v);
    bool ReadI8(int8_t& v);
    bool ReadU16(uint16_t& v);
    bool ReadI16(int16_t& v);
    bool ReadU32(uint32_t& v);
    bool ReadI32(int32_t& v);
    // A string: 16-bit character count, then the characters without an end mark.
    // Texts longer than maxLen are refused (the cursor fails).
    bool ReadString(std::string& v, size_t maxLen = 65535);
    bool Skip(size_t n);

    bool Ok() const { return !m_Failed; }
    size_t Remaining() const { return m_Size - m_Pos; }
    bool AtEnd() const { return m_Pos == m_Size; }
    size_t Position() const { return m_Pos; }

private:
    bool Take(size_t n, const uint8_t*& p);

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    bool m_Failed = false;
};

} // namespace ComMessages

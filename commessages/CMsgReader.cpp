#include "CMsgReader.h"

namespace ComMessages {

bool CMsgReader::Take(size_t n, const uint8_t*& p)
{
    if (m_Failed || n > m_Size - m_Pos) {
        m_Failed = true;
        return false;
    }
    p = m_Data + m_Pos;
    m_Pos += n;
    return true;
}

bool CMsgReader::ReadU8(uint8_t& v)
{
    const uint8_t* p;
    if (!Take(1, p))
        return false;
    v = p[0];
    return true;
}

bool CMsgReader::ReadI8(int8_t& v)
{
    uint8_t u;
    if (!ReadU8(u))
        return false;
    v = static_cast<int8_t>(u);
    return true;
}

bool CMsgReader::ReadU16(uint16_t& v)
{
    const uint8_t* p;
    if (!Take(2, p))
        return false;
    v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool CMsgReader::ReadI16(int16_t& v)
{
    uint16_t u;
    if (!ReadU16(u))
        return false;
    v = static_cast<int16_t>(u);
    return true;
}

bool CMsgReader::ReadU32(uint32_t& v)
{
    const uint8_t* p;
    if (!Take(4, p))
        return false;
    v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return true;
}

bool CMsgReader::ReadI32(int32_t& v)
{
    uint32_t u;
    if (!ReadU32(u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool CMsgReader::ReadString(std::string& v, size_t maxLen)
{
    uint16_t len;
    if (!ReadU16(len))
        return false;
    if (len > maxLen) {
        m_Failed = true;
        return false;
    }
    const uint8_t* p;
    if (!Take(len, p))
        return false;
    v.assign(reinterpret_cast<const char*>(p), len);
    return true;
}

bool CMsgReader::Skip(size_t n)
{
    const uint8_t* p;
    return Take(n, p);
}

} // namespace ComMessages

#include "CMsgWriter.h"

namespace ComMessages {

void CMsgWriter::WriteU16(uint16_t v)
{
    m_Bytes.push_back(static_cast<uint8_t>(v));
    m_Bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void CMsgWriter::WriteU32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void CMsgWriter::WriteString(std::string_view s)
{
    const size_t n = s.size() > 65535 ? 65535 : s.size();
    WriteU16(static_cast<uint16_t>(n));
    m_Bytes.insert(m_Bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

uint32_t CMsgWriter::StringSize(std::string_view s)
{
    return 2u + static_cast<uint32_t>(s.size() > 65535 ? 65535 : s.size());
}

} // namespace ComMessages

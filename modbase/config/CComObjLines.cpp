#include "CComObjLines.h"

#include <cstring>

#include "CallError.h"

namespace KOR_COM::ModBase {

bool CComObjLines::ReadLine(std::string& line)
{
    if (m_Pos >= m_Size)
        return false;
    // One line as fgets reads it: up to the line feed, at most 511 characters.
    size_t end = m_Pos;
    while (end < m_Size && end - m_Pos < kMaxLine) {
        if (m_Data[end++] == '\n')
            break;
    }
    line.assign(m_Data + m_Pos, end - m_Pos);
    m_Pos = end;
    if (!line.empty())
        line.pop_back();   // the line feed (or the last character of a cut line)
    return true;
}

bool CComObjLines::GetElement(const char* element, std::string& value)
{
    if (element == nullptr) {
        AssertReport("element != NULL", __FILE__, __func__, __LINE__);
        return false;
    }
    const size_t begin = m_Pos;
    std::string line;
    if (!ReadLine(line))
        return false;
    if (line.find(element) == std::string::npos) {
        m_Pos = begin;
        return false;
    }
    const size_t equals = line.find('=');
    value = equals == std::string::npos ? line : line.substr(equals + 1);
    return true;
}

size_t CComObjLines::LineNumber() const
{
    size_t number = 1;
    for (size_t i = 0; i < m_Pos && i < m_Size; ++i)
        if (m_Data[i] == '\n')
            ++number;
    return number;
}

std::string CComObjLines::NextLine() const
{
    size_t end = m_Pos;
    while (end < m_Size && end - m_Pos < kMaxLine && m_Data[end] != '\n')
        ++end;
    return m_Pos < m_Size ? std::string(m_Data + m_Pos, end - m_Pos) : std::string();
}

} // namespace KOR_COM::ModBase

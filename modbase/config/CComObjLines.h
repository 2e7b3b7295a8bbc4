#pragma once
// The lines of a ComObj file, read the way the settings reader asks for them:
// GetElement(element) reads the next line (at most 511 characters, a longer
// line counts as several), cuts its line end and answers the text after its
// first "=" when the line contains the element text; otherwise the line is
// put back for the next request and the answer is false.
#include <cstddef>
#include <string>

namespace KOR_COM::ModBase {

class CComObjLines {
public:
    static constexpr size_t kMaxLine = 511;

    CComObjLines(const char* data, size_t size) : m_Data(data), m_Size(size) {}

    bool GetElement(const char* element, std::string& value);
    // Reads the next line whatever it holds (without its line end); false at the end.
    bool ReadLine(std::string& line);
    bool AtEnd() const { return m_Pos >= m_Size; }
    // Number (from 1) of the line the next request reads, and its text
    // (without the line end, at most 511 characters).
    size_t LineNumber() const;
    std::string NextLine() const;

private:
    const char* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

} // namespace KOR_COM::ModBase

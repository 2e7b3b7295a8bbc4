// XML text reader: file loading, the tokenizer, attributes and element text.
#include "CXmlParser.h"

#include <cstring>
#include <new>

#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"

namespace Orvanta::Korvelan::Scl {

namespace {
std::string Place(const char* method) { return std::string("Orvanta::Korvelan::Scl::CXmlParser::") + method; }

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

CXmlParser::CXmlParser(bool writeMode, std::uint32_t encoding) : CParserBase(encoding, writeMode) {}

CXmlParser::~CXmlParser() { Destruct(); }

bool CXmlParser::IsNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.';
}

tXclResult CXmlParser::Report(const char* message, tXclResult code, CNode* node, const char* method, bool withLine)
{
    XclReportError(message, Place(method).c_str(), code, node, withLine ? m_LineNumber : 0);
    return code;
}

tXclResult CXmlParser::ConstructForFile(const std::string& fileName, CNode* node)
{
    m_Attributes.clear();
    if (fileName.empty()) {
        return Report("No file name.", 1, node, "ConstructForFile");
    }
    m_FileName = fileName;
    if (m_bWriteMode) {
        if (OpenFile("wb") != 0) {
            std::string msg = std::string("Opening file failed. ") + CXclFile::ErrorText(m_File.LastError());
            XclReportError(msg, Place("ConstructForFile").c_str(), 1, node);
            return 1;
        }
        if (m_Encoding != 2) {
            return Report("Char encoding for XML file is not UTF-8.", 1, node, "ConstructForFile");
        }
        return WriteXmlPI();
    }
    if (OpenFile("rb") != 0) {
        std::string msg = std::string("Opening file for reading failed. ") + CXclFile::ErrorText(m_File.LastError());
        XclReportError(msg, Place("ConstructForFile").c_str(), 1, node);
        return 1;
    }
    if (m_File.Seek(0, 2) != 0) {
        return Report("Seeking to end of file.", 1, node, "ConstructForFile");
    }
    long size = m_File.Tell();
    if (size < 0 || size > 0x7FFFFFF0L) {
        return Report("Seeking to end of file.", 1, node, "ConstructForFile");
    }
    m_pOwnedMemory = static_cast<char*>(XclAlloc(static_cast<std::size_t>(size) + 2, XCL_CONSUMER_DCLLIB, XCL_POOL_COMMON));
    if (!m_pOwnedMemory) {
        return Report("Can't allocate memory for char[]!", 2, node, "ConstructForFile");
    }
    m_pOwnedMemory[size] = 0;
    m_pOwnedMemory[size + 1] = 0;
    if (m_File.Seek(0, 0) != 0) {
        return Report("Seeking to begin of file.", 1, node, "ConstructForFile");
    }
    if (size == 0 || m_File.Read(m_pOwnedMemory, static_cast<std::size_t>(size)) != static_cast<std::size_t>(size)) {
        return Report("Reading file.", 1, node, "ConstructForFile");
    }
    m_pMemory = m_pOwnedMemory;
    m_MemorySize = static_cast<std::uint32_t>(size);
    m_Position = 0;
    const unsigned char b0 = static_cast<unsigned char>(m_pMemory[0]);
    const unsigned char b1 = size > 1 ? static_cast<unsigned char>(m_pMemory[1]) : 0;
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        m_Encoding = 3;
    } else {
        m_Encoding = 2;
        std::uint16_t nameId = 0;
        std::uint32_t event = 0;
        tNodeCapacity counts;
        tXclResult r = GetNextTag(nameId, event, counts, node);
        if (r != 0) {
            XclReportError("Error reading first XML tag.", Place("ConstructForFile").c_str(), r, node);
            return r;
        }
        if (event != PE_PI) {
            return Report("Error: first XML tag is not a PI.", 1, node, "ConstructForFile");
        }
        if (nameId != 987) {
            XclReportError("Error: start PI is not ?xml.", Place("ConstructForFile").c_str(), 1, node, nameId);
            return 1;
        }
        const std::uint16_t encodingId = 988;
        for (const tAttribute& a : m_Attributes) {
            if (a.nameId == encodingId) {
                if (a.value == "ISO-8859-1") {
                    m_Encoding = 1;
                }
                break;
            }
        }
    }
    m_Position = 0;
    m_LineNumber = 0;
    m_OpenDepth = 0;
    if (m_Encoding != 2) {
        XclFree(m_pOwnedMemory);
        m_pOwnedMemory = nullptr;
        m_pMemory = nullptr;
        m_MemorySize = 0;
        return Report("Char encoding of XML file is not UTF-8.", 2, node, "ConstructForFile");
    }
    return 0;
}

tXclResult CXmlParser::ConstructForString(std::string& text, CNode*)
{
    if (m_bWriteMode) {
        m_pOutString = &text;
    } else {
        m_pMemory = text.data();
        m_MemorySize = static_cast<std::uint32_t>(text.size());
        m_Position = 0;
        m_OpenDepth = 0;
    }
    return 0;
}

tXclResult CXmlParser::Destruct()
{
    tXclResult r = 0;
    if (m_bWriteMode && m_File.IsOpen() && !m_LineBuffer.empty()) {
        r = WriteToFile();
    }
    if (!m_FileName.empty()) {
        if (m_File.IsOpen() && m_File.Close() != 0) {
            XclReportError("Closing file error.", Place("Destruct").c_str(), 1);
            r = 1;
        }
        if (m_pOwnedMemory) {
            XclFree(m_pOwnedMemory);
            m_pOwnedMemory = nullptr;
            m_pMemory = nullptr;
            m_MemorySize = 0;
        }
    }
    return r;
}

tXclResult CXmlParser::GetChar(char& out)
{
    if (m_bWriteMode) {
        return Report("Wrong mode (WRITE).", 1, nullptr, "GetChar");
    }
    if (!m_pMemory) {
        return Report("File and Memory pointer are NULL.", 2, nullptr, "GetChar");
    }
    if (m_Position >= m_MemorySize) {
        return XCL_END_OF_DATA;
    }
    out = m_pMemory[m_Position++];
    if (out == '\n') {
        ++m_LineNumber;
    }
    return 0;
}

tXclResult CXmlParser::SetPos(std::uint32_t position)
{
    if (position > m_MemorySize) {
        return Report("Position behind file end (length).", 1, nullptr, "SetPos");
    }
    m_Position = position;
    return 0;
}

void CXmlParser::OverreadSpaces()
{
    while (m_Position < m_MemorySize && IsWhiteSpace(static_cast<unsigned char>(m_pMemory[m_Position]))) {
        if (m_pMemory[m_Position] == '\n') {
            ++m_LineNumber;
        }
        ++m_Position;
    }
}

std::uint32_t CXmlParser::GetFileSize()
{
    if (m_pMemory) {
        return m_MemorySize;
    }
    if (m_File.IsOpen()) {
        long cur = m_File.Tell();
        m_File.Seek(0, 2);
        long end = m_File.Tell();
        m_File.Seek(cur, 0);
        return end < 0 ? 0 : static_cast<std::uint32_t>(end);
    }
    XclReportError("File and Memory pointer are NULL.", Place("GetFileSize").c_str(), 1);
    return 0;
}

const char* CXmlParser::GetRemarkOrCDataValue()
{
    if (m_bWriteMode) {
        Report("Wrong mode (WRITE).", 1, nullptr, "GetRemarkOrCDataValue");
        return nullptr;
    }
    return m_RemarkOrCData.c_str();
}

std::string CXmlParser::Unescape(const std::string& text)
{
    if (text.find('&') == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t semi = text.find(';', i + 1);
        if (semi == std::string::npos || semi - i > 12) {
            out += '&';
            continue;
        }
        std::string name = text.substr(i + 1, semi - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            // Numeric character reference, decimal or hexadecimal.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            std::size_t k = hex ? 2 : 1;
            std::uint32_t cp = 0;
            bool valid = k < name.size();
            for (; k < name.size() && valid; ++k) {
                char c = name[k];
                int d = (c >= '0' && c <= '9') ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (d < 0) {
                    valid = false;
                    break;
                }
                cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
                if (cp > 0x10FFFF) valid = false;
            }
            // Only characters XML can carry; any other reference stays text.
            if (!valid || (cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || (cp >= 0xD800 && cp <= 0xDFFF) ||
                cp == 0xFFFE || cp == 0xFFFF) {
                out += '&';
                continue;
            }
            AppendUtf8(out, cp);
        } else {
            out += '&';
            continue;
        }
        i = semi;
    }
    return out;
}

tXclResult CXmlParser::ReadNextAttribute()
{
    OverreadSpaces();
    if (m_Position >= m_MemorySize) {
        return XCL_END_OF_DATA;
    }
    char c = m_pMemory[m_Position];
    if (c == '/' || c == '?' || c == '>') {
        return XCL_END_OF_DATA;
    }
    auto stop = [](char x) {
        return IsWhiteSpace(static_cast<unsigned char>(x)) || x == '=' || x == '/' || x == '>' || x == '"' || x == '\'';
    };
    if (!IsNameChar(static_cast<unsigned char>(c))) {
        // Only names are written back as attribute names: refuse anything else.
        XclReportError("Wrong character in tag name (tag open).", Place("GetNextTag").c_str(), 2, nullptr, m_LineNumber);
        return 2;
    }
    std::string name(1, c);
    ++m_Position;
    while (m_Position < m_MemorySize && IsNameChar(static_cast<unsigned char>(m_pMemory[m_Position]))) {
        name += m_pMemory[m_Position++];
    }
    OverreadSpaces();
    std::string value;
    if (m_Position < m_MemorySize && m_pMemory[m_Position] == '=') {
        ++m_Position;
        OverreadSpaces();
        if (m_Position < m_MemorySize && (m_pMemory[m_Position] == '"' || m_pMemory[m_Position] == '\'')) {
            // Double or single quotes, as XML allows both.
            const char quote = m_pMemory[m_Position];
            ++m_Position;
            std::uint32_t start = m_Position;
            while (m_Position < m_MemorySize && m_pMemory[m_Position] != quote) {
                if (m_pMemory[m_Position] == '\n') ++m_LineNumber;
                ++m_Position;
            }
            value.reserve(m_Position - start);
            for (std::uint32_t i = start; i < m_Position; ++i) {
                const unsigned char ch = static_cast<unsigned char>(m_pMemory[i]);
                if (ch >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') {
                    value += static_cast<char>(ch);  // control characters are not XML text
                }
            }
            if (m_Position < m_MemorySize) {
                ++m_Position;
            }
        } else {
            XclReportError("Missing \" for " + name + ".", Place("ReadNextAttribute").c_str(), 2, nullptr, m_LineNumber);
            while (m_Position < m_MemorySize && !stop(m_pMemory[m_Position])) {
                const unsigned char ch = static_cast<unsigned char>(m_pMemory[m_Position++]);
                if (ch >= 0x20) {
                    value += static_cast<char>(ch);
                }
            }
        }
    }
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    m_Attributes.push_back({names ? names->GetNewNameId(name.c_str()) : std::uint16_t(0), Unescape(value)});
    return 0;
}

tXclResult CXmlParser::GetNextTag(std::uint16_t& nameId, std::uint32_t& event, tNodeCapacity& counts, CNode* node)
{
    if (m_bWriteMode) {
        return Report("Wrong mode (WRITE).", 1, node, "GetNextTag");
    }
    if (!m_pMemory) {
        return Report("File and Memory pointer are NULL.", 2, node, "GetNextTag");
    }
    m_Attributes.clear();
    m_RemarkOrCData.clear();
    m_PIData.clear();
    event = 0;
    const std::uint32_t remembered = m_Position;

    // Text up to the next tag: anything but white space is stray.
    std::string stray;
    bool strayFound = false;
    char c = 0;
    for (;;) {
        tXclResult r = GetChar(c);
        if (r == XCL_END_OF_DATA) {
            if (strayFound) {
                XclReportError("The following data has been read, but will be ignored: '" + stray + "'.",
                               Place("GetNextTag").c_str(), 2, node);
            }
            nameId = 0;
            counts = tNodeCapacity{0, 0, 0};
            event = PE_END;
            return 0;
        }
        if (r != 0) {
            m_Position = remembered;
            return r;
        }
        if (c == '<') {
            break;
        }
        if (static_cast<signed char>(c) > ' ') {
            strayFound = true;
        }
        if (strayFound && stray.size() <= 100) {
            stray += (c >= ' ' && c <= '~') ? c : '?';
        }
    }
    if (strayFound) {
        XclReportError("The following data has been read, but will be ignored: '" + stray + "'.",
                       Place("GetNextTag").c_str(), 2, node);
    }

    auto endOfData = [&]() -> tXclResult {
        m_Position = remembered;
        return XCL_END_OF_DATA;
    };
    auto syntax = [&](const char* message) -> tXclResult { return Report(message, 2, node, "GetNextTag", true); };
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    auto idOf = [&](const std::string& name) -> std::uint16_t { return names ? names->GetNewNameId(name.c_str()) : 0; };

    // Undecided: skip white space after "<".
    do {
        if (GetChar(c) != 0) return endOfData();
    } while (IsWhiteSpace(static_cast<unsigned char>(c)));

    if (c == '>') {
        return syntax("Error: empty tag.");
    }
    if (c == '!') {
        // Remark, CDATA section, or anything else (document type declarations): refused.
        std::string lead = "!";
        while (lead != "!--" && lead != "![CDATA[") {
            if (GetChar(c) != 0) return endOfData();
            if (c == '>') return syntax("Error: empty tag.");
            lead += c;
            if (lead.size() > 8) break;
            if (std::strncmp("!--", lead.c_str(), lead.size()) != 0 &&
                std::strncmp("![CDATA[", lead.c_str(), lead.size()) != 0) {
                break;
            }
        }
        if (lead != "!--" && lead != "![CDATA[") {
            while (c != '>') {
                if (GetChar(c) != 0) return endOfData();
            }
            return syntax("Error: empty tag.");
        }
        const bool remark = lead == "!--";
        const char* terminator = remark ? "-->" : "]]>";
        std::string text;
        for (;;) {
            if (GetChar(c) != 0) return endOfData();
            if (c != '\r') text += c;
            if (c == '>' && text.size() >= 3 && text.compare(text.size() - 3, 3, terminator) == 0) {
                text.resize(text.size() - 3);
                break;
            }
        }
        m_RemarkOrCData = text;
        nameId = 0;
        counts = tNodeCapacity{0, 0, 0};
        event = remark ? PE_REMARK : PE_CDATA;
        m_LastEvent = event;
        return 0;
    }
    if (c == '?') {
        std::string name;
        for (;;) {
            if (GetChar(c) != 0) return endOfData();
            if (!IsNameChar(static_cast<unsigned char>(c))) break;
            name += c;
        }
        if (name.empty() || (c != '?' && !IsWhiteSpace(static_cast<unsigned char>(c)))) {
            return syntax("Wrong character in PI name.");
        }
        if (c != '?' && name == "xml") {
            tXclResult a;
            while ((a = ReadNextAttribute()) == 0) {
            }
            if (a == 2) {
                return 2;
            }
            if (GetChar(c) != 0) return endOfData();
        } else if (c != '?') {
            // Data up to "?>".
            for (;;) {
                if (GetChar(c) != 0) return endOfData();
                if (c == '>') {
                    if (m_PIData.empty() || m_PIData.back() != '?') return syntax("Invalid end of PI.");
                    m_PIData.pop_back();
                    break;
                }
                m_PIData += c;
            }
            c = 0;
        }
        if (c == '?') {
            if (GetChar(c) != 0) return endOfData();
            if (c != '>') return syntax("Wrong character after end of name (PI).");
        } else if (c == '>') {
            return syntax("Invalid end of PI.");
        } else if (c != 0) {
            return syntax("Wrong character after end of name (PI).");
        }
        nameId = idOf(name);
        m_LastNameId = nameId;
        counts = tNodeCapacity{static_cast<std::int16_t>(m_Attributes.size()), 0, 0};
        event = PE_PI;
        m_LastEvent = event;
        return 0;
    }
    if (c == '/') {
        std::string name;
        bool ended = false;
        for (;;) {
            if (GetChar(c) != 0) return endOfData();
            if (c == '>') break;
            if (IsWhiteSpace(static_cast<unsigned char>(c))) {
                if (!name.empty()) ended = true;
                continue;
            }
            if (!IsNameChar(static_cast<unsigned char>(c))) return syntax("Wrong character in tag name (close tag).");
            if (ended) return syntax("Wrong character after end of name (close tag).");
            name += c;
        }
        if (name.empty()) return syntax("Error: empty tag.");
        nameId = idOf(name);
        m_LastNameId = nameId;
        counts = tNodeCapacity{0, 0, 0};
        event = PE_CLOSE_TAG;
        m_LastEvent = event;
        if (m_OpenDepth > 0) --m_OpenDepth;
        return 0;
    }
    if (!IsNameChar(static_cast<unsigned char>(c))) {
        return syntax("Wrong character in tag name (tag open).");
    }
    std::string name(1, c);
    bool selfClosing = false;
    for (;;) {
        if (GetChar(c) != 0) return endOfData();
        if (IsNameChar(static_cast<unsigned char>(c)) && !selfClosing) {
            name += c;
            continue;
        }
        break;
    }
    for (;;) {
        if (c == '>') break;
        if (IsWhiteSpace(static_cast<unsigned char>(c)) && !selfClosing) {
            tXclResult a;
            while ((a = ReadNextAttribute()) == 0) {
            }
            if (a == 2) {
                return 2;
            }
        } else if (c == '/') {
            selfClosing = true;
        } else if (IsNameChar(static_cast<unsigned char>(c))) {
            return syntax("Wrong character after end of name (tag open).");
        } else {
            return syntax("Wrong character in tag name (tag open).");
        }
        if (GetChar(c) != 0) return endOfData();
    }
    nameId = idOf(name);
    m_LastNameId = nameId;
    const std::int16_t attributes = static_cast<std::int16_t>(m_Attributes.size());
    counts = selfClosing ? tNodeCapacity{attributes, 0, 0} : tNodeCapacity{attributes, -1, -1};
    if (!selfClosing) ++m_OpenDepth;
    event = PE_OPEN_TAG;
    m_LastEvent = event;
    return 0;
}

tXclResult CXmlParser::GetAttributes(CNode* node, int)
{
    if (!node) {
        return 1;
    }
    if (m_bWriteMode) {
        return Report("Wrong mode (WRITE).", 1, node, "GetAttributes");
    }
    for (const tAttribute& a : m_Attributes) {
        node->SetAttribute(a.nameId, a.value.c_str(), false);
    }
    return 0;
}

tXclResult CXmlParser::GetContent(CNode* node)
{
    if (m_bWriteMode) {
        return Report("Wrong mode (WRITE).", 1, node, "GetContent");
    }
    if (!node) {
        return Report("No node parameter.", 2, node, "GetContent");
    }
    std::string text;
    bool present = false;
    bool inWhite = false;
    for (;;) {
        if (m_Position >= m_MemorySize) {
            return XCL_END_OF_DATA;
        }
        char c = m_pMemory[m_Position];
        if (c == '<') {
            break;
        }
        ++m_Position;
        if (IsWhiteSpace(static_cast<unsigned char>(c))) {
            if (c == '\n') ++m_LineNumber;
            if (!inWhite) text += ' ';
            inWhite = true;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            continue;  // control characters are not XML text
        }
        inWhite = false;
        present = true;
        text += c;
    }
    if (!present) {
        return 0;
    }
    CNode* content = node->CreateSpecialClassChild(XCL_CLASS_CONTENT, 0, 0, true);
    if (!content) {
        return Report("Can't create content node.", 2, node, "GetContent");
    }
    if (static_cast<CContent*>(content)->SetValue(Unescape(text)) != 0) {
        return Report("Can't set content", 2, content, "GetContent");
    }
    content->ClearModified();
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

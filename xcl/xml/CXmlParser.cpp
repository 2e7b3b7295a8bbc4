// XML text reader: file loading, the tokenizer, attributes and element text.
#include "CXmlParser.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "XclLimits.h"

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
        // The XML declaration is optional: without it a document is XML 1.0
        // in UTF-8, with or without a byte order mark.
        m_Encoding = 2;
        SkipByteOrderMark();
        if (StartsWithDeclaration()) {
            std::uint16_t nameId = 0;
            std::uint32_t event = 0;
            tNodeCapacity counts;
            tXclResult r = GetNextTag(nameId, event, counts, node);
            if (r != 0) {
                XclReportError("Error reading first XML tag.", Place("ConstructForFile").c_str(), r, node);
                return r;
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
    }
    m_Position = 0;
    m_LineNumber = 0;
    m_OpenDepth = 0;
    m_RootSeen = false;
    if (m_Encoding != 2) {
        XclFree(m_pOwnedMemory);
        m_pOwnedMemory = nullptr;
        m_pMemory = nullptr;
        m_MemorySize = 0;
        return Report("Char encoding of XML file is not UTF-8.", 2, node, "ConstructForFile");
    }
    if (tXclResult r = CheckCharacters(node, "ConstructForFile"); r != 0) {
        return r;
    }
    SkipByteOrderMark();
    return 0;
}

tXclResult CXmlParser::ConstructForString(std::string& text, CNode* node)
{
    if (m_bWriteMode) {
        m_pOutString = &text;
    } else {
        m_pMemory = text.data();
        m_MemorySize = static_cast<std::uint32_t>(text.size());
        m_Position = 0;
        m_OpenDepth = 0;
        m_RootSeen = false;
        if (tXclResult r = CheckCharacters(node, "ConstructForString"); r != 0) {
            return r;
        }
        SkipByteOrderMark();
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

void CXmlParser::SkipByteOrderMark()
{
    if (m_Position == 0 && m_MemorySize >= 3 && static_cast<unsigned char>(m_pMemory[0]) == 0xEF &&
        static_cast<unsigned char>(m_pMemory[1]) == 0xBB && static_cast<unsigned char>(m_pMemory[2]) == 0xBF) {
        m_Position = 3;
    }
}

bool CXmlParser::StartsWithDeclaration() const
{
    // "<?xml" followed by white space or "?": a PI named "xml-x" is no declaration.
    const std::uint32_t p = m_Position;
    return m_MemorySize - p > 5 && std::memcmp(m_pMemory + p, "<?xml", 5) == 0 &&
           (IsWhiteSpace(static_cast<unsigned char>(m_pMemory[p + 5])) || m_pMemory[p + 5] == '?');
}

std::string CXmlParser::LineAndColumn(std::uint32_t position) const
{
    // Lines and columns count from 1; a column counts characters, not bytes.
    std::uint32_t line = 1;
    std::uint32_t lineStart = 0;
    const std::uint32_t end = position < m_MemorySize ? position : m_MemorySize;
    for (const char* p = m_pMemory; (p = static_cast<const char*>(std::memchr(p, '\n', m_pMemory + end - p)));) {
        ++line;
        ++p;
        lineStart = static_cast<std::uint32_t>(p - m_pMemory);
        if (lineStart >= end) break;
    }
    std::uint32_t column = 1;
    for (std::uint32_t i = lineStart; i < end; ++i) {
        if ((static_cast<unsigned char>(m_pMemory[i]) & 0xC0) != 0x80) ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

tXclResult CXmlParser::Refuse(const std::string& what, std::uint32_t position, CNode* node)
{
    XclReportError(what + " at " + LineAndColumn(position) + ".", Place("GetNextTag").c_str(), 2, node, m_LineNumber);
    return 2;
}

tXclResult CXmlParser::CheckCharacters(CNode* node, const char* method)
{
    // Every byte must belong to a well-formed UTF-8 sequence of a character
    // that XML allows: no control characters but tab, line feed and carriage
    // return, no surrogates, no U+FFFE and U+FFFF.
    const auto* text = reinterpret_cast<const unsigned char*>(m_pMemory);
    const std::uint32_t n = m_MemorySize;
    std::uint32_t i = 0;
    while (i < n) {
        const unsigned char c = text[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x20) {
            if (c == '\t' || c == '\n' || c == '\r') {
                ++i;
                continue;
            }
            char code[8];
            std::snprintf(code, sizeof code, "%02X", c);
            XclReportError(std::string("Character U+00") + code + " is not allowed in XML at " + LineAndColumn(i) + ".",
                           Place(method).c_str(), 2, node);
            return 2;
        }
        std::uint32_t length = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, cp = c & 0x1Fu, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, cp = c & 0x0Fu, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, cp = c & 0x07u, least = 0x10000;
        }
        bool valid = length != 0 && n - i >= length;
        for (std::uint32_t k = 1; valid && k < length; ++k) {
            valid = (text[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (text[i + k] & 0x3Fu);
        }
        if (valid && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            XclReportError("Invalid UTF-8 byte sequence at " + LineAndColumn(i) + ".", Place(method).c_str(), 2, node);
            return 2;
        }
        if (cp == 0xFFFE || cp == 0xFFFF) {
            const std::string what = std::string("Character U+") + (cp == 0xFFFE ? "FFFE" : "FFFF");
            XclReportError(what + " is not allowed in XML at " + LineAndColumn(i) + ".", Place(method).c_str(), 2, node);
            return 2;
        }
        i += length;
    }
    return 0;
}

std::size_t CXmlParser::DecodeReference(const char* text, std::size_t size, std::string& out)
{
    std::size_t semi = 1;
    while (semi < size && semi < 12 && text[semi] != ';') ++semi;
    if (semi >= size || text[semi] != ';' || semi == 1) {
        return 0;
    }
    const std::string_view name(text + 1, semi - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name[0] == '#') {
        // Numeric character reference, decimal or hexadecimal.
        const bool hex = name.size() > 1 && name[1] == 'x';
        std::size_t k = hex ? 2 : 1;
        if (k >= name.size()) return 0;
        std::uint32_t cp = 0;
        for (; k < name.size(); ++k) {
            const char c = name[k];
            const int d = (c >= '0' && c <= '9') ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return 0;
            cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
            if (cp > 0x10FFFF) return 0;
        }
        // Only characters XML can carry.
        if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
            cp == 0xFFFF) {
            return 0;
        }
        AppendUtf8(out, cp);
    } else {
        return 0;
    }
    return semi + 1;
}

std::string CXmlParser::Unescape(const std::string& text)
{
    if (text.find('&') == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t used = text[i] == '&' ? DecodeReference(text.data() + i, text.size() - i, out) : 0;
        if (used == 0) {
            out += text[i];
        } else {
            i += used - 1;
        }
    }
    return out;
}

tXclResult CXmlParser::ReadReference(std::string& out, CNode* node)
{
    const std::size_t used = DecodeReference(m_pMemory + m_Position, m_MemorySize - m_Position, out);
    if (used != 0) {
        m_Position += static_cast<std::uint32_t>(used);
        return 0;
    }
    // Show what stands there: "&", an optional "#", and a name of up to 12 characters.
    auto nameCharAt = [&](std::size_t k) {
        return k < 12 && m_Position + k < m_MemorySize && IsNameChar(static_cast<unsigned char>(m_pMemory[m_Position + k]));
    };
    std::size_t length = 1;
    if (m_Position + 1 < m_MemorySize && m_pMemory[m_Position + 1] == '#') ++length;
    while (nameCharAt(length)) ++length;
    const bool terminated = m_Position + length < m_MemorySize && m_pMemory[m_Position + length] == ';' && length > 1;
    if (!terminated) {
        return Refuse("Character '&' is not followed by a reference", m_Position, node);
    }
    const std::string reference(m_pMemory + m_Position, length + 1);
    if (reference[1] == '#') {
        return Refuse("Character reference '" + reference + "' is not an XML character", m_Position, node);
    }
    return Refuse("Undefined entity '" + reference + "'", m_Position, node);
}

std::uint32_t CXmlParser::FindMarkupEnd(std::uint32_t from, char twice) const
{
    for (std::uint32_t i = from; i + 3 <= m_MemorySize; ++i) {
        const char* p = static_cast<const char*>(std::memchr(m_pMemory + i, twice, m_MemorySize - i));
        if (!p) break;
        i = static_cast<std::uint32_t>(p - m_pMemory);
        if (i + 3 <= m_MemorySize && p[1] == twice && p[2] == '>') return i;
    }
    return m_MemorySize;
}

tXclResult CXmlParser::AddRemark(CNode* parent, const std::string& text)
{
    CNode* remark = parent->CreateSpecialClassChild(XCL_CLASS_REMARK, -1, 0, true);
    if (!remark) {
        return Report("Can't create remark node.", 2, parent, "GetContent");
    }
    if (tXclResult r = static_cast<CDataLeaf*>(remark)->CDataLeaf::SetValue(text); r != 0) {
        return Report("Can't set remark value.", r, remark, "GetContent");
    }
    remark->ClearModified();
    return 0;
}

tXclResult CXmlParser::ReadNextAttribute(CNode* node)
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
    const std::uint32_t nameStart = m_Position;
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
            for (;;) {
                // Copy the run up to the next quote, reference or "<" at once.
                std::uint32_t run = m_Position;
                for (char b; run < m_MemorySize && (b = m_pMemory[run]) != quote && b != '&' && b != '<'; ++run) {
                    if (b == '\n') ++m_LineNumber;
                }
                value.append(m_pMemory + m_Position, run - m_Position);
                m_Position = run;
                if (m_Position >= m_MemorySize) {
                    break;
                }
                if (m_pMemory[m_Position] == quote) {
                    ++m_Position;
                    break;
                }
                if (m_pMemory[m_Position] == '<') {
                    return Refuse("Character '<' in the value of attribute '" + name + "'", m_Position, node);
                }
                if (tXclResult r = ReadReference(value, node); r != 0) {
                    return r;
                }
            }
        } else {
            XclReportError("Missing \" for " + name + ".", Place("ReadNextAttribute").c_str(), 2, nullptr, m_LineNumber);
            const std::uint32_t begin = m_Position;
            while (m_Position < m_MemorySize && !stop(m_pMemory[m_Position])) {
                ++m_Position;
            }
            value = Unescape(std::string(m_pMemory + begin, m_Position - begin));
        }
    }
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    const std::uint16_t nameId = names ? names->GetNewNameId(name.c_str()) : std::uint16_t(0);
    for (const tAttribute& a : m_Attributes) {
        if (a.nameId == nameId) {
            return Refuse("Duplicate attribute '" + name + "'", nameStart, node);
        }
    }
    m_Attributes.push_back({nameId, std::move(value)});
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
    const std::uint32_t tagStart = m_Position - 1;  // the "<"
    m_TagLine = m_LineNumber + 1;                    // line feeds before it, + 1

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
        // Remark or CDATA section; document type declarations are refused, so
        // no entity is ever expanded and no external entity opened.
        const std::uint32_t rest = m_MemorySize - m_Position;
        const char* at = m_pMemory + m_Position;
        const bool remark = rest >= 2 && std::memcmp(at, "--", 2) == 0;
        const bool cdata = !remark && rest >= 7 && std::memcmp(at, "[CDATA[", 7) == 0;
        if (!remark && !cdata) {
            if (rest >= 7 && std::memcmp(at, "DOCTYPE", 7) == 0) {
                return Refuse("Document type declarations are not supported", tagStart, node);
            }
            while (c != '>') {
                if (GetChar(c) != 0) return endOfData();
            }
            return syntax("Error: empty tag.");
        }
        m_Position += remark ? 2 : 7;
        const std::uint32_t end = FindMarkupEnd(m_Position, remark ? '-' : ']');
        if (end >= m_MemorySize) return endOfData();
        for (std::uint32_t i = m_Position; i < end; ++i) {
            if (m_pMemory[i] == '\r') continue;
            if (m_pMemory[i] == '\n') ++m_LineNumber;
            m_RemarkOrCData += m_pMemory[i];
        }
        m_Position = end + 3;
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
            while ((a = ReadNextAttribute(node)) == 0) {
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
            while ((a = ReadNextAttribute(node)) == 0) {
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
    if (m_OpenDepth >= static_cast<int>(kMaxDocumentDepth)) {
        // Reading recurses once per level: a deeper document is refused
        // before it can exhaust the stack.
        return Refuse("Element '" + name + "' is nested deeper than " + std::to_string(kMaxDocumentDepth) +
                          " levels (the limit of documents)",
                      tagStart, node);
    }
    if (m_OpenDepth == 0 && node && node->IsKindOf(XCL_CLASS_DOCUMENT)) {
        if (m_RootSeen) {
            return Refuse("Second root element '" + name + "' (a document has one root element)", tagStart, node);
        }
        m_RootSeen = true;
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
    // The text runs up to the first tag; CDATA sections are part of it and
    // remarks inside it are kept as remark nodes, so "20<!--c-->00" is "2000".
    std::string text;
    bool present = false;
    bool inWhite = false;
    auto add = [&](char c) {
        if (IsWhiteSpace(static_cast<unsigned char>(c))) {
            if (!inWhite) text += ' ';
            inWhite = true;
        } else {
            inWhite = false;
            present = true;
            text += c;
        }
    };
    for (;;) {
        if (m_Position >= m_MemorySize) {
            return XCL_END_OF_DATA;
        }
        const char c = m_pMemory[m_Position];
        if (c == '&') {
            std::string decoded;
            if (tXclResult r = ReadReference(decoded, node); r != 0) {
                return r;
            }
            for (char d : decoded) add(d);
            continue;
        }
        if (c != '<') {
            if (c == '\n') ++m_LineNumber;
            add(c);
            ++m_Position;
            continue;
        }
        // White space after "<" is skipped as the tag reader skips it, so a
        // remark or CDATA section written "< !--" belongs to the text here
        // as it would after a tag; otherwise a document read and written
        // again would not read back the same.
        std::uint32_t look = m_Position + 1;
        std::uint32_t lines = 0;
        while (look < m_MemorySize && IsWhiteSpace(static_cast<unsigned char>(m_pMemory[look]))) {
            if (m_pMemory[look] == '\n') ++lines;
            ++look;
        }
        const std::uint32_t rest = m_MemorySize - look;
        const char* at = m_pMemory + look;
        const bool remark = rest >= 3 && std::memcmp(at, "!--", 3) == 0;
        const bool cdata = !remark && rest >= 8 && std::memcmp(at, "![CDATA[", 8) == 0;
        // An XML declaration makes no node: inside the text it is passed over
        // like nothing, so that the text (and a CDATA section) after it
        // belongs to the same text as when it is written without it.
        const bool declaration = !remark && !cdata && rest >= 5 && std::memcmp(at, "?xml", 4) == 0 &&
                                 (IsWhiteSpace(static_cast<unsigned char>(at[4])) || at[4] == '?');
        if (declaration) {
            std::uint32_t end = look + 4;
            while (end + 1 < m_MemorySize && !(m_pMemory[end] == '?' && m_pMemory[end + 1] == '>')) {
                if (m_pMemory[end] == '\n') ++lines;
                ++end;
            }
            if (end + 1 >= m_MemorySize) {
                return XCL_END_OF_DATA;
            }
            m_LineNumber += lines;
            m_Position = end + 2;
            continue;
        }
        if (!remark && !cdata) {
            break;
        }
        m_LineNumber += lines;
        const std::uint32_t from = look + (remark ? 3 : 8);
        const std::uint32_t end = FindMarkupEnd(from, remark ? '-' : ']');
        if (end >= m_MemorySize) {
            return XCL_END_OF_DATA;
        }
        std::string inner;
        for (std::uint32_t i = from; i < end; ++i) {
            if (m_pMemory[i] == '\n') ++m_LineNumber;
            if (remark && m_pMemory[i] == '\r') continue;
            if (remark) inner += m_pMemory[i];
            else add(m_pMemory[i]);
        }
        m_Position = end + 3;
        if (remark) {
            if (tXclResult r = AddRemark(node, inner); r != 0) {
                return r;
            }
        }
    }
    if (!present) {
        return 0;
    }
    CNode* content = node->CreateSpecialClassChild(XCL_CLASS_CONTENT, 0, 0, true);
    if (!content) {
        return Report("Can't create content node.", 2, node, "GetContent");
    }
    if (static_cast<CContent*>(content)->SetValue(text) != 0) {
        return Report("Can't set content", 2, content, "GetContent");
    }
    content->ClearModified();
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

// XML text writer: tags, attributes, content, remarks, CDATA sections and
// processing instructions, line by line; escaping keeps the output well formed.
#include <cstring>

#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "CUnicodeConverter.h"
#include "CXmlParser.h"
#include "XclLimits.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr std::size_t kFileChunk = 64 * 1024;

const char16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string NameOf(std::uint16_t id)
{
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    const char* n = conv ? conv->GetNameFromNameId(id) : nullptr;
    return n ? n : "";
}
}  // namespace

char16_t CXmlParser::Cp1252ToUnicode(std::uint8_t b)
{
    if (b < 0x80 || b >= 0xA0) return b;
    return kCp1252[b - 0x80];
}

std::uint8_t CXmlParser::UnicodeToCp1252(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<std::uint8_t>(u);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252[i] == u && u != 0) return static_cast<std::uint8_t>(0x80 + i);
    }
    return 0;
}

std::string CXmlParser::UnicodeToAnsi(const std::u16string& text)
{
    std::string out;
    for (char16_t u : text) {
        std::uint8_t b = UnicodeToCp1252(u);
        if (b != 0 || u == 0) {
            out += static_cast<char>(b);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "&#x%x;", static_cast<unsigned>(u));
            out += buf;
        }
    }
    return out;
}

std::string CXmlParser::AnsiToUtf8(const std::string& text)
{
    std::u16string wide;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "&#x") == 0) {
            std::size_t semi = text.find(';', i + 3);
            if (semi != std::string::npos && semi > i + 3 && semi - i <= 8) {
                unsigned long v = std::strtoul(text.substr(i + 3, semi - i - 3).c_str(), nullptr, 16);
                if (v <= 0xFFFF) {
                    wide += static_cast<char16_t>(v);
                    i = semi;
                    continue;
                }
            }
        }
        wide += Cp1252ToUnicode(static_cast<std::uint8_t>(text[i]));
    }
    std::string out;
    CUnicodeConverter::Utf16ToUtf8(wide, out);
    return out;
}

std::string CXmlParser::Escape(const std::string& text, int mode)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (mode) {
        case 0:
            // "--" may not appear inside a remark, nor "?>" inside an instruction.
            out += c;
            if ((c == '-' && i + 1 < text.size() && text[i + 1] == '-') ||
                (c == '?' && i + 1 < text.size() && text[i + 1] == '>')) {
                out += ' ';
            }
            break;
        case 1:
            if (text.compare(i, 3, "]]>") == 0) {
                out += "] ] >";
                i += 2;
            } else {
                out += c;
            }
            break;
        default:
            // Element text and attribute values: every markup character is
            // written as a reference, so the text reads back unchanged;
            // control characters, which XML cannot carry, are left out.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '"' && mode == 3) out += "&quot;";
            else if (mode == 3 && (c == '\t' || c == '\n' || c == '\r')) {
                out += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
            } else out += c;
            break;
        }
    }
    if (mode == 0 && !out.empty() && out.back() == '-') {
        out += ' ';  // a remark may not end in "-" before "-->"
    }
    return out;
}

tXclResult CXmlParser::WriteXmlPI()
{
    const char* enc = m_Encoding == 1 ? "ISO-8859-1" : m_Encoding == 3 ? "UTF-16" : "UTF-8";
    m_LineBuffer += "<?xml version=\"1.0\" encoding=\"";
    m_LineBuffer += enc;
    m_LineBuffer += "\"?>";
    m_LineBuffer += m_LineEnd;
    return 0;
}

tXclResult CXmlParser::WriteAttribs(CNode* node)
{
    std::string value;
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        const tSclAttribute* a = node->GetAttributeAt(i);
        if (!a) {
            return 1;
        }
        m_LineBuffer += ' ';
        m_LineBuffer += NameOf(a->nameId);
        m_LineBuffer += "=\"";
        m_LineBuffer += Escape(a->value.ToString(value), 3);
        m_LineBuffer += '"';
    }
    return 0;
}

tXclResult CXmlParser::WriteTag(CNode* node, int depth, bool open, bool empty)
{
    if (!m_bWriteMode) {
        return Report("Wrong mode (READ) in class.", 1, node, "WriteTag");
    }
    if (!node) {
        return Report("No node parameter.", 1, node, "WriteTag");
    }
    if (depth >= static_cast<int>(kMaxDocumentDepth)) {
        // Writing recurses once per level, as reading does: refuse what could
        // not be read back.
        XclReportError("Element nested deeper than " + std::to_string(kMaxDocumentDepth) +
                           " levels (the limit of documents) can't be written.",
                       "Orvanta::Korvelan::Scl::CXmlParser::WriteTag", 1, node);
        return 1;
    }
    // A tag that starts a line is indented by its depth. Lines written to a
    // file are collected in the buffer, so a line starts after a line end too.
    const std::size_t ends = m_LineEnd.size();
    if (m_LineBuffer.empty() ||
        (m_LineBuffer.size() >= ends && m_LineBuffer.compare(m_LineBuffer.size() - ends, ends, m_LineEnd) == 0)) {
        m_LineBuffer += MakeIndent(depth);
    }
    const std::string name = NameOf(node->GetNameId());
    if (!open) {
        m_LineBuffer += "</" + name + ">";
        return 0;
    }
    m_LineBuffer += "<" + name;
    tXclResult r = WriteAttribs(node);
    if (empty) {
        m_LineBuffer += '/';
    }
    m_LineBuffer += '>';
    return r;
}

tXclResult CXmlParser::WriteContent(CNode* node)
{
    if (!m_bWriteMode) {
        return Report("Wrong mode (READ) in class.", 1, node, "WriteContent");
    }
    if (!node) {
        return Report("No node parameter.", 1, node, "WriteContent");
    }
    std::string text;
    static_cast<CDataLeaf*>(node)->GetValue().ToString(text);
    m_LineBuffer += Escape(text, 2);
    return 0;
}

tXclResult CXmlParser::WriteRemark(const std::string& text)
{
    if (!m_bWriteMode) {
        return Report("Wrong mode (READ) in class.", 1, nullptr, "WriteRemark");
    }
    m_LineBuffer += "<!--" + Escape(text, 0) + "-->";
    return 0;
}

tXclResult CXmlParser::WriteCDATA(const std::string& text)
{
    if (!m_bWriteMode) {
        return Report("Wrong mode (READ) in class.", 1, nullptr, "WriteCDATA");
    }
    m_LineBuffer += "<![CDATA[" + Escape(text, 1) + "]]>";
    return 0;
}

tXclResult CXmlParser::WriteProcessingInstruction(CNode* node)
{
    if (!m_bWriteMode) {
        return Report("Wrong mode (READ) in class.", 1, node, "WriteProcessingInstruction");
    }
    if (!node) {
        return Report("No node parameter.", 1, node, "WriteProcessingInstruction");
    }
    CProcessingInstruction* pi = static_cast<CProcessingInstruction*>(node);
    const std::string name = NameOf(pi->GetNameId());
    m_LineBuffer += "<?" + Escape(name, 0);
    tXclResult r = 0;
    if (name == "xml" || !pi->GetData()) {
        r = WriteAttribs(node);
    } else {
        m_LineBuffer += " " + Escape(pi->GetData(), 0);
    }
    m_LineBuffer += "?>";
    return r;
}

tXclResult CXmlParser::WriteXmlLine()
{
    if (!m_bWriteMode) {
        return Report("Wrong mode (READ) in class.", 1, nullptr, "WriteXmlLine");
    }
    m_LineBuffer += m_LineEnd;
    if (m_File.IsOpen()) {
        // Lines are collected and written in large blocks.
        return m_LineBuffer.size() >= kFileChunk ? WriteToFile() : 0;
    }
    if (m_pOutString) {
        m_pOutString->append(m_LineBuffer);
        m_LineBuffer.clear();
        return 0;
    }
    return 1;
}

tXclResult CXmlParser::WriteToFile()
{
    if (!m_File.IsOpen()) {
        return Report("File handle is null.", 1, nullptr, "WriteToFile");
    }
    if (m_Encoding == 1 || m_Encoding == 3) {
        std::u16string wide;
        if (CUnicodeConverter::Utf8ToUtf16(m_LineBuffer, wide) != 0) {
            return 1;
        }
        if (m_Encoding == 1) {
            std::string ansi = UnicodeToAnsi(wide);
            if (m_File.Write(ansi.data(), ansi.size()) != ansi.size()) {
                return Report("Writing file (ANSI).", 1, nullptr, "WriteToFile");
            }
        } else {
            std::string bytes;
            for (char16_t u : wide) {
                bytes += static_cast<char>(u & 0xFF);
                bytes += static_cast<char>(u >> 8);
            }
            if (m_File.Write(bytes.data(), bytes.size()) != bytes.size()) {
                return Report("Writing file (UTF16).", 1, nullptr, "WriteToFile");
            }
        }
    } else if (m_File.Write(m_LineBuffer.data(), m_LineBuffer.size()) != m_LineBuffer.size()) {
        return Report("Writing file (UTF8).", 1, nullptr, "WriteToFile");
    }
    long pos = m_File.Tell();
    m_Position = pos < 0 ? 0 : static_cast<std::uint32_t>(pos);
    m_LineBuffer.clear();
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

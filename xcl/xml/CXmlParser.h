// XML text implementation of the parser interface: a small hand-written
// tokenizer over a text held in memory (a whole file or a string), and a line
// writer for files and strings. Files are read and written as UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CParserBase.h"

namespace Orvanta::Korvelan::Scl {

class CXmlParser : public CParserBase {
public:
    CXmlParser(bool writeMode, std::uint32_t encoding);
    ~CXmlParser() override;

    tXclResult ConstructForFile(const std::string& fileName, CNode* node) override;
    tXclResult ConstructForString(std::string& text, CNode* node) override;
    tXclResult Destruct() override;
    tXclResult WriteXmlPI() override;
    tXclResult GetContent(CNode* node) override;
    const char* GetRemarkOrCDataValue() override;
    tXclResult GetNextTag(std::uint16_t& nameId, std::uint32_t& event, tNodeCapacity& counts, CNode* parent) override;
    tXclResult GetAttributes(CNode* node, int count) override;
    tXclResult SetPos(std::uint32_t position) override;
    tXclResult WriteContent(CNode* contentNode) override;
    tXclResult WriteRemark(const std::string& text) override;
    tXclResult WriteCDATA(const std::string& text) override;
    tXclResult WriteTag(CNode* node, int depth, bool open, bool empty) override;
    tXclResult WriteProcessingInstruction(CNode* node) override;
    tXclResult WriteXmlLine() override;
    std::uint32_t GetFileSize() override;
    std::string GetPIData() const override { return m_PIData; }
    std::uint32_t GetTagLine() const override { return m_TagLine; }

    // Open elements seen by the tokenizer and not yet closed; the controller
    // refuses an input that ends while this is not 0.
    int GetOpenElementDepth() const { return m_OpenDepth; }

    static bool IsWhiteSpace(unsigned char c) { return (c >= 9 && c <= 13) || c == ' '; }
    static bool IsNameChar(unsigned char c);
    static std::string Escape(const std::string& text, int mode);
    // Replaces the predefined entities and character references; any other
    // reference stays as it is written.
    static std::string Unescape(const std::string& text);
    // Decodes one reference starting at the "&" of text[0..size): appends the
    // character it stands for and answers the bytes it takes, or 0 when the
    // reference is undefined or malformed.
    static std::size_t DecodeReference(const char* text, std::size_t size, std::string& out);
    static std::string MakeIndent(int depth) { return std::string(depth > 0 ? 3 * static_cast<std::size_t>(depth) : 0, ' '); }
    static char16_t Cp1252ToUnicode(std::uint8_t b);
    static std::uint8_t UnicodeToCp1252(char16_t u);
    static std::string UnicodeToAnsi(const std::u16string& text);
    static std::string AnsiToUtf8(const std::string& text);

private:
    struct tAttribute {
        std::uint16_t nameId;
        std::string value;
    };

    tXclResult GetChar(char& out);
    void PutBack() { if (m_Position > 0) --m_Position; }
    void OverreadSpaces();
    tXclResult ReadNextAttribute(CNode* node);
    // Refuses a text that is not well-formed UTF-8 of characters XML allows.
    tXclResult CheckCharacters(CNode* node, const char* method);
    void SkipByteOrderMark();
    bool StartsWithDeclaration() const;
    // Appends the character a reference at m_Position stands for and moves past
    // it; refuses an undefined or malformed reference with its line and column.
    tXclResult ReadReference(std::string& out, CNode* node);
    tXclResult AddRemark(CNode* parent, const std::string& text);
    // Position of the "-->" (twice '-') or "]]>" (twice ']') at or after from;
    // m_MemorySize when there is none.
    std::uint32_t FindMarkupEnd(std::uint32_t from, char twice) const;
    // Reports a document that is not well formed, with the line and column of
    // the byte at position, and answers 2.
    tXclResult Refuse(const std::string& what, std::uint32_t position, CNode* node);
    std::string LineAndColumn(std::uint32_t position) const;
    tXclResult WriteToFile();
    tXclResult WriteAttribs(CNode* node);
    tXclResult Report(const char* message, tXclResult code, CNode* node, const char* method, bool withLine = false);

    char* m_pOwnedMemory = nullptr;
    const char* m_pMemory = nullptr;
    std::uint32_t m_MemorySize = 0;
    std::uint32_t m_Position = 0;
    std::string m_LineBuffer;
    std::string* m_pOutString = nullptr;
    std::string m_LineEnd = "\r\n";
    std::vector<tAttribute> m_Attributes;
    std::string m_RemarkOrCData;
    std::uint32_t m_LastEvent = 0;
    std::uint16_t m_LastNameId = 0;
    std::string m_PIData;
    std::uint32_t m_LineNumber = 0;
    std::uint32_t m_TagLine = 0;  // line of the "<" of the last tag (1-based)
    int m_OpenDepth = 0;
    bool m_RootSeen = false;
};

}  // namespace Orvanta::Korvelan::Scl

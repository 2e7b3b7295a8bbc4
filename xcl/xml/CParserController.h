// Turns the event stream of a parser into a node tree, and a node tree into
// parser write calls. Owns one parser: CBixParser (kind 1) or CXmlParser.
// A controller lives for one read or write, or as long as a document keeps a
// streamed Dcl file open.
#pragma once
#include <cstdint>
#include <string>

#include "CParserBase.h"

namespace Orvanta::Korvelan::Scl {

class CNode;
struct tNodeCapacity;

constexpr std::uint32_t XCL_KIND_XML = 0;
constexpr std::uint32_t XCL_KIND_DCL = 1;

class CParserController {
public:
    using TStopRequest = bool (*)();

    CParserController(bool writeMode, std::uint32_t kind, std::uint32_t encoding, bool flag);
    virtual ~CParserController();
    CParserController(const CParserController&) = delete;
    CParserController& operator=(const CParserController&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    std::uint32_t GetEncoding() const;
    void SetAcceptUnknownStringIds(bool flag);

    tXclResult ReadNodeFromFile(CNode* node, const std::string& fileName);
    tXclResult ReadNodeFromXmlString(CNode* node, const std::string& text);
    tXclResult ReadNode(CNode* node, int maxCount);
    virtual tXclResult ProcessOpenTag(std::uint16_t nameId, const tNodeCapacity& counts, CNode* parent);
    tXclResult ProcessPI(std::uint16_t nameId, CNode* parent);
    tXclResult ProcessRemark(CNode* parent);
    tXclResult ProcessCData(CNode* parent);

    tXclResult WriteNodeToFile(CNode* node, const std::string& fileName, int depth, TStopRequest stopRequest,
                               bool close);
    tXclResult WriteNodeToXmlString(CNode* node, std::string& out, bool withDeclaration, int depth);
    tXclResult WriteNodeAppend(CNode* node, int depth, TStopRequest stopRequest);
    tXclResult FlushFile();
    std::uint32_t GetFileSize() const;
    tXclResult WriteNode(CNode* node, int depth);
    tXclResult WriteChildren(CNode* node, int depth);

    static tXclResult CombineResults(tXclResult first, tXclResult second)
    {
        return CombineXclResults(first, second);
    }
    static const char* GetNamespaceUri(const char* prefix);
    static tXclResult BlobToBase64(const std::uint8_t* data, std::uint32_t length, std::string& out);
    static tXclResult Base64ToBlob(const char* text, std::uint8_t* dest, std::uint32_t& length);
    static tXclResult BinDataToHexString(const std::uint8_t* data, std::uint32_t length, std::string& out);
    static tXclResult HexStringToBinData(const char* text, std::uint8_t* dest, std::uint32_t& length);
    static std::uint32_t StringToSclVersion(const char* text);
    static std::uint32_t StringToExtendedVersion(const char* text);
    static bool TryStringToSclVersion(const char* text, std::uint32_t& value);
    static bool TryStringToExtendedVersion(const char* text, std::uint32_t& value);
    static char NibbleToHexChar(std::uint8_t nibble);
    static bool IsHexChar(char c);

    CParserBase* GetParser() const { return m_pParser; }

    static constexpr const char* SCL_NAMESPACE_URI = "http://www.iec.ch/61850/2003/SCL";
    static constexpr const char* XSI_NAMESPACE_URI = "http://www.w3.org/2001/XMLSchema-instance";
    static constexpr const char* XSD_NAMESPACE_URI = "http://www.w3.org/2001/XMLSchema";

protected:
    CParserBase* m_pParser = nullptr;
    std::uint32_t m_Kind;
    TStopRequest m_pStopRequest = nullptr;
};

}  // namespace Orvanta::Korvelan::Scl

// Common base of the XML text parser and the binary Dcl parser, driven by the
// parser controller only through these virtual operations.
#pragma once
#include <cstdint>
#include <string>

#include "CXclFile.h"
#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

class CNode;
struct tNodeCapacity;

// Parse events between the parsers and the controller.
enum eParseEvent : std::uint32_t {
    PE_NONE = 0,
    PE_OPEN_TAG = 1,
    PE_CLOSE_TAG = 2,
    PE_PI = 3,
    PE_REMARK = 4,
    PE_CDATA = 5,
    PE_END = 6
};

class CParserBase {
public:
    CParserBase(std::uint32_t encoding, bool writeMode);
    virtual ~CParserBase();                                                        // 0
    virtual tXclResult ConstructForFile(const std::string& fileName, CNode* node) = 0;  // 1
    virtual tXclResult ConstructForString(std::string& text, CNode* node);         // 2
    virtual tXclResult Destruct() = 0;                                             // 3
    virtual tXclResult WriteXmlPI() { return 0; }                                  // 4
    virtual tXclResult GetContent(CNode* node) = 0;                                // 5
    virtual const char* GetRemarkOrCDataValue() = 0;                               // 6
    virtual tXclResult GetNextTag(std::uint16_t& nameId, std::uint32_t& event, tNodeCapacity& counts,
                                  CNode* parent) = 0;                               // 7
    virtual tXclResult GetAttributes(CNode* node, int count) = 0;                  // 8
    virtual std::uint32_t GetEncoding() const { return m_Encoding; }               // 9
    virtual tXclResult SetEncoding(std::uint32_t code) { m_Encoding = code; return 0; }  // 10
    virtual tXclResult SetPos(std::uint32_t position) = 0;                         // 11
    virtual tXclResult WriteContent(CNode* contentNode) = 0;                       // 12
    virtual tXclResult WriteRemark(const std::string&) { return 0; }               // 13
    virtual tXclResult WriteCDATA(const std::string&) { return 0; }                // 14
    virtual tXclResult WriteTag(CNode* node, int depth, bool open, bool empty) = 0;  // 15
    virtual tXclResult WriteProcessingInstruction(CNode*) { return 0; }            // 16
    virtual tXclResult WriteXmlLine() { return 0; }                                // 17
    virtual tXclResult StartNextFragment(CNode*&) { return XCL_END_OF_DATA; }      // 18
    virtual tXclResult StopReadingFragment() { return 0; }                         // 19
    virtual tXclResult FlushFile() { return 1; }                                   // 20
    virtual tXclResult StartAppend(CNode*) { return 1; }                           // 21
    virtual tXclResult StopAppend() { return 1; }                                  // 22
    virtual std::uint32_t GetFileSize() = 0;                                       // 23
    virtual std::string GetPIData() const { return std::string(); }                // 24
    // Source line (1-based) of the open tag GetNextTag handed out last; 0
    // where the form has no lines (Dcl).
    virtual std::uint32_t GetTagLine() const { return 0; }                          // 25

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // 0 open, 1 refused or null mode.
    int OpenFile(const char* mode);
    void SetAcceptUnknownStringIds(bool flag) { m_bAcceptUnknownStringIds = flag; }
    bool GetAcceptUnknownStringIds() const { return m_bAcceptUnknownStringIds; }
    bool IsWriteMode() const { return m_bWriteMode; }
    static void SetErrorLineHook(TXclErrorLineHook hook);

protected:
    CXclFile m_File;
    bool m_bWriteMode;
    std::string m_FileName;
    std::uint32_t m_Encoding;
    bool m_bAcceptUnknownStringIds = false;
};

}  // namespace Orvanta::Korvelan::Scl

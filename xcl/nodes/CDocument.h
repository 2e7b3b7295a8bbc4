// Root of every document tree: a parentless node whose children are the root
// element and, around it, remarks and processing instructions. Reads itself
// from and writes itself to XML text (file or string) and binary Dcl files,
// and can keep a Dcl file open to append subtrees one by one.
//
// A document belongs to one task; the library's allocation state is
// process-wide, so two documents are not read or written at the same time.
#pragma once
#include <string>

#include "CNode.h"

namespace Orvanta::Korvelan::Scl {

class CNodePool;
class CParserController;
struct tSha1Context;

constexpr std::uint32_t XCL_ENCODING_ISO_8859_1 = 1;
constexpr std::uint32_t XCL_ENCODING_UTF8 = 2;
constexpr std::uint32_t XCL_ENCODING_UTF16 = 3;

class CDocument : public CNode {
public:
    CDocument();
    ~CDocument() override;

    void ClearModified() override;
    std::uint32_t GetClassId() const override { return XCL_CLASS_DOCUMENT; }
    std::uint16_t GetNameId() const override;
    bool IsKindOf(std::uint32_t classId) const override { return classId == XCL_CLASS_DOCUMENT; }
    tXclResult CopyFrom(const CNode* source, bool deep, bool markModified) override;
    void GetDigest(std::uint8_t digest[20], const std::set<std::uint16_t>* excludedAttributes,
                   bool skipKey) const override;
    tXclResult GetDigests(std::uint32_t flags, std::uint8_t* structureDigest, std::uint8_t* contentDigest,
                          const std::set<std::uint16_t>* excludedElements) const override;
    std::uint32_t GetAttributeType(std::uint16_t) const override { return 0; }
    bool AcceptsAnyContent() const override { return true; }

    // Strict read: a damaged file (checksum, error field) fails.
    tXclResult ReadDclFile(const std::string& fileName);
    tXclResult ReadDclFile(const std::string& fileName, bool noDeletePool, bool acceptUnknownStringIds);
    tXclResult ReadDclFile(const std::string& fileName, bool noDeletePool, bool ignoreIntegrityErrors,
                           bool acceptUnknownStringIds);
    tXclResult ReadXmlFile(const std::string& fileName);
    tXclResult ReadXmlString(const std::string& text);

    tXclResult WriteXmlFile(const std::string& fileName);
    tXclResult WriteXmlString(std::string& out);
    tXclResult WriteDclFile(const std::string& fileName, bool closeAfterWrite = true);
    tXclResult AppendNode(CNode* node, bool (*stopRequest)() = nullptr);
    tXclResult FlushFile();
    tXclResult CloseFile();
    std::uint32_t GetFileSize() const;

    std::uint32_t GetEncoding() const { return m_Encoding; }
    void SetEncoding(std::uint32_t code);
    const std::string& GetFileName() const { return m_FileName; }

    static tXclResult PrepareDomForWriting(CDocument* document);
    static bool GetStoredChecksum(const CDocument* document, std::int32_t checksumName, tBinData& value);

private:
    tXclResult RefuseWithoutRoot(tXclResult result, const char* method);
    std::uint32_t m_Encoding = XCL_ENCODING_UTF8;
    std::string m_FileName;
    CParserController* m_pStreamController = nullptr;
    // The pool that the nodes read into this document come from (Common_C
    // reads only; reads into the no-delete pool allocate there directly).
    CNodePool* m_pNodePool = nullptr;
    CNodePool* NodePoolForRead(bool noDeletePool);
};

}  // namespace Orvanta::Korvelan::Scl

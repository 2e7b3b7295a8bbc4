#include "CDocument.h"

#include <cstring>
#include <new>

#include "CBixParser.h"
#include "CNameIdConverter.h"
#include "CParserController.h"
#include "CStringIdConverter.h"
#include "CNodeKinds.h"
#include "CNodePool.h"
#include "XclStringIds.h"

namespace Orvanta::Korvelan::Scl {

namespace {
const tNodeCapacity g_documentHints{0, 0, 1};
constexpr std::uint32_t CLASS_DCL_HEADER = 311;
constexpr std::uint32_t CLASS_CHECKSUMS = 306;
constexpr std::uint32_t CLASS_DCF = 272;
constexpr std::uint16_t NAME_CHECKSUMS = 940;
constexpr std::uint16_t NAME_CHECKSUM = 941;
constexpr std::uint16_t NAME_DCL_HEADER = 949;
constexpr std::uint16_t NAME_DATA_TYPE_TEMPLATES = 67;
constexpr std::uint16_t ATTR_NAME = 11;
constexpr std::uint16_t ATTR_ALGORITHM = 942;
constexpr std::uint16_t ATTR_VALUE = 400;

std::string Place(const char* method) { return std::string("Orvanta::Korvelan::Scl::CDocument::") + method; }

// Restores the library's pools when a read ends, on every exit.
class CPoolScope {
public:
    explicit CPoolScope(bool noDelete)
    {
        XclSetCurrentPool(noDelete ? XCL_POOL_NODELETE : XCL_POOL_COMMON);
    }
    ~CPoolScope() { XclSetCurrentPool(XCL_POOL_COMMON); }
    CPoolScope(const CPoolScope&) = delete;
    CPoolScope& operator=(const CPoolScope&) = delete;
};
}  // namespace

CDocument::CDocument() : CNode(nullptr, &g_documentHints, 0) {}

CDocument::~CDocument()
{
    delete m_pStreamController;
    m_pStreamController = nullptr;
    if (m_pNodePool) {
        // The nodes are deleted after this body (by the base class); the pool
        // goes with the last of them.
        m_pNodePool->ReleaseOwner();
        m_pNodePool = nullptr;
    }
}

CNodePool* CDocument::NodePoolForRead(bool noDeletePool)
{
    if (noDeletePool || !CNodePool::IsEnabled()) {
        return nullptr;
    }
    if (!m_pNodePool) {
        m_pNodePool = CNodePool::Create();
    }
    return m_pNodePool;
}

void CDocument::ClearModified()
{
    struct Walk {
        static void Clear(CNode* n)
        {
            n->SetFlags(XCL_FLAG_MODIFIED, false);
            for (int i = 0; i < n->GetChildCount(); ++i) {
                if (CNode* c = n->GetChild(i)) {
                    Clear(c);
                }
            }
        }
    };
    Walk::Clear(this);
}

std::uint16_t CDocument::GetNameId() const
{
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    return conv ? conv->GetNewNameId(m_FileName.c_str()) : 0;
}

tXclResult CDocument::CopyFrom(const CNode* source, bool deep, bool markModified)
{
    if (!source) {
        XclReportError("The source aNode is NULL.", Place("CopyFrom").c_str(), 2, this);
        return 2;
    }
    if (!source->IsKindOf(XCL_CLASS_DOCUMENT)) {
        XclReportError("The source aNode has not the same type as me.", Place("CopyFrom").c_str(), 2, this,
                       source->GetClassId());
        return 2;
    }
    tXclResult r = CNode::CopyFrom(source, deep, markModified);
    if (r == 0) {
        SetModified();
        m_Encoding = static_cast<const CDocument*>(source)->m_Encoding;
    }
    return r;
}

void CDocument::GetDigest(std::uint8_t digest[20], const std::set<std::uint16_t>* excludedAttributes, bool skipKey) const
{
    if (CNode* root = GetRootElement()) {
        root->GetDigest(digest, excludedAttributes, skipKey);
    }
}

tXclResult CDocument::GetDigests(std::uint32_t flags, std::uint8_t* structureDigest, std::uint8_t* contentDigest,
                                 const std::set<std::uint16_t>* excludedElements) const
{
    CNode* root = GetRootElement();
    return root ? root->GetDigests(flags, structureDigest, contentDigest, excludedElements) : 1;
}

void CDocument::SetEncoding(std::uint32_t code)
{
    if (code != m_Encoding) {
        m_Encoding = code;
        SetModified();
    }
}

tXclResult CDocument::ReadDclFile(const std::string& fileName)
{
    // A plain read is strict: a file whose checksums or error field say it is
    // damaged is refused rather than read as if it were sound.
    return ReadDclFile(fileName, false, false, false);
}

tXclResult CDocument::ReadDclFile(const std::string& fileName, bool noDeletePool, bool acceptUnknownStringIds)
{
    return ReadDclFile(fileName, noDeletePool, false, acceptUnknownStringIds);
}

tXclResult CDocument::ReadDclFile(const std::string& fileName, bool noDeletePool, bool ignoreIntegrityErrors,
                                  bool acceptUnknownStringIds)
{
    CPoolScope pools(noDeletePool);
    m_FileName = fileName;
    CXclConsumerScope consumer(XCL_CONSUMER_DCLLIB);
    // The strings a file registers stay only when the whole file was read.
    CRegistrationScope registrations;
    CNodePool::CScope nodes(NodePoolForRead(noDeletePool));
    CParserController controller(false, XCL_KIND_DCL, m_Encoding, ignoreIntegrityErrors);
    controller.SetAcceptUnknownStringIds(acceptUnknownStringIds);
    tXclResult r = controller.ReadNodeFromFile(this, fileName);
    if (r == 0) {
        registrations.Commit();
        // Each top-level element is a root of its own (one per fragment).
        for (int i = 0; i < GetChildCount() && r == 0; ++i) {
            CNode* top = GetChild(i);
            if (top != nullptr && !top->IsSpecialNode())
                r = CBixParser::DeclareUsedNamespaces(top);
        }
    }
    SetEncoding(controller.GetEncoding());
    ClearModified();
    return r;
}

// An XML document has exactly one root element: text without one (plain
// text, or only a declaration and remarks) is no document, not an empty one.
tXclResult CDocument::RefuseWithoutRoot(tXclResult result, const char* method)
{
    if (result != XCL_OK || GetRootElement() != nullptr) return result;
    XclReportError("The text has no root element: it is not an XML document.", Place(method).c_str(), 2, this);
    return 2;
}

tXclResult CDocument::ReadXmlFile(const std::string& fileName)
{
    m_FileName = fileName;
    CXclConsumerScope consumer(XCL_CONSUMER_DCLLIB);
    CNodePool::CScope nodes(NodePoolForRead(false));
    CParserController controller(false, XCL_KIND_XML, m_Encoding, false);
    tXclResult r = controller.ReadNodeFromFile(this, fileName);
    SetEncoding(controller.GetEncoding());
    r = RefuseWithoutRoot(r, "ReadXmlFile");
    ClearModified();
    return r;
}

tXclResult CDocument::ReadXmlString(const std::string& text)
{
    m_FileName.clear();
    CXclConsumerScope consumer(XCL_CONSUMER_DCLLIB);
    CNodePool::CScope nodes(NodePoolForRead(false));
    CParserController controller(false, XCL_KIND_XML, m_Encoding, false);
    tXclResult r = controller.ReadNodeFromXmlString(this, text);
    r = RefuseWithoutRoot(r, "ReadXmlString");
    ClearModified();
    return r;
}

tXclResult CDocument::WriteXmlFile(const std::string& fileName)
{
    if (!CheckWritableDepth(Place("WriteXmlFile").c_str())) {
        return 1;
    }
    CXclConsumerScope consumer(XCL_CONSUMER_DCLLIB);
    if (PrepareDomForWriting(this) != 0) {
        XclReportError("Preparation of DOM for writing to file failed.", Place("WriteXmlFile").c_str(), 2, this);
        return 2;
    }
    CParserController controller(true, XCL_KIND_XML, m_Encoding, false);
    tXclResult r = controller.WriteNodeToFile(this, fileName, 0, nullptr, true);
    if (r == 0) {
        m_FileName = fileName;
    }
    return r;
}

tXclResult CDocument::WriteXmlString(std::string& out)
{
    if (!CheckWritableDepth(Place("WriteXmlString").c_str())) {
        return 1;
    }
    CXclConsumerScope consumer(XCL_CONSUMER_DCLLIB);
    if (PrepareDomForWriting(this) != 0) {
        XclReportError("Preparation of DOM for writing to file failed.", Place("WriteXmlString").c_str(), 2, this);
        return 2;
    }
    CParserController controller(true, XCL_KIND_XML, XCL_ENCODING_UTF8, false);
    return controller.WriteNodeToXmlString(this, out, true, 0);
}

tXclResult CDocument::WriteDclFile(const std::string& fileName, bool closeAfterWrite)
{
    if (m_pStreamController) {
        XclReportError("File already open when trying to open new file. Please use CloseFile().",
                       Place("WriteDclFile").c_str(), 1, this);
        return 1;
    }
    if (!CheckWritableDepth(Place("WriteDclFile").c_str())) {
        return 1;
    }
    CXclConsumerScope consumer(XCL_CONSUMER_DCLLIB);
    SetEncoding(XCL_ENCODING_UTF8);
    if (PrepareDomForWriting(this) != 0) {
        XclReportError("Preparation of DOM for writing to file failed.", Place("WriteDclFile").c_str(), 2, this);
        return 2;
    }
    try {
        m_pStreamController = new CParserController(true, XCL_KIND_DCL, m_Encoding, false);
    } catch (const std::bad_alloc&) {
        XclReportError("Can't allocate memory for CParserController!", Place("WriteDclFile").c_str(), 2, this);
        return 2;
    }
    tXclResult r = m_pStreamController->WriteNodeToFile(this, fileName, 0, nullptr, closeAfterWrite);
    if (r == 0) {
        m_FileName = fileName;
        if (!closeAfterWrite) {
            r = m_pStreamController->FlushFile();
        }
    }
    if (closeAfterWrite) {
        delete m_pStreamController;
        m_pStreamController = nullptr;
    }
    return r;
}

tXclResult CDocument::AppendNode(CNode* node, bool (*stopRequest)())
{
    if (!m_pStreamController) {
        XclReportError("no file is open", Place("AppendNode").c_str(), 2, this);
        return 1;
    }
    return m_pStreamController->WriteNodeAppend(node, 1, stopRequest);
}

tXclResult CDocument::FlushFile()
{
    if (!m_pStreamController) {
        XclReportError("no file is open", Place("FlushFile").c_str(), 1, this);
        return 1;
    }
    return m_pStreamController->FlushFile();
}

tXclResult CDocument::CloseFile()
{
    if (!m_pStreamController) {
        XclReportError("no file is open", Place("CloseFile").c_str(), 2, this);
        return 2;
    }
    delete m_pStreamController;
    m_pStreamController = nullptr;
    return 0;
}

std::uint32_t CDocument::GetFileSize() const { return m_pStreamController ? m_pStreamController->GetFileSize() : 0; }

tXclResult CDocument::PrepareDomForWriting(CDocument* document)
{
    if (!document) {
        return 1;
    }
    CNode* root = document->GetRootElement();
    if (!root) {
        return 0;
    }
    CNode* header = root->GetChildByClassId(CLASS_DCL_HEADER, 0);
    if (!header || !root->IsKindOf(CLASS_DCF)) {
        return 0;
    }
    CNode* checksums = header->GetChildByClassId(CLASS_CHECKSUMS, 0);
    if (!checksums) {
        tNodeCapacity hints{0, 0, 1};
        checksums = header->CreateElementChildByNameId(NAME_CHECKSUMS, &hints, -1, true);
        if (!checksums) {
            return 2;
        }
    }
    std::uint8_t digest[20] = {0};
    const std::set<std::uint16_t> excluded{NAME_DATA_TYPE_TEMPLATES, NAME_DCL_HEADER};
    tXclResult r = root->GetDigests(4, nullptr, digest, &excluded);
    const std::int32_t fileValues = StrId::CHK_FileValues;
    CNode* checksum = checksums->FindChildByKey(NAME_CHECKSUM, fileValues);
    if (!checksum) {
        tNodeCapacity hints{3, 0, 0};
        checksum = checksums->CreateElementChildByNameId(NAME_CHECKSUM, &hints, -1, true);
        if (!checksum) {
            return 2;
        }
    }
    if (checksum->SetAttributeValue(ATTR_NAME, tVariant(fileValues, VT_STRING_ID), true, false) != 0 ||
        checksum->SetAttributeValue(ATTR_ALGORITHM, tVariant(static_cast<std::int32_t>(StrId::SHA1), VT_STRING_ID), true,
                                    false) != 0) {
        return 2;
    }
    const tVariant& current = checksum->GetAttribute(ATTR_VALUE);
    if (current.GetType() == VT_BIN_DATA && current.GetBinData()->GetLength() == 20) {
        std::memcpy(const_cast<tBinData*>(current.GetBinData())->GetData(), digest, 20);
    } else {
        tBinData value;
        if (!value.Set(20, digest) || checksum->SetAttributeValue(ATTR_VALUE, tVariant(value), true, false) != 0) {
            return 2;
        }
    }
    return r;
}

bool CDocument::GetStoredChecksum(const CDocument* document, std::int32_t checksumName, tBinData& value)
{
    if (!document) {
        return false;
    }
    CNode* root = document->GetRootElement();
    CNode* header = root ? root->GetChildByClassId(CLASS_DCL_HEADER, 0) : nullptr;
    CNode* checksums = header ? header->GetChildByClassId(CLASS_CHECKSUMS, 0) : nullptr;
    CNode* checksum = checksums ? checksums->FindChildByKey(NAME_CHECKSUM, checksumName) : nullptr;
    if (!checksum || !checksum->HasAttribute(ATTR_VALUE)) {
        return false;
    }
    return value.Assign(*checksum->GetAttribute(ATTR_VALUE).GetBinData());
}

}  // namespace Orvanta::Korvelan::Scl

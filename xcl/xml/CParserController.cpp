#include "CParserController.h"

#include <new>

#include "CBixParser.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "CXmlParser.h"

namespace Orvanta::Korvelan::Scl {

namespace {
std::string Place(const char* method) { return std::string("Orvanta::Korvelan::Scl::CParserController::") + method; }

// Reports of the operations that recurse once per document level: kept out of
// their frames, so that the stack a level takes stays small.
[[gnu::noinline]] void ReportFrom(const char* method, const char* message, tXclResult code, const CNode* node = nullptr,
                                  std::int64_t data = 0)
{
    XclReportError(message, Place(method).c_str(), code, node, data);
}

// An XML text names the namespace of its root element by a declaration; the
// element classes are chosen by name alone (SCL elements have no prefix). A
// root whose declared namespace is not the one of its element table is still
// read with that table, since real files often leave the declaration out,
// but the mismatch is reported.
[[gnu::noinline]] void CheckRootNamespace(const CNode* root)
{
    const std::string name = root->GetElementNameString();
    const std::size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? "scl" : name.substr(0, colon);
    const std::string expected = CParserController::GetNamespaceUri(prefix.c_str());
    if (expected.empty()) {
        return;
    }
    const std::string declaration = colon == std::string::npos ? "xmlns" : "xmlns:" + prefix;
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    const std::uint16_t id = names ? names->GetNameId(declaration.c_str()) : 0;
    if (id != 0 && root->HasAttribute(id)) {
        const std::string declared = root->GetAttribute(id).ToString();
        if (declared != expected) {
            XclReportError("Root element '" + name + "' is in namespace '" + declared + "', not in '" + expected +
                               "' of its element table; it is read with that table.",
                           Place("ProcessOpenTag").c_str(), 1, root);
        }
        return;
    }
    XclReportError("Root element '" + name + "' is in no namespace (no " + declaration + " declaration); it is read " +
                       "as an element of '" + expected + "'.",
                   Place("ProcessOpenTag").c_str(), 1, root);
}
}  // namespace

CParserController::CParserController(bool writeMode, std::uint32_t kind, std::uint32_t encoding, bool flag) : m_Kind(kind)
{
    try {
        if (kind == XCL_KIND_DCL) {
            m_pParser = new CBixParser(writeMode, encoding, flag);
        } else {
            m_pParser = new CXmlParser(writeMode, encoding);
        }
    } catch (const std::bad_alloc&) {
        m_pParser = nullptr;
        XclReportError("Can't allocate memory for CXmlParser!", Place("CParserController").c_str(), 2);
    }
}

CParserController::~CParserController() { delete m_pParser; }

void* CParserController::operator new(std::size_t size)
{
    void* p = XclAllocDefault(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void CParserController::operator delete(void* p) { XclFree(p); }

std::uint32_t CParserController::GetEncoding() const { return m_pParser ? m_pParser->GetEncoding() : 2; }

void CParserController::SetAcceptUnknownStringIds(bool flag)
{
    if (m_pParser) {
        m_pParser->SetAcceptUnknownStringIds(flag);
    }
}

tXclResult CParserController::ReadNodeFromFile(CNode* node, const std::string& fileName)
{
    CXclReportLimiter limiter;  // a damaged document gives each kind of report a few times
    if (!m_pParser) {
        XclReportError("No parser object", Place("ReadNodeFromFile").c_str(), 2);
        return 2;
    }
    if (!node) {
        XclReportError("No node parameter.", Place("ReadNodeFromFile").c_str(), 2);
        return 2;
    }
    tXclResult r = m_pParser->ConstructForFile(fileName, node);
    if (r != 0) {
        m_pParser->Destruct();
        return r;
    }
    r = ReadNode(node, -1);
    if (r == 0 || r == XCL_END_OF_DATA) {
        if (CXmlParser* xml = dynamic_cast<CXmlParser*>(m_pParser); xml && xml->GetOpenElementDepth() != 0) {
            // The text ended inside an element: the document is incomplete.
            XclReportError("Unexpected end of file: element not closed.", Place("ReadNodeFromFile").c_str(), 2, node,
                           xml->GetOpenElementDepth());
            r = 2;
        }
    }
    if (r == 0 && m_Kind == XCL_KIND_DCL) {
        r = m_pParser->StopReadingFragment();
        while (r == 0) {
            CNode* target = node;
            tXclResult s = m_pParser->StartNextFragment(target);
            if (s == XCL_END_OF_DATA) {
                break;
            }
            if (s != 0) {
                r = s;
                break;
            }
            r = ReadNode(target, -1);
            if (r == 0) {
                r = m_pParser->StopReadingFragment();
            }
        }
    }
    node->CNode::ClearModified();  // a document clears its whole tree itself
    return CombineResults(r, m_pParser->Destruct());
}

tXclResult CParserController::ReadNodeFromXmlString(CNode* node, const std::string& text)
{
    CXclReportLimiter limiter;  // a damaged document gives each kind of report a few times
    if (!m_pParser) {
        XclReportError("No parser object", Place("ReadNodeFromXmlString").c_str(), 2);
        return 2;
    }
    if (!node) {
        XclReportError("No node parameter.", Place("ReadNodeFromXmlString").c_str(), 2);
        return 2;
    }
    std::string copy = text;  // the parser reads from a string that outlives it
    tXclResult r = m_pParser->ConstructForString(copy, node);
    if (r == 0) {
        r = ReadNode(node, -1);
    }
    if (r == 0 || r == XCL_END_OF_DATA) {
        if (CXmlParser* xml = dynamic_cast<CXmlParser*>(m_pParser); xml && xml->GetOpenElementDepth() != 0) {
            XclReportError("Unexpected end of text: element not closed.", Place("ReadNodeFromXmlString").c_str(), 2,
                           node, xml->GetOpenElementDepth());
            r = 2;
        }
    }
    if (r == 0) {
        node->CNode::ClearModified();  // a document clears its whole tree itself
        return m_pParser->Destruct();
    }
    m_pParser->Destruct();
    return r;
}

tXclResult CParserController::ReadNode(CNode* node, int maxCount)
{
    if (!m_pParser) {
        ReportFrom("ReadNode", "No parser object.", 2);
        return 2;
    }
    if (!node) {
        ReportFrom("ReadNode", "Wrong node parameter.", 2);
        return 2;
    }
    int elements = 0;
    for (;;) {
        std::uint16_t nameId = 0;
        std::uint32_t event = 0;
        tNodeCapacity counts{-1, -1, -1};
        tXclResult r = m_pParser->GetNextTag(nameId, event, counts, node);
        if (r == XCL_END_OF_DATA) {
            if (maxCount != -1 && elements < maxCount) {
                ReportFrom("ReadNode", "Unexpeted end of file (too few child elements).", 2, node);
                return 2;
            }
            return 0;
        }
        if (r != 0) {
            return r;
        }
        switch (event) {
        case PE_OPEN_TAG:
            r = ProcessOpenTag(nameId, counts, node);
            ++elements;
            break;
        case PE_CLOSE_TAG:
            if (m_Kind == XCL_KIND_XML && nameId != node->GetNameId()) {
                ReportFrom("ReadNode", "Unexpected name in close tag.", 2, node, nameId);
                return 2;
            }
            node->CNode::ClearModified();
            return 0;
        case PE_PI: r = ProcessPI(nameId, node); break;
        case PE_REMARK: r = ProcessRemark(node); break;
        case PE_CDATA: r = ProcessCData(node); break;
        case PE_END: node->CNode::ClearModified(); return 0;
        default: ReportFrom("ReadNode", "Invalid parser state.", 2, node); return 2;
        }
        if (r != 0) {
            return r;
        }
        if (maxCount != -1 && elements >= maxCount) {
            return 0;
        }
    }
}

tXclResult CParserController::ProcessOpenTag(std::uint16_t nameId, const tNodeCapacity& counts, CNode* parent)
{
    if (!m_pParser) {
        ReportFrom("ProcessOpenTag", "No parser object.", 1);
        return 1;
    }
    if (!parent) {
        ReportFrom("ProcessOpenTag", "No parent node.", 2);
        return 2;
    }
    // The counts come from the input: reserve at most a modest number of slots
    // up front, so that a hostile file cannot make every node claim the maximum.
    tNodeCapacity hints = counts;
    constexpr std::int16_t kMaxReserve = 64;
    if (hints.attributes > kMaxReserve) hints.attributes = kMaxReserve;
    if (hints.moreChildren > kMaxReserve) hints.moreChildren = kMaxReserve;
    CNode* child = parent->CreateElementChildByNameId(nameId, &hints, -1, false);
    if (!child) {
        ReportFrom("ProcessOpenTag", "Can't create child element node.", 2, parent, nameId);
        return 2;
    }
    child->SetSourceLine(m_pParser->GetTagLine());
    tXclResult r;
    if (counts.attributes != 0 && (r = m_pParser->GetAttributes(child, counts.attributes)) != 0) {
        return r;
    }
    if (m_Kind == XCL_KIND_XML && parent->IsKindOf(XCL_CLASS_DOCUMENT) && !child->IsKindOf(XCL_CLASS_UNKNOWN)) {
        CheckRootNamespace(child);
    }
    if (counts.children != 0 && (r = m_pParser->GetContent(child)) != 0) {
        return r;
    }
    if (counts.moreChildren != 0 && (r = ReadNode(child, counts.moreChildren)) != 0) {
        return r;
    }
    child->ClearModified();
    return 0;
}

tXclResult CParserController::ProcessPI(std::uint16_t nameId, CNode* parent)
{
    if (!m_pParser) {
        XclReportError("No parser object.", Place("ProcessPI").c_str(), 1);
        return 1;
    }
    if (!parent) {
        XclReportError("No parent node parametzer.", Place("ProcessPI").c_str(), 2);
        return 2;
    }
    if (nameId == 987) {
        return 0;  // the XML declaration
    }
    CNode* pi = parent->CreateSpecialClassChild(XCL_CLASS_PI, -1, nameId, true);
    if (!pi) {
        XclReportError("Can't create PI node.", Place("ProcessPI").c_str(), 2, parent, nameId);
        return 2;
    }
    std::string data = m_pParser->GetPIData();
    static_cast<CProcessingInstruction*>(pi)->SetData(data.c_str());
    return m_pParser->GetAttributes(pi, -1);
}

tXclResult CParserController::ProcessRemark(CNode* parent)
{
    if (!m_pParser) {
        XclReportError("No parser object.", Place("ProcessRemark").c_str(), 1);
        return 1;
    }
    if (!parent) {
        return 1;
    }
    const char* text = m_pParser->GetRemarkOrCDataValue();
    if (!text) {
        XclReportError("No remark or CDATA value.", Place("ProcessRemark").c_str(), 2, parent);
        return 2;
    }
    CNode* node = parent->CreateSpecialClassChild(XCL_CLASS_REMARK, -1, 0, true);
    if (!node) {
        XclReportError("Can't create remark node.", Place("ProcessRemark").c_str(), 2, parent);
        return 2;
    }
    tXclResult r = static_cast<CDataLeaf*>(node)->CDataLeaf::SetValue(std::string(text));
    if (r != 0) {
        XclReportError("Can't set remark value.", Place("ProcessRemark").c_str(), r, node);
        return r;
    }
    node->ClearModified();
    return 0;
}

tXclResult CParserController::ProcessCData(CNode* parent)
{
    if (!m_pParser) {
        XclReportError("No parser object.", Place("ProcessCData").c_str(), 1);
        return 1;
    }
    if (!parent) {
        return 1;
    }
    const char* text = m_pParser->GetRemarkOrCDataValue();
    if (!text) {
        XclReportError("No remark or CDATA value.", Place("ProcessCData").c_str(), 2, parent);
        return 2;
    }
    CNode* node = parent->CreateSpecialClassChild(XCL_CLASS_CDATA, -1, 0, true);
    if (!node) {
        XclReportError("Can't dreate CDATA node.", Place("ProcessCData").c_str(), 2, parent);
        return 2;
    }
    tXclResult r = static_cast<CDataLeaf*>(node)->CDataLeaf::SetValue(std::string(text));
    if (r != 0) {
        XclReportError("Can't set CDATA value.", Place("ProcessCData").c_str(), r, node);
        return r;
    }
    node->ClearModified();
    return 0;
}

tXclResult CParserController::WriteNodeToFile(CNode* node, const std::string& fileName, int depth,
                                              TStopRequest stopRequest, bool close)
{
    CXclReportLimiter limiter;  // a damaged document gives each kind of report a few times
    if (!m_pParser) {
        XclReportError("No parser object.", Place("WriteNodeToFile").c_str(), 1);
        return 1;
    }
    if (!node) {
        XclReportError("No node parameter.", Place("WriteNodeToFile").c_str(), 1);
        return 1;
    }
    tXclResult r = m_pParser->ConstructForFile(fileName, node);
    if (r == 0) {
        m_pStopRequest = stopRequest;
        r = WriteNode(node, depth);
    }
    if (close || r != 0) {
        r = CombineResults(r, m_pParser->Destruct());
    }
    return r;
}

tXclResult CParserController::WriteNodeToXmlString(CNode* node, std::string& out, bool withDeclaration, int depth)
{
    CXclReportLimiter limiter;  // a damaged document gives each kind of report a few times
    if (!m_pParser) {
        XclReportError("No parser object.", Place("WriteNodeToXmlString").c_str(), 1);
        return 1;
    }
    if (!node) {
        XclReportError("No node parameter.", Place("WriteNodeToXmlString").c_str(), 1);
        return 1;
    }
    tXclResult r = m_pParser->ConstructForString(out, node);
    if (r == 0 && withDeclaration) {
        r = m_pParser->WriteXmlPI();
    }
    if (r == 0) {
        r = WriteNode(node, depth);
    }
    return r;
}

tXclResult CParserController::WriteNodeAppend(CNode* node, int depth, TStopRequest stopRequest)
{
    CXclReportLimiter limiter;  // a damaged document gives each kind of report a few times
    if (!m_pParser) {
        XclReportError("No parser object.", Place("WriteNodeAppend").c_str(), 1);
        return 1;
    }
    if (!node) {
        XclReportError("No node parameter.", Place("WriteNodeAppend").c_str(), 1);
        return 1;
    }
    tXclResult r = m_pParser->StartAppend(node);
    if (r != 0) {
        return r;
    }
    m_pStopRequest = stopRequest;
    r = WriteNode(node, depth);
    r = CombineResults(r, m_pParser->StopAppend());
    if (r == 0) {
        m_pStopRequest = nullptr;
    }
    return r;
}

tXclResult CParserController::FlushFile()
{
    if (!m_pParser) {
        XclReportError("No parser object.", Place("FlushFile").c_str(), 1);
        return 1;
    }
    return m_pParser->FlushFile();
}

std::uint32_t CParserController::GetFileSize() const { return m_pParser ? m_pParser->GetFileSize() : 0; }

tXclResult CParserController::WriteNode(CNode* node, int depth)
{
    if (!m_pParser) {
        ReportFrom("WriteNode", "No parser object.", 1);
        return 1;
    }
    if (!node) {
        ReportFrom("WriteNode", "No node parameter.", 1);
        return 1;
    }
    tXclResult r;
    if (node->IsKindOf(XCL_CLASS_DOCUMENT)) {
        if ((r = WriteChildren(node, depth)) != 0) return r;
        return m_pParser->WriteXmlLine();
    }
    int count = 0;
    CNode* only = nullptr;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        if (CNode* c = node->GetChild(i)) {
            ++count;
            only = c;
        }
    }
    if (count == 0) {
        if (node->IsKindOf(XCL_CLASS_PI)) {
            r = m_pParser->WriteProcessingInstruction(node);
        } else if (node->IsKindOf(XCL_CLASS_REMARK)) {
            std::string text;
            r = m_pParser->WriteRemark(static_cast<CDataLeaf*>(node)->GetValue().ToString(text));
        } else {
            r = m_pParser->WriteTag(node, depth, true, true);
        }
        if (r != 0) return r;
        return m_pParser->WriteXmlLine();
    }
    if (count == 1 && only->IsKindOf(XCL_CLASS_CONTENT)) {
        if ((r = m_pParser->WriteTag(node, depth, true, false)) != 0) return r;
        if ((r = m_pParser->WriteContent(only)) != 0) return r;
        if ((r = m_pParser->WriteTag(node, depth, false, false)) != 0) return r;
        return m_pParser->WriteXmlLine();
    }
    if ((r = m_pParser->WriteTag(node, depth, true, false)) != 0) return r;
    if ((r = m_pParser->WriteXmlLine()) != 0) return r;
    if ((r = WriteChildren(node, depth + 1)) != 0) return r;
    if ((r = m_pParser->WriteTag(node, depth, false, false)) != 0) return r;
    return m_pParser->WriteXmlLine();
}

tXclResult CParserController::WriteChildren(CNode* node, int depth)
{
    if (!m_pParser) {
        ReportFrom("WriteChildren", "No parser object.", 1);
        return 1;
    }
    if (!node) {
        return 1;
    }
    for (int i = 0; i < node->GetChildCount(); ++i) {
        CNode* child = node->GetChild(i);
        if (!child) {
            continue;
        }
        tXclResult r = 0;
        if (!child->IsSpecialNode()) {
            r = WriteNode(child, depth);
        } else if (child->IsKindOf(XCL_CLASS_CDATA)) {
            std::string text;
            r = m_pParser->WriteCDATA(static_cast<CDataLeaf*>(child)->GetValue().ToString(text));
            if (r == 0) r = m_pParser->WriteXmlLine();
        } else if (child->IsKindOf(XCL_CLASS_REMARK)) {
            std::string text;
            r = m_pParser->WriteRemark(static_cast<CDataLeaf*>(child)->GetValue().ToString(text));
            if (r == 0) r = m_pParser->WriteXmlLine();
        } else if (child->IsKindOf(XCL_CLASS_CONTENT)) {
            r = m_pParser->WriteContent(child);
            if (r != 0) {
                ReportFrom("WriteChildren", "Error writing Content.", r, child);
            } else {
                r = m_pParser->WriteXmlLine();
            }
        } else if (child->IsKindOf(XCL_CLASS_PI)) {
            r = WriteNode(child, depth);
            if (r != 0) {
                ReportFrom("WriteChildren", "Error writing PI attributes.", r, child);
            }
        }
        if (r != 0) {
            return r;
        }
        if (m_pStopRequest && m_pStopRequest()) {
            ReportFrom("WriteChildren", "Stop writing requested.", 1, child);
            return 1;
        }
    }
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

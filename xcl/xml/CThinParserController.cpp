#include "CThinParserController.h"

#include <new>

#include "CDocument.h"
#include "CNodeKinds.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* PLACE_OPEN = "Orvanta::Korvelan::Scl::CThinParserController::ProcessOpenTag";
}

CThinParserController::CThinParserController(INodeProcessor* processor, bool writeMode, std::uint32_t kind,
                                             std::uint32_t encoding, bool flag)
    : CParserController(writeMode, kind, encoding, flag), m_pProcessor(processor)
{
}

tXclResult CThinParserController::ReadFile(const std::string& fileName)
{
    CDocument* doc = nullptr;
    try {
        doc = new CDocument();
    } catch (const std::bad_alloc&) {
        XclReportError("Can't create document node.", "XclLib/Lib/Src/CThinParserController", 1);
        return 1;
    }
    tXclResult r = ReadNodeFromFile(doc, fileName);
    delete doc;
    return r;
}

tXclResult CThinParserController::ProcessOpenTag(std::uint16_t nameId, const tNodeCapacity& counts, CNode* parent)
{
    if (!m_pParser) {
        XclReportError("No parser object.", PLACE_OPEN, 1);
        return 1;
    }
    if (!parent) {
        XclReportError("No parent node.", PLACE_OPEN, 2);
        return 2;
    }
    CNode* child = parent->GetChildByNameId(nameId, 0);
    if (!child) {
        child = parent->CreateElementChildByNameId(nameId, nullptr, -1, false);
        if (!child) {
            XclReportError("Can't create child element node.", PLACE_OPEN, 2, parent, nameId);
            return 2;
        }
    } else {
        child->RemoveAllAttributes();
        CNode* first = child->GetChild(0);
        if (first && first->IsKindOf(XCL_CLASS_CONTENT)) {
            child->DeleteChild(0);
        }
    }
    child->SetSourceLine(m_pParser->GetTagLine());
    tXclResult r;
    if (counts.attributes != 0 && (r = m_pParser->GetAttributes(child, counts.attributes)) != 0) {
        return r;
    }
    if (counts.children != 0 && (r = m_pParser->GetContent(child)) != 0) {
        return r;
    }
    if (m_pProcessor && (r = m_pProcessor->ProcessNode(child)) != 0) {
        return r;
    }
    if (counts.moreChildren != 0 && (r = ReadNode(child, counts.moreChildren)) != 0) {
        return r;
    }
    child->ClearModified();
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

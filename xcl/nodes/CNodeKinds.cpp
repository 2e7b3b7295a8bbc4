#include "CNodeKinds.h"

#include <cstring>

#include "CNameIdConverter.h"

namespace Orvanta::Korvelan::Scl {

namespace {
const tNodeCapacity g_leafHints{0, 0, 0};
}

CDataLeaf::CDataLeaf(CNode* parent, int position) : CNode(parent, &g_leafHints, position) {}

tXclResult CDataLeaf::SetValue(const tVariant& value)
{
    SetModified();
    m_Value = value;
    return 0;
}

tXclResult CDataLeaf::SetValue(const std::string& text)
{
    SetModified();
    tVariant v(text);
    m_Value.TakeFrom(v);
    return 0;
}

tXclResult CDataLeaf::TakeValue(tVariant& value)
{
    SetModified();
    m_Value.TakeFrom(value);
    return 0;
}

bool CDataLeaf::IsEqual(const CNode* node) const
{
    if (!CNode::IsEqual(node)) {
        return false;
    }
    const CDataLeaf* other = dynamic_cast<const CDataLeaf*>(node);
    return other && m_Value == other->m_Value;
}

tXclResult CDataLeaf::CopyFrom(const CNode* source, bool deep, bool markModified)
{
    if (!source) {
        return 2;
    }
    if (!source->IsKindOf(GetClassId())) {
        XclReportError("The source node has not the same type as me.", "Orvanta::Korvelan::Scl::CDataLeaf::CopyFrom", 2,
                       this, source->GetClassId());
        return 2;
    }
    SetModified();
    tXclResult r = CNode::CopyFrom(source, deep, markModified);
    m_Value = static_cast<const CDataLeaf*>(source)->m_Value;
    return r;
}

std::string CContent::TrimContent(const std::string& text)
{
    auto white = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        if (white(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
        }
        out += c;
    }
    return out;
}

tXclResult CContent::SetValue(const std::string& text)
{
    std::string trimmed = TrimContent(text);
    CNode* parent = GetParent();
    if (!parent) {
        return 1;
    }
    tVariant value;
    std::uint32_t type = parent->GetSimpleContentType();
    std::uint32_t r = tVariant::StringToVariant(trimmed, type, value);
    if (r != 0) {
        XclReportError("Content could not be converted to target type.", "Orvanta::Korvelan::Scl::CContent::SetValue", r, this);
        return r;
    }
    return CDataLeaf::SetValue(value);
}

CUnknownNode::CUnknownNode(CNode* parent, std::uint16_t nameId, int position)
    : CNode(parent, nullptr, position), m_NameId(nameId)
{
}

const char* CUnknownNode::GetName() const
{
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    return conv ? conv->GetNameFromNameId(m_NameId) : nullptr;
}

bool CUnknownNode::IsSameNode(const CNode* other) const
{
    return other && CNode::IsEqual(other) && other->GetNameId() == m_NameId;
}

tXclResult CUnknownNode::CopyFrom(const CNode* source, bool deep, bool markModified)
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CUnknownNode::CopyFrom";
    if (!source) {
        XclReportError("The source node is NULL.", place, 2, this);
        return 2;
    }
    if (!source->IsKindOf(XCL_CLASS_UNKNOWN)) {
        XclReportError("The source node has not the same type as me.", place, 2, this, source->GetClassId());
        return 2;
    }
    tXclResult r = CNode::CopyFrom(source, deep, markModified);
    if (r == 0) {
        m_NameId = source->GetNameId();
    }
    return r;
}

CProcessingInstruction::CProcessingInstruction(CNode* parent, std::uint16_t nameId, int position)
    : CNode(parent, nullptr, position), m_NameId(nameId)
{
}

CProcessingInstruction::~CProcessingInstruction() { XclFree(m_pData); }

const char* CProcessingInstruction::GetName() const
{
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    return conv ? conv->GetNameFromNameId(m_NameId) : nullptr;
}

void CProcessingInstruction::SetData(const char* text)
{
    XclFree(m_pData);
    m_pData = text ? XclStrDup(text, std::strlen(text), XCL_CONSUMER_DCLLIB_STRING, XCL_POOL_COMMON) : nullptr;
}

bool CProcessingInstruction::IsSameNode(const CNode* other) const
{
    return other && CNode::IsEqual(other) && other->GetNameId() == m_NameId;
}

tXclResult CProcessingInstruction::CopyFrom(const CNode* source, bool deep, bool markModified)
{
    if (!source) {
        return 2;
    }
    if (!source->IsKindOf(XCL_CLASS_PI)) {
        XclReportError("The source node has not the same type as me.",
                       "Orvanta::Korvelan::Scl::CProcessingInstruction::CopyFrom", 2, this, source->GetClassId());
        return 2;
    }
    tXclResult r = CNode::CopyFrom(source, deep, markModified);
    if (r == 0) {
        m_NameId = source->GetNameId();
    }
    return r;
}

}  // namespace Orvanta::Korvelan::Scl

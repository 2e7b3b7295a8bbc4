// CNode: navigation and tree changes.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CParserController.h"
#include "CStringIdConverter.h"
#include "XclLimits.h"

namespace Orvanta::Korvelan::Scl {

CDocument* CNode::GetDocument() const
{
    for (const CNode* n = this; n; n = n->m_pParent) {
        if (n->IsKindOf(XCL_CLASS_DOCUMENT)) {
            return static_cast<CDocument*>(const_cast<CNode*>(n));
        }
    }
    return nullptr;
}

unsigned CNode::GetElementLevel() const
{
    // Special nodes have no children, so every ancestor is an element except
    // the top of the tree when that is a document.
    unsigned level = 0;
    const CNode* top = this;
    for (const CNode* n = this; n; n = n->m_pParent) {
        ++level;
        top = n;
    }
    if (top->IsKindOf(XCL_CLASS_DOCUMENT)) --level;
    if (level != 0 && IsSpecialNode()) --level;
    return level;
}

unsigned CNode::GetElementDepthBelow(unsigned limit) const
{
    // One entry per open level: the node and the next child to visit.
    std::vector<std::pair<const CNode*, int>> open;
    open.emplace_back(this, 0);
    unsigned deepest = 0;
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next >= node->GetChildCount()) {
            open.pop_back();
            continue;
        }
        const CNode* child = node->GetChild(next++);
        if (!child || child->IsSpecialNode()) {
            continue;
        }
        const unsigned level = static_cast<unsigned>(open.size());
        if (level > deepest) {
            deepest = level;
            if (deepest > limit) {
                return limit + 1;
            }
        }
        open.emplace_back(child, 0);
    }
    return deepest;
}

bool CNode::CheckWritableDepth(const char* place) const
{
    // Documents are written by recursive walks whose stack use grows with the
    // nesting; deeper trees are refused before anything is written.
    if (GetElementLevel() + GetElementDepthBelow(kMaxDocumentDepth) > kMaxDocumentDepth) {
        XclReportError("Document nesting is deeper than " + std::to_string(kMaxDocumentDepth) +
                           " element levels; it cannot be written.",
                       place, 1, this);
        return false;
    }
    return true;
}

CNode* CNode::GetRootElement() const
{
    CDocument* doc = GetDocument();
    if (!doc || !doc->m_pChildren) {
        return nullptr;
    }
    for (CNode* c : *doc->m_pChildren) {
        if (c && !c->IsSpecialNode()) {
            return c;
        }
    }
    return nullptr;
}

CNode* CNode::FindAncestorOfKind(std::uint32_t classId) const
{
    for (CNode* n = m_pParent; n; n = n->m_pParent) {
        if (n->IsKindOf(classId)) {
            return n;
        }
    }
    return nullptr;
}


CNode* CNode::GetChildIfKindOf(std::uint32_t classId, int index) const
{
    CNode* c = GetChild(index);
    return c && c->IsKindOf(classId) ? c : nullptr;
}

int CNode::GetIndexInParent() const
{
    if (!m_pParent || !m_pParent->m_pChildren) {
        return -1;
    }
    // From the back: a node just appended is found at once.
    auto& v = *m_pParent->m_pChildren;
    for (std::size_t i = v.size(); i > 0; --i) {
        if (v[i - 1] == this) {
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

int CNode::GetSiblingIndex() const
{
    if (!m_pParent || !m_pParent->m_pChildren) {
        return -1;
    }
    int n = 0;
    const std::uint32_t cls = GetClassId();
    for (const CNode* c : *m_pParent->m_pChildren) {
        if (c == this) {
            return n;
        }
        if (c && c->GetClassId() == cls) {
            ++n;
        }
    }
    return -1;
}

CNode* CNode::GetChildByClassId(std::uint32_t classId, int n) const
{
    if (!m_pChildren) {
        return nullptr;
    }
    for (CNode* c : *m_pChildren) {
        if (c && c->IsKindOf(classId) && n-- == 0) {
            return c;
        }
    }
    return nullptr;
}

CNode* CNode::GetChildByNameId(std::uint16_t nameId, int n) const
{
    if (!m_pChildren) {
        return nullptr;
    }
    for (CNode* c : *m_pChildren) {
        if (c && c->GetNameId() == nameId && n-- == 0) {
            return c;
        }
    }
    return nullptr;
}

int CNode::CountChildrenByNameId(std::uint16_t nameId) const
{
    int n = 0;
    if (m_pChildren) {
        for (const CNode* c : *m_pChildren) {
            if (c && c->GetNameId() == nameId) {
                ++n;
            }
        }
    }
    return n;
}

std::vector<CNode*> CNode::GetChildren() const
{
    return m_pChildren ? std::vector<CNode*>(m_pChildren->begin(), m_pChildren->end()) : std::vector<CNode*>();
}

CNode* CNode::FindChildByKey(std::uint16_t elementNameId, std::int32_t keyId) const
{
    if (!m_pChildren) {
        return nullptr;
    }
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    for (CNode* c : *m_pChildren) {
        if (!c || c->GetNameId() != elementNameId) {
            continue;
        }
        std::int32_t k = c->GetKeyStringId();
        if (k == 0 && keyId != 0 && keyId != 1 && conv) {
            std::string text;
            k = conv->GetSclStringIdFromString(c->GetKey(text));
        }
        if (k == keyId || (k == 0 && keyId == 1) || (k == 1 && keyId == 0)) {
            return c;
        }
    }
    return nullptr;
}

CNode* CNode::FindChildByKeyText(const std::string& key) const
{
    if (!m_pChildren) {
        return nullptr;
    }
    for (CNode* c : *m_pChildren) {
        std::string text;
        if (c && c->GetKey(text) == key) {
            return c;
        }
    }
    return nullptr;
}

CNode* CNode::FindChildByNumId(std::int16_t numId) const
{
    if (!m_pChildren) {
        return nullptr;
    }
    for (CNode* c : *m_pChildren) {
        if (c && c->GetNumId() == numId) {
            return c;
        }
    }
    return nullptr;
}

CNode* CNode::GetNextNode() const
{
    if (CNode* first = GetChild(0)) {
        return first;
    }
    for (const CNode* n = this; n && n->m_pParent; n = n->m_pParent) {
        int i = n->GetIndexInParent();
        if (CNode* next = n->m_pParent->GetChild(i + 1)) {
            return next;
        }
    }
    return nullptr;
}

const char* CNode::GetElementName() const
{
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    return conv ? conv->GetNameFromNameId(GetNameId()) : nullptr;
}

std::string CNode::GetElementNameString() const
{
    const char* n = GetElementName();
    return n ? n : "";
}

tXclResult CNode::InsertChild(CNode* node, int position)
{
    if (!node) {
        XclReportError("The node to add is NULL.", "Orvanta::Korvelan::Scl::CNode::InsertChild", 2, this);
        return 1;
    }
    if (!EnsureChildVector(2, "Orvanta::Korvelan::Scl::CNode::InsertChild")) {
        return 2;
    }
    try {
        if (position < 0 || position >= GetChildCount() || m_pChildren->empty()) {
            m_pChildren->push_back(node);
        } else {
            m_pChildren->insert(m_pChildren->begin() + position, node);
        }
    } catch (const std::bad_alloc&) {
        XclReportError("Can't allocate memory for tSclVector(0)!", "Orvanta::Korvelan::Scl::CNode::InsertChild", 2, this);
        return 2;
    }
    return 0;
}

tXclResult CNode::DeleteChild(int index)
{
    if (index < 0 || index >= GetChildCount()) {
        XclReportError("Index not allowed.", "Orvanta::Korvelan::Scl::CNode::DeleteChild", 1, this, index);
        return 1;
    }
    SetModified();
    CNode* child = (*m_pChildren)[static_cast<std::size_t>(index)];
    const bool wasDeleting = (m_flags & XCL_FLAG_DELETING) != 0;
    m_flags |= XCL_FLAG_DELETING;
    delete child;
    if (!wasDeleting) {
        m_flags = static_cast<std::uint8_t>(m_flags & ~XCL_FLAG_DELETING);
    }
    m_pChildren->erase(m_pChildren->begin() + index);
    return 0;
}

tXclResult CNode::DeleteChildNode(CNode* node)
{
    if (!m_pChildren || !node) {
        return 1;
    }
    auto it = std::find(m_pChildren->begin(), m_pChildren->end(), node);
    if (it == m_pChildren->end()) {
        return 1;
    }
    return DeleteChild(static_cast<int>(it - m_pChildren->begin()));
}

tXclResult CNode::SwapChildren(int a, int b)
{
    if (a < 0 || b < 0 || a >= GetChildCount() || b >= GetChildCount()) {
        XclReportError("One of the two indexes are wrong.", "Orvanta::Korvelan::Scl::CNode::SwapChildren", 1, this);
        return 1;
    }
    SetModified();
    std::swap((*m_pChildren)[static_cast<std::size_t>(a)], (*m_pChildren)[static_cast<std::size_t>(b)]);
    return 0;
}

void CNode::CompactChildren()
{
    if (!m_pChildren) {
        return;
    }
    m_pChildren->erase(std::remove(m_pChildren->begin(), m_pChildren->end(), nullptr), m_pChildren->end());
    for (CNode* c : *m_pChildren) {
        c->CompactChildren();
    }
}

void CNode::SetModified()
{
    m_flags |= XCL_FLAG_MODIFIED;
    if (m_pParent) {
        m_pParent->m_flags |= XCL_FLAG_MODIFIED;
    }
}

tXclResult CNode::ReadFromXmlString(const std::string& text)
{
    CParserController controller(false, XCL_KIND_XML, XCL_ENCODING_UTF8, false);
    tXclResult r = controller.ReadNodeFromXmlString(this, text);
    if (IsKindOf(XCL_CLASS_DOCUMENT)) {
        ClearModified();
    } else {
        SetModified();
    }
    return r;
}

tXclResult CNode::WriteToXmlString(std::string& text, std::uint32_t options)
{
    CParserController controller(true, XCL_KIND_XML, XCL_ENCODING_UTF8, false);
    return controller.WriteNodeToXmlString(this, text, (options & 1u) != 0, 0);
}

}  // namespace Orvanta::Korvelan::Scl

// CNode: construction, destruction, the factory seam, attributes, content,
// copying and structural equality.
#include "CNode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
#include "CNodePool.h"
#include "CStringIdConverter.h"

namespace Orvanta::Korvelan::Scl {

namespace {
CNode::TElementFactory g_elementFactory = nullptr;
CNode::TNodeDeleteHook g_deleteHook = nullptr;
std::uintptr_t g_deleteHookArgument = 0;
long g_liveNodes = 0;
const tVariant g_emptyVariant;
}  // namespace

std::string XclIntToString(std::int32_t value) { return std::to_string(value); }

// Documents of many thousand nodes are read at start-up: the source line
// lives in the padding behind the flags.
static_assert(sizeof(void*) != 8 || sizeof(CNode) == 80, "CNode grew: keep the source line in the padding");

std::string XclLineNote(const std::string& elementName, std::uint32_t line)
{
    return line == 0 ? std::string() : " (" + elementName + " at line " + std::to_string(line) + ")";
}

std::string XclLineNote(const CNode* node)
{
    return node == nullptr || node->GetSourceLine() == 0 ? std::string()
                                                         : XclLineNote(node->GetElementNameString(), node->GetSourceLine());
}

std::vector<CNode*> XclChildrenNamed(const CNode* node, const char* elementName)
{
    std::vector<CNode*> out;
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i) {
        CNode* c = node->GetChild(i);
        if (c != nullptr && c->GetElementNameString() == elementName) out.push_back(c);
    }
    return out;
}

std::string XclAttributeText(const CNode* node, const char* attributeName)
{
    const std::uint16_t id = CNameIdConverter::GetInstance()->GetNameId(attributeName);
    return node != nullptr && id != 0 && node->HasAttribute(id) ? node->GetAttribute(id).ToString() : std::string();
}

void* CNode::operator new(std::size_t size)
{
    void* p = CNodePool::AllocateNode(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void CNode::operator delete(void* p) { CNodePool::ReleaseNode(p); }

const tVariant& CNode::EmptyVariant() { return g_emptyVariant; }

CNode::CNode(CNode* parent, const tNodeCapacity* hints, int position) : m_pParent(parent)
{
    if (hints && hints->children >= 0 && hints->moreChildren >= 0) {
        if (!EnsureChildVector(static_cast<std::size_t>(hints->children) + static_cast<std::size_t>(hints->moreChildren),
                               "Orvanta::Korvelan::Scl::CNode::CNode")) {
            return;
        }
    }
    if (hints && hints->attributes > 0) {
        m_attributes.reserve(static_cast<std::size_t>(hints->attributes));
    }
    if (parent) {
        parent->InsertChild(this, position);
    }
    m_counted = true;
    ++g_liveNodes;
}

bool CNode::EnsureChildVector(std::size_t reserve, const char* place)
{
    if (m_pChildren) {
        return true;
    }
    try {
        m_pChildren = &m_childStore;  // kept in the node: one allocation less per parent
        m_pChildren->reserve(reserve);
    } catch (const std::bad_alloc&) {
        m_pChildren = nullptr;
        XclReportError("Can't allocate memory for tSclVector(0)!", place, 2);
        return false;
    }
    return true;
}

CNode::~CNode()
{
    m_flags |= XCL_FLAG_DELETING;
    if (g_deleteHook) {
        g_deleteHook(g_deleteHookArgument, this);
    }
    if (m_pChildren) {
        for (CNode*& child : *m_pChildren) {
            CNode* c = child;
            child = nullptr;
            delete c;
        }
        m_pChildren = nullptr;
    }
    if (m_pParent && !(m_pParent->m_flags & XCL_FLAG_DELETING) && m_pParent->m_pChildren) {
        m_pParent->RemoveChildEntry(this);
    }
    if (m_counted) {
        --g_liveNodes;
    }
}

void CNode::RemoveChildEntry(CNode* child)
{
    if (!m_pChildren) {
        return;
    }
    auto it = std::find(m_pChildren->begin(), m_pChildren->end(), child);
    if (it != m_pChildren->end()) {
        m_pChildren->erase(it);
    }
}

long CNode::GetLiveNodeCount() { return g_liveNodes; }

void CNode::SetNodeDeleteHook(TNodeDeleteHook hook, std::uintptr_t argument)
{
    g_deleteHook = hook;
    g_deleteHookArgument = argument;
}

CNode::TNodeDeleteHook CNode::GetNodeDeleteHook() { return g_deleteHook; }

void CNode::SetElementFactory(TElementFactory factory) { g_elementFactory = factory; }
CNode::TElementFactory CNode::GetElementFactory() { return g_elementFactory; }

CNode* CNode::CreateElementChildByNameId(std::uint16_t nameId, const tNodeCapacity* hints, int position,
                                         bool markModified)
{
    if (position == -1) {
        position = GetChildCount();
    }
    CNode* node = nullptr;
    bool generated = false;
    if (g_elementFactory) {
        try {
            generated = g_elementFactory(this, nameId, hints, position, &node);
        } catch (const std::bad_alloc&) {
            generated = true;
            node = nullptr;
        }
    }
    if (!generated) {
        try {
            node = new CUnknownNode(this, nameId, position);
        } catch (const std::bad_alloc&) {
            XclReportError("Can't allocate memory for CUnknownNode!",
                           "Orvanta::Korvelan::Scl::CNode::CreateElementChildByNameId", 2);
            return nullptr;
        }
    }
    if (node && markModified) {
        SetModified();
        node->SetModified();
    }
    return node;
}

CNode* CNode::CreateSpecialClassChild(std::uint32_t classId, int position, std::uint16_t nameId, bool markModified)
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CNode::CreateSpecialClassChild";
    CNode* node = nullptr;
    const char* what = nullptr;
    try {
        switch (classId) {
        case XCL_CLASS_REMARK: what = "Can't allocate memory for CRemark!"; node = new CRemark(this, position); break;
        case XCL_CLASS_UNKNOWN: what = "Can't allocate memory for CUnknownNode!"; node = new CUnknownNode(this, nameId, position); break;
        case XCL_CLASS_CONTENT: what = "Can't allocate memory for CContent!"; node = new CContent(this, position); break;
        case XCL_CLASS_CDATA: what = "Can't allocate memory for CCData!"; node = new CCData(this, position); break;
        case XCL_CLASS_PI:
            what = "Can't allocate memory for CProcessingInstruction!";
            node = new CProcessingInstruction(this, nameId, position);
            break;
        default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        XclReportError(what, place, 2);
        return nullptr;
    }
    if (markModified) {
        SetModified();
        node->SetModified();
    }
    return node;
}

// ---- default virtual answers ----
void CNode::ClearModified() { m_flags = static_cast<std::uint8_t>(m_flags & ~XCL_FLAG_MODIFIED); }

tXclResult CNode::CheckTree(std::uint32_t flags) const
{
    if (!(flags & 1u) || !m_pChildren) {
        return 0;
    }
    for (CNode* child : *m_pChildren) {
        if (child) {
            tXclResult r = child->CheckTree(flags);
            if (r != 0) {
                return r;
            }
        }
    }
    return 0;
}

std::string& CNode::GetKey(std::string& key) const
{
    key.clear();
    return key;
}

std::int32_t CNode::GetKeyStringId() const
{
    std::string key;
    GetKey(key);
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    return conv ? conv->GetSclStringIdFromString(key) : 0;
}

bool CNode::HasKey() const { return false; }
std::int16_t CNode::GetNumId() const { return 0; }
tXclResult CNode::SetNumId(std::int16_t) { return 1; }
bool CNode::HasNumId() const { return false; }
int CNode::GetKeyPair(tSclAttribute*) const { return 0; }
void CNode::AppendKeyPair(std::vector<tSclAttribute>&) const {}
bool CNode::IsSpecialNode() const { return false; }
bool CNode::HasSimpleContent() const { return false; }
std::uint32_t CNode::GetSimpleContentType() const { return 0; }
std::uint8_t CNode::GetChildIndex(std::uint32_t) const { return 0; }
std::uint16_t CNode::GetChildNameId(std::int8_t) const { return 0; }
bool CNode::AcceptsAnyContent() const { return false; }
std::uint8_t CNode::GetAttributeIndex(std::uint16_t) const { return 0; }
std::uint16_t CNode::GetAttributeNameId(std::int8_t) const { return 0; }

// ---- attributes ----
tSclAttribute* CNode::FindAttribute(std::uint16_t nameId)
{
    for (tSclAttribute& a : m_attributes) {
        if (a.nameId == nameId) {
            return &a;
        }
    }
    return nullptr;
}

const tSclAttribute* CNode::FindAttribute(std::uint16_t nameId) const
{
    for (const tSclAttribute& a : m_attributes) {
        if (a.nameId == nameId) {
            return &a;
        }
    }
    return nullptr;
}

const tVariant& CNode::GetAttribute(std::uint16_t nameId) const
{
    const tSclAttribute* a = FindAttribute(nameId);
    return a ? a->value : g_emptyVariant;
}

bool CNode::HasAttribute(std::uint16_t nameId) const { return FindAttribute(nameId) != nullptr; }

const tSclAttribute* CNode::GetAttributeAt(int index) const
{
    return index >= 0 && index < GetAttributeCount() ? &m_attributes[static_cast<std::size_t>(index)] : nullptr;
}

const char* CNode::GetXsiTypeText() const
{
    const tSclAttribute* a = FindAttribute(1);
    if (!a || a->value.GetType() != VT_STRING_ID) {
        return nullptr;
    }
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    return conv ? conv->GetBufferFromStringId(*a->value.GetStringId()) : nullptr;
}

tXclResult CNode::SetAttributeValue(std::uint16_t nameId, const tVariant& value, bool markModified, bool)
{
    tSclAttribute* a = FindAttribute(nameId);
    if (a && a->value == value && a->value.GetType() == value.GetType()) {
        return 0;
    }
    if (!a) {
        m_attributes.emplace_back();
        a = &m_attributes.back();
        a->nameId = nameId;
    }
    if (markModified) {
        SetModified();
    }
    return a->value.CopyFrom(value) == 0 ? 0 : 2;
}

tXclResult CNode::SetAttributeValue(std::uint16_t nameId, tVariant& value, bool markModified, bool takeOver)
{
    if (!takeOver) {
        return SetAttributeValue(nameId, static_cast<const tVariant&>(value), markModified, false);
    }
    tSclAttribute* a = FindAttribute(nameId);
    if (a && a->value == value && a->value.GetType() == value.GetType()) {
        return 0;
    }
    if (!a) {
        m_attributes.emplace_back();
        a = &m_attributes.back();
        a->nameId = nameId;
    }
    if (markModified) {
        SetModified();
    }
    a->value.TakeFrom(value);
    return 0;
}

tXclResult CNode::SetAttribute(std::uint16_t nameId, const char* text, bool markModified)
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CNode::SetAttribute";
    if (!text) {
        text = "";
    }
    std::uint32_t type = GetAttributeType(nameId);
    tVariant value;
    std::uint32_t r = type == 0 ? 1 : tVariant::StringToVariant(text, type, value);
    if (r != 0) {
        if (type != 0) {
            XclReportError("Attribute could not be converted to target type.", place, r, this);
        }
        if (!value.SetSclString(text, std::strlen(text))) {
            XclReportError("Can't allocate memory for SCL_STRING!", place, 2, this);
            return 2;
        }
    }
    return SetAttributeValue(nameId, value, markModified, true);
}

tXclResult CNode::DeleteAttribute(std::uint16_t nameId, bool markModified)
{
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        if (it->nameId == nameId) {
            m_attributes.erase(it);
            if (markModified) {
                SetModified();
            }
            return 0;
        }
    }
    return 1;
}

void CNode::RemoveAllAttributes() { m_attributes.clear(); }

// ---- content ----
const tVariant& CNode::GetContent() const
{
    const CNode* c = GetChildByClassId(XCL_CLASS_CONTENT, 0);
    return c ? static_cast<const CContent*>(c)->GetValue() : g_emptyVariant;
}

std::string CNode::GetContentAsString() const
{
    std::string s;
    return GetContent().ToString(s);
}

tXclResult CNode::SetContent(const std::string& text)
{
    CNode* c = GetChildByClassId(XCL_CLASS_CONTENT, 0);
    if (!c) {
        c = CreateSpecialClassChild(XCL_CLASS_CONTENT, -1, 0, true);
        if (!c) {
            return 1;
        }
    }
    return static_cast<CContent*>(c)->SetValue(text);
}

tXclResult CNode::SetContentValue(const tVariant& value)
{
    CNode* c = GetChildByClassId(XCL_CLASS_CONTENT, 0);
    if (!c) {
        c = CreateSpecialClassChild(XCL_CLASS_CONTENT, -1, 0, true);
        if (!c) {
            return 1;
        }
    }
    return static_cast<CContent*>(c)->SetValue(value);
}

// ---- copy and equality ----
tXclResult CNode::CopyFrom(const CNode* source, bool deep, bool markModified)
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CNode::CopyFrom";
    if (!source) {
        XclReportError("The source node is NULL.", place, 2, this);
        return 2;
    }
    if (markModified) {
        SetModified();
    }
    m_flags = static_cast<std::uint8_t>((source->m_flags & ~XCL_FLAG_DELETING) | (m_flags & XCL_FLAG_DELETING));
    for (const tSclAttribute& a : source->m_attributes) {
        tVariant copy(a.value);
        tXclResult r = SetAttributeValue(a.nameId, copy, markModified, true);
        if (r != 0) {
            return r;
        }
    }
    if (!deep || !source->m_pChildren) {
        return 0;
    }
    for (CNode* child : *source->m_pChildren) {
        if (!child) {
            continue;
        }
        std::uint32_t cls = child->GetClassId();
        CNode* created = cls <= XCL_CLASS_LAST_SPECIAL
                             ? CreateSpecialClassChild(cls, -1, child->GetNameId(), markModified)
                             : CreateElementChildByNameId(child->GetNameId(), nullptr, -1, markModified);
        if (!created) {
            XclReportError("Object could not be created.", place, 2, this, child->GetNameId());
            return 2;
        }
        tXclResult r = created->CopyFrom(child, true, markModified);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

bool CNode::IsEqual(const CNode* other) const
{
    if (!other || GetClassId() != other->GetClassId() || GetAttributeCount() != other->GetAttributeCount()) {
        return false;
    }
    for (const tSclAttribute& a : m_attributes) {
        const tSclAttribute* b = other->FindAttribute(a.nameId);
        if (!b || !(a.value == b->value)) {
            return false;
        }
    }
    auto significant = [](const CNode* n) {
        std::vector<const CNode*> v;
        if (n->m_pChildren) {
            for (const CNode* c : *n->m_pChildren) {
                if (c && c->GetClassId() != XCL_CLASS_REMARK && c->GetClassId() != XCL_CLASS_PI) {
                    v.push_back(c);
                }
            }
        }
        return v;
    };
    std::vector<const CNode*> mine = significant(this);
    std::vector<const CNode*> theirs = significant(other);
    if (mine.size() != theirs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const CNode* a = mine[i];
        const CNode* b = theirs[i];
        if (a->GetNameId() != b->GetNameId()) {
            return false;
        }
        const CDataLeaf* la = dynamic_cast<const CDataLeaf*>(a);
        bool equal = la ? la->IsEqual(b) : a->IsEqual(b);
        if (!equal) {
            return false;
        }
    }
    return true;
}

}  // namespace Orvanta::Korvelan::Scl

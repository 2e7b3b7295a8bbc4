// CNode: numeric id paths and text paths of nodes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"

namespace Orvanta::Korvelan::Scl {

namespace {
// Nodes from `node` up to, not including, `ancestor`, top first; false when the
// walk meets no such ancestor.
bool CollectUpTo(const CNode* node, const CNode* ancestor, std::vector<const CNode*>& out)
{
    if (!ancestor) {
        return false;
    }
    for (const CNode* n = node; n; n = n->GetParent()) {
        if (n == ancestor) {
            std::reverse(out.begin(), out.end());
            return true;
        }
        out.push_back(n);
    }
    return false;
}
}  // namespace

std::uint32_t CNode::GetNumIdPath(CNumIdPath& path, const CNode* ancestor) const
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CNode::GetNumIdPath";
    std::vector<const CNode*> nodes;
    if (!CollectUpTo(this, ancestor, nodes) || nodes.size() > CNumIdPath::MAX_ELEMENTS) {
        return 1;
    }
    tNumIdPathElement elements[CNumIdPath::MAX_ELEMENTS];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const CNode* n = nodes[i];
        if ((i == 0 || elements[i - 1].kind == 1) && n->HasNumId()) {
            std::int16_t id = n->GetNumId();
            if (id == 0) {
                return 1;
            }
            elements[i] = tNumIdPathElement::Numeric(id);
            continue;
        }
        tSclAttribute pairs[3];
        int count = n->GetKeyPair(pairs);
        std::string key;
        n->GetKey(key);
        auto unknown = [&]() {
            XclReportError("Cannot build num id path due to string unknown to this Lib ('" + key + "').", place, 1, n);
        };
        if (count == 0 && key.empty()) {
            return 1;
        }
        if (count > 1) {
            std::int32_t ids[3];
            std::uint8_t k = 0;
            for (int p = 0; p < count && p < 3; ++p) {
                std::int32_t id = *pairs[p].value.GetStringId();
                if (id == 0) {
                    continue;
                }
                if (id < 0) {
                    unknown();
                    return 1;
                }
                ids[k++] = id;
            }
            if (k == 0) {
                return 1;
            }
            elements[i] = tNumIdPathElement::StringIds(ids, k);
        } else {
            std::int32_t id = n->GetKeyStringId();
            if (id == 0) {
                return 1;
            }
            if (id < 0) {
                unknown();
                return 1;
            }
            elements[i] = tNumIdPathElement::StringIds(&id, 1);
        }
    }
    // Numeric elements must precede string-id elements.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        if (elements[i].kind == 1 && elements[i - 1].kind == 0) {
            return 1;
        }
    }
    path.SetElements(elements, static_cast<int>(nodes.size()));
    path.SetLeadingBackslash(ancestor->IsKindOf(XCL_CLASS_DOCUMENT));
    return 0;
}

CNode* CNode::FindNodeByNumIdPath(const CNumIdPath& path) const
{
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    const CNode* n = this;
    for (int i = 0; i < path.GetCount() && n; ++i) {
        const tNumIdPathElement& e = path.GetElement(i);
        if (e.kind == 1) {
            if (e.count != 1) {
                return nullptr;
            }
            n = n->FindChildByNumId(static_cast<std::int16_t>(e.ids[0]));
        } else {
            std::string key;
            for (int k = 0; k < e.count && k < 3; ++k) {
                const char* t = conv ? conv->GetBufferFromStringId(e.ids[k]) : nullptr;
                if (t) {
                    key += t;
                }
            }
            n = n->FindChildByKeyText(key);
        }
    }
    return const_cast<CNode*>(n);
}

CNode* CNode::FindNodeByCompressedPath(const tCompressedPath& compressed) const
{
    CNumIdPath path;
    if (!path.SetFromCompressedPath(compressed)) {
        return nullptr;
    }
    return FindNodeByNumIdPath(path);
}

std::string CNode::GetPathStepText() const
{
    std::string step = GetElementNameString();
    if (HasKey()) {
        std::string key;
        step += "[" + GetKey(key) + "]";
    }
    return step;
}

std::string CNode::GetPathText(const CNode* ancestor) const
{
    std::vector<const CNode*> nodes;
    if (!CollectUpTo(this, ancestor, nodes)) {
        return std::string();
    }
    std::string text = ancestor->IsKindOf(XCL_CLASS_DOCUMENT) ? "/" : "";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i) {
            text += '/';
        }
        text += nodes[i]->GetPathStepText();
    }
    return text;
}

CNode* CNode::FindNodeByPathText(const char* text) const
{
    if (!text) {
        return nullptr;
    }
    const CNode* n = this;
    const char* p = text;
    if (*p == '/') {
        n = GetDocument();
        ++p;
    }
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    CStringIdConverter* strings = CStringIdConverter::GetInstance();
    while (n && *p) {
        std::string name;
        while (*p && *p != '/' && *p != '[') {
            name += *p++;
            if (name.size() > 254) {
                return nullptr;
            }
        }
        std::int32_t keyId = 0;
        if (*p == '[') {
            ++p;
            std::string key;
            while (*p && *p != ']') {
                key += *p++;
                if (key.size() > 254) {
                    return nullptr;
                }
            }
            if (*p != ']') {
                return nullptr;
            }
            ++p;
            keyId = strings ? strings->GetSclStringIdFromString(key) : 0;
        }
        std::uint16_t nameId = names ? names->GetNameId(name.c_str()) : 0;
        if (nameId == 0) {
            return nullptr;
        }
        n = n->FindChildByKey(nameId, keyId);
        if (*p == '/') {
            ++p;
        }
    }
    return const_cast<CNode*>(n);
}

}  // namespace Orvanta::Korvelan::Scl

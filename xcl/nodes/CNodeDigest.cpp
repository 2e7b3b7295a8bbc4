// CNode: SHA-1 digests of the structure and of the text content of a subtree.
#include <cstring>

#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "CStringIdConverter.h"
#include "Sha1.h"

namespace Orvanta::Korvelan::Scl {

namespace {
void Feed16(tSha1Context* c, std::uint32_t v)
{
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    Sha1Update(c, b, 2);
}

void Feed32(tSha1Context* c, std::uint32_t v)
{
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    Sha1Update(c, b, 4);
}

void Feed64(tSha1Context* c, std::uint64_t v)
{
    Feed32(c, static_cast<std::uint32_t>(v >> 32));
    Feed32(c, static_cast<std::uint32_t>(v));
}

void FeedValue(tSha1Context* c, const tVariant& v)
{
    switch (v.GetType()) {
    case VT_EMPTY: break;
    case VT_COMPRESSED_PATH:
    case VT_BLOB:
    case VT_BIN_DATA:
    case VT_DA_REF: {
        const tBinDataVarLength* b = v.GetBinary();
        if (b && b->GetLength()) Sha1Update(c, b->GetData(), b->GetLength());
        break;
    }
    case VT_STRING_ID: {
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        const char* t = conv ? conv->GetBufferFromStringId(*v.GetStringId()) : nullptr;
        if (t) Sha1Update(c, t, std::strlen(t));
        break;
    }
    case VT_SCL_STRING: {
        const std::string& s = v.GetSclString();
        Sha1Update(c, s.data(), s.size());
        break;
    }
    case VT_TEXT_REF: {
        tTextRef r = *v.GetTextRef();
        Feed16(c, static_cast<std::uint16_t>(r.sid));
        Feed16(c, r.nr);
        break;
    }
    case VT_INT8:
    case VT_UINT8: {
        std::uint8_t b = static_cast<std::uint8_t>(v.GetRawWord());
        Sha1Update(c, &b, 1);
        break;
    }
    case VT_INT16:
    case VT_UINT16: Feed16(c, v.GetRawWord() & 0xFFFF); break;
    case VT_INT64: Feed64(c, static_cast<std::uint64_t>(*v.GetInt64())); break;
    case VT_UINT64: Feed64(c, *v.GetUint64()); break;
    case VT_UTC_TIME: Feed64(c, *v.GetUtcTime()); break;
    case VT_DOUBLE: {
        std::uint64_t bits;
        double d = *v.GetDouble();
        std::memcpy(&bits, &d, 8);
        Feed64(c, bits);
        break;
    }
    case VT_BOOL: {
        std::uint8_t b = (v.GetRawWord() & 0xFF) ? 0xFF : 0x00;
        Sha1Update(c, &b, 1);
        break;
    }
    case VT_DECIMAL: {
        std::string s;
        v.ToString(s);
        Sha1Update(c, s.data(), s.size());
        break;
    }
    default: Feed32(c, v.GetRawWord()); break;  // 4, 10, 11, 14, 21
    }
}
}  // namespace

void CNode::DigestWalk(std::uint32_t flags, void* structureContext, void* contentContext,
                       const std::set<std::uint16_t>* excludedAttributes,
                       const std::set<std::uint16_t>* excludedElements, bool skipKey) const
{
    tSha1Context* a = static_cast<tSha1Context*>(structureContext);
    tSha1Context* b = static_cast<tSha1Context*>(contentContext);
    if ((flags & 1u) && a) {
        Feed16(a, GetNameId());
        std::vector<tSclAttribute> keys;
        if (skipKey) {
            AppendKeyPair(keys);
        }
        int last = -1;
        for (;;) {
            const tSclAttribute* next = nullptr;
            for (const tSclAttribute& attr : m_attributes) {
                if (static_cast<int>(attr.nameId) > last && (!next || attr.nameId < next->nameId)) {
                    next = &attr;
                }
            }
            if (!next) {
                break;
            }
            last = next->nameId;
            const std::uint16_t id = next->nameId;
            if (IsSignatureId(id) || IsNamespaceDeclaration(id) || (excludedAttributes && excludedAttributes->count(id))) {
                continue;
            }
            bool isKey = false;
            for (const tSclAttribute& k : keys) {
                if (k == *next) {
                    isKey = true;
                    break;
                }
            }
            if (isKey) {
                continue;
            }
            Feed16(a, id);
            FeedValue(a, next->value);
        }
    }
    if (!m_pChildren) {
        return;
    }
    for (const CNode* child : *m_pChildren) {
        if (!child) {
            continue;
        }
        const std::uint32_t cls = child->GetClassId();
        if (cls == XCL_CLASS_REMARK || cls == XCL_CLASS_PI) {
            continue;
        }
        if (excludedElements && excludedElements->count(child->GetNameId()) && !child->IsSpecialNode()) {
            continue;
        }
        if (cls == XCL_CLASS_CONTENT || cls == XCL_CLASS_CDATA) {
            const tVariant& value = static_cast<const CDataLeaf*>(child)->GetValue();
            if ((flags & 4u) && b) {
                FeedValue(b, value);
            } else if ((flags & 1u) && a) {
                FeedValue(a, value);
            }
            continue;
        }
        child->DigestWalk(flags, a, b, excludedAttributes, excludedElements, false);
    }
}

void CNode::GetDigest(std::uint8_t digest[20], const std::set<std::uint16_t>* excludedAttributes, bool skipKey) const
{
    if (!digest) {
        return;
    }
    tSha1Context c;
    Sha1Init(&c);
    DigestWalk(1u, &c, nullptr, excludedAttributes, nullptr, skipKey);
    Sha1Final(&c, digest);
}

tXclResult CNode::GetDigests(std::uint32_t flags, std::uint8_t* structureDigest, std::uint8_t* contentDigest,
                             const std::set<std::uint16_t>* excludedElements) const
{
    if (((flags & 1u) && !structureDigest) || ((flags & 4u) && !contentDigest)) {
        return 1;
    }
    tSha1Context a, b;
    Sha1Init(&a);
    Sha1Init(&b);
    DigestWalk(flags, (flags & 1u) ? &a : nullptr, (flags & 4u) ? &b : nullptr, nullptr, excludedElements, false);
    if (flags & 1u) Sha1Final(&a, structureDigest);
    if (flags & 4u) Sha1Final(&b, contentDigest);
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

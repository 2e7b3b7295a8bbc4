// GetVariableAccessAttributes (ISO 9506-2, 14.9) and TypeSpecification (14.1).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kGetVariableAccessAttributes, true);
constexpr SBerTag kName = ContextTag(0, true);
constexpr SBerTag kDeletable = ContextTag(0);
constexpr SBerTag kTypeSpec = ContextTag(2, true);
constexpr std::size_t kMaxTypeDepth = 16;

BerStatus DecodeTypeSpec(CBerReader& r, STypeSpec& t, std::size_t depth)
{
    if (depth > kMaxTypeDepth) return BerStatus::TooDeep;
    SBerElement el;
    MMS_TRY(r.Read(el));
    if (el.tag.cls != BerClass::Context) return BerStatus::BadTag;
    t = STypeSpec{};
    t.kind = static_cast<int>(el.tag.number);
    switch (el.tag.number) {
    case 1: { // array { packed [0] OPT, numberOfElements [1], elementType [2] }
        CBerReader a;
        MMS_TRY(r.Enter(el, a));
        if (a.NextIs(ContextTag(0))) MMS_TRY(a.Skip());
        MMS_TRY(ReadI32(a, ContextTag(1), t.size));
        CBerReader et;
        MMS_TRY(a.Enter(ContextTag(2, true), et));
        t.children.emplace_back();
        return DecodeTypeSpec(et, t.children.back(), depth + 1);
    }
    case 2: { // structure { packed [0] OPT, components [1] SEQUENCE OF SEQUENCE }
        CBerReader s;
        MMS_TRY(r.Enter(el, s));
        if (s.NextIs(ContextTag(0))) MMS_TRY(s.Skip());
        CBerReader comps;
        MMS_TRY(s.Enter(ContextTag(1, true), comps));
        while (!comps.AtEnd()) {
            if (t.children.size() >= kMaxListItems) return BerStatus::TooMany;
            CBerReader c;
            MMS_TRY(comps.Enter(Universal::kSequence, c));
            std::string name;
            if (c.NextIs(ContextTag(0))) MMS_TRY(ReadIdentifier(c, ContextTag(0), name));
            CBerReader ct;
            MMS_TRY(c.Enter(ContextTag(1, true), ct));
            t.names.push_back(name);
            t.children.emplace_back();
            MMS_TRY(DecodeTypeSpec(ct, t.children.back(), depth + 1));
        }
        return BerStatus::Ok;
    }
    case 3: case 17: return DecodeNull(el.content);
    case 4: case 5: case 6: case 9: case 10: case 16: {
        std::int64_t v = 0;
        MMS_TRY(DecodeInteger(el.content, v));
        t.size = static_cast<std::int32_t>(v);
        return BerStatus::Ok;
    }
    case 7: {
        CBerReader f;
        MMS_TRY(r.Enter(el, f));
        std::uint64_t fw = 0, ew = 0;
        MMS_TRY(f.ReadUnsigned(Universal::kInteger, fw));
        MMS_TRY(f.ReadUnsigned(Universal::kInteger, ew));
        t.formatWidth = static_cast<std::uint8_t>(fw);
        t.exponentWidth = static_cast<std::uint8_t>(ew);
        return BerStatus::Ok;
    }
    case 12: return DecodeBoolean(el.content, t.binaryTimeWithDate);
    default: return BerStatus::BadTag;
    }
}

} // namespace

void EncodeTypeSpec(CBerWriter& w, const STypeSpec& t)
{
    SBerTag tag = ContextTag(static_cast<std::uint32_t>(t.kind), t.kind == 1 || t.kind == 2 || t.kind == 7);
    switch (t.kind) {
    case 1: {
        std::size_t m = w.Begin(tag);
        w.WriteInteger(ContextTag(1), t.size);
        std::size_t et = w.Begin(ContextTag(2, true));
        if (!t.children.empty()) EncodeTypeSpec(w, t.children[0]);
        w.End(et);
        w.End(m);
        return;
    }
    case 2: {
        std::size_t m = w.Begin(tag);
        std::size_t comps = w.Begin(ContextTag(1, true));
        for (std::size_t i = 0; i < t.children.size(); ++i) {
            std::size_t c = w.Begin(Universal::kSequence);
            if (i < t.names.size() && !t.names[i].empty()) w.WriteString(ContextTag(0), t.names[i]);
            std::size_t ct = w.Begin(ContextTag(1, true));
            EncodeTypeSpec(w, t.children[i]);
            w.End(ct);
            w.End(c);
        }
        w.End(comps);
        w.End(m);
        return;
    }
    case 3: case 17: w.WriteNull(tag); return;
    case 7: {
        std::size_t m = w.Begin(tag);
        w.WriteUnsigned(Universal::kInteger, t.formatWidth);
        w.WriteUnsigned(Universal::kInteger, t.exponentWidth);
        w.End(m);
        return;
    }
    case 12: w.WriteBoolean(tag, t.binaryTimeWithDate); return;
    default: w.WriteInteger(tag, t.size); return;
    }
}

BerStatus EncodeGetVarAttrRequest(CBerWriter& w, const SObjectName& name)
{
    std::size_t m = w.Begin(kService);
    EncodeTaggedObjectName(w, kName, name);
    return w.End(m);
}

BerStatus DecodeGetVarAttrRequest(const SMmsPdu& pdu, SObjectName& name)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    return DecodeTaggedObjectName(b, kName, name);
}

BerStatus EncodeGetVarAttrResponse(CBerWriter& w, bool deletable, ByteSpan typeSpec)
{
    std::size_t m = w.Begin(kService);
    w.WriteBoolean(kDeletable, deletable);
    std::size_t t = w.Begin(kTypeSpec);
    w.WriteRaw(typeSpec);
    w.End(t);
    return w.End(m);
}

BerStatus DecodeGetVarAttrResponse(const SMmsPdu& pdu, SGetVarAttrResponse& r)
{
    r = SGetVarAttrResponse{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(b.ReadBoolean(kDeletable, r.deletable));
    if (b.NextIs(ContextTag(1, true))) MMS_TRY(b.Skip()); // address
    CBerReader t;
    MMS_TRY(b.Enter(kTypeSpec, t));
    return DecodeTypeSpec(t, r.type, 0);
}

} // namespace MmsKit::Mms

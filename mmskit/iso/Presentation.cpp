#include "Presentation.h"

#include <algorithm>

namespace MmsKit::Iso {

namespace {

#define BER_TRY(expr)                                   \
    do {                                                \
        BerStatus st_ = (expr);                         \
        if (st_ != BerStatus::Ok) return st_;           \
    } while (0)

bool SameOid(ByteSpan a, std::span<const std::uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// User-data ::= CHOICE { simply-encoded-data [APPLICATION 0],
//   fully-encoded-data [APPLICATION 1] IMPLICIT SEQUENCE OF PDV-list }.
// Only the first PDV is taken: MMS sends one per PPDU.
BerStatus DecodeUserData(const SBerElement& el, const CBerReader& parent, PresPdu& out)
{
    if (el.tag != PresTag::kFullyEncoded) return BerStatus::BadTag;
    CBerReader list;
    BER_TRY(parent.Enter(el, list));
    CBerReader pdv;
    BER_TRY(list.Enter(Universal::kSequence, pdv));
    if (pdv.NextIs(Universal::kObjectIdentifier)) BER_TRY(pdv.Skip());
    BER_TRY(pdv.ReadInteger(Universal::kInteger, out.userContext));
    SBerElement value;
    BER_TRY(pdv.Read(value));
    if (value.tag == PresTag::kSingleAsn1Type) {
        CBerReader inner;
        BER_TRY(pdv.Enter(value, inner));
        SBerElement pdu;
        BER_TRY(inner.Read(pdu));
        // single-ASN1-type holds exactly one value.
        if (!inner.AtEnd()) return BerStatus::BadValue;
        out.userData = inner.Input().subspan(pdu.offset, pdu.size);
    } else if (value.tag == PresTag::kOctetAligned) {
        out.userData = value.content;
    } else {
        return BerStatus::BadTag;
    }
    return BerStatus::Ok;
}

BerStatus ReadSelector(const SBerElement& el, std::vector<std::uint8_t>& sel)
{
    if (el.content.size() > kMaxPselLength) return BerStatus::BadValue;
    sel.assign(el.content.begin(), el.content.end());
    return BerStatus::Ok;
}

BerStatus DecodeContextList(CBerReader& list, PresPdu& out)
{
    while (!list.AtEnd()) {
        if (out.contexts.size() >= kMaxPresContexts) return BerStatus::TooMany;
        CBerReader item;
        BER_TRY(list.Enter(Universal::kSequence, item));
        PresContext ctx;
        BER_TRY(item.ReadInteger(Universal::kInteger, ctx.id));
        SBerElement oid;
        BER_TRY(item.Read(Universal::kObjectIdentifier, oid));
        if (oid.content.size() > 32) return BerStatus::BadValue;
        ctx.abstractSyntax.assign(oid.content.begin(), oid.content.end());
        CBerReader ts;
        BER_TRY(item.Enter(Universal::kSequence, ts));
        while (!ts.AtEnd()) {
            SBerElement t;
            BER_TRY(ts.Read(Universal::kObjectIdentifier, t));
            if (SameOid(t.content, kOidBer)) ctx.berOffered = true;
        }
        out.contexts.push_back(std::move(ctx));
    }
    return BerStatus::Ok;
}

BerStatus DecodeResultList(CBerReader& list, PresPdu& out)
{
    while (!list.AtEnd()) {
        if (out.results.size() >= kMaxPresContexts) return BerStatus::TooMany;
        CBerReader item;
        BER_TRY(list.Enter(Universal::kSequence, item));
        std::int64_t result = 0;
        BER_TRY(item.ReadInteger(PresTag::kResult, result));
        out.results.push_back(static_cast<int>(result));
    }
    return BerStatus::Ok;
}

// Fields of the normal-mode parameters of CP, CPA and CPR, in any order.
BerStatus DecodeNormalMode(CBerReader& r, PresPdu& out, bool userDataRequired)
{
    bool haveUserData = false;
    while (!r.AtEnd()) {
        SBerElement el;
        BER_TRY(r.Read(el));
        if (el.tag == PresTag::kCallingSelector) {
            BER_TRY(ReadSelector(el, out.callingSel));
        } else if (el.tag == PresTag::kCalledSelector || el.tag == PresTag::kRespondingSelector) {
            BER_TRY(ReadSelector(el, out.calledSel));
        } else if (el.tag == PresTag::kContextDefinitionList) {
            CBerReader list;
            BER_TRY(r.Enter(el, list));
            BER_TRY(DecodeContextList(list, out));
        } else if (el.tag == PresTag::kContextResultList) {
            CBerReader list;
            BER_TRY(r.Enter(el, list));
            BER_TRY(DecodeResultList(list, out));
        } else if (el.tag == PresTag::kProviderReason) {
            BER_TRY(DecodeInteger(el.content, out.reason));
        } else if (el.tag.cls == BerClass::Application) {
            BER_TRY(DecodeUserData(el, r, out));
            haveUserData = true;
        }
        // protocol-version, default context, requirements: nothing to keep.
    }
    if (userDataRequired && !haveUserData) return BerStatus::BadValue;
    return BerStatus::Ok;
}

void WriteSelector(CBerWriter& w, SBerTag tag, ByteSpan sel)
{
    if (!sel.empty()) w.WriteOctets(tag, sel);
}

void WriteFullyEncoded(CBerWriter& w, std::int64_t context, ByteSpan inner)
{
    std::size_t ud = w.Begin(PresTag::kFullyEncoded);
    std::size_t pdv = w.Begin(Universal::kSequence);
    w.WriteInteger(Universal::kInteger, context);
    std::size_t single = w.Begin(PresTag::kSingleAsn1Type);
    w.WriteRaw(inner);
    w.End(single);
    w.End(pdv);
    w.End(ud);
}

// Protocol version 1: BIT STRING with bit 0 set.
const std::uint8_t kVersion1[] = {0x80};

} // namespace

BerStatus DecodePresConnect(ByteSpan data, PresPdu& out)
{
    out = PresPdu{};
    out.kind = PresKind::Connect;
    CBerReader top(data);
    CBerReader cp;
    BER_TRY(top.Enter(Universal::kSet, cp));
    bool normal = false, haveParams = false;
    while (!cp.AtEnd()) {
        SBerElement el;
        BER_TRY(cp.Read(el));
        if (el.tag == PresTag::kModeSelector) {
            CBerReader mode;
            BER_TRY(cp.Enter(el, mode));
            std::int64_t value = 0;
            BER_TRY(mode.ReadInteger(PresTag::kModeValue, value));
            normal = value == 1;
        } else if (el.tag == PresTag::kNormalMode) {
            CBerReader params;
            BER_TRY(cp.Enter(el, params));
            BER_TRY(DecodeNormalMode(params, out, true));
            haveParams = true;
        }
    }
    if (!normal || !haveParams) return BerStatus::BadValue;
    return BerStatus::Ok;
}

BerStatus DecodePresAccept(ByteSpan data, PresPdu& out)
{
    out = PresPdu{};
    CBerReader top(data);
    SBerElement el;
    BER_TRY(top.Read(el));
    if (el.tag == Universal::kSet) {
        out.kind = PresKind::Accept;
        CBerReader cpa;
        BER_TRY(top.Enter(el, cpa));
        bool haveParams = false;
        while (!cpa.AtEnd()) {
            SBerElement f;
            BER_TRY(cpa.Read(f));
            if (f.tag == PresTag::kNormalMode) {
                CBerReader params;
                BER_TRY(cpa.Enter(f, params));
                BER_TRY(DecodeNormalMode(params, out, true));
                haveParams = true;
            }
        }
        return haveParams ? BerStatus::Ok : BerStatus::BadValue;
    }
    if (el.tag == Universal::kSequence) {
        out.kind = PresKind::Refuse;
        CBerReader cpr;
        BER_TRY(top.Enter(el, cpr));
        return DecodeNormalMode(cpr, out, false);
    }
    return BerStatus::BadTag;
}

BerStatus DecodePresData(ByteSpan data, PresPdu& out)
{
    out = PresPdu{};
    out.kind = PresKind::Data;
    CBerReader top(data);
    SBerElement el;
    BER_TRY(top.Read(el));
    BER_TRY(DecodeUserData(el, top, out));
    return top.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
}

BerStatus DecodePresAbort(ByteSpan data, PresPdu& out)
{
    out = PresPdu{};
    CBerReader top(data);
    SBerElement el;
    BER_TRY(top.Read(el));
    CBerReader body;
    BER_TRY(top.Enter(el, body));
    if (el.tag == PresTag::kAruNormalMode) {
        out.kind = PresKind::UserAbort;
        while (!body.AtEnd()) {
            SBerElement f;
            BER_TRY(body.Read(f));
            if (f.tag.cls == BerClass::Application) BER_TRY(DecodeUserData(f, body, out));
        }
        return BerStatus::Ok;
    }
    if (el.tag == Universal::kSequence) {
        out.kind = PresKind::ProviderAbort;
        while (!body.AtEnd()) {
            SBerElement f;
            BER_TRY(body.Read(f));
            if (f.tag == PresTag::kArpReason) BER_TRY(DecodeInteger(f.content, out.reason));
        }
        return BerStatus::Ok;
    }
    return BerStatus::BadTag;
}

BerStatus EncodePresConnect(CBerWriter& w, const PresPdu& cp, std::int64_t userContext, ByteSpan inner)
{
    std::size_t set = w.Begin(Universal::kSet);
    std::size_t mode = w.Begin(PresTag::kModeSelector);
    w.WriteInteger(PresTag::kModeValue, 1);
    w.End(mode);
    std::size_t params = w.Begin(PresTag::kNormalMode);
    w.WriteBitString(PresTag::kProtocolVersion, kVersion1, 1);
    WriteSelector(w, PresTag::kCallingSelector, cp.callingSel);
    WriteSelector(w, PresTag::kCalledSelector, cp.calledSel);
    std::size_t list = w.Begin(PresTag::kContextDefinitionList);
    for (const PresContext& c : cp.contexts) {
        std::size_t item = w.Begin(Universal::kSequence);
        w.WriteInteger(Universal::kInteger, c.id);
        w.WriteOctets(Universal::kObjectIdentifier, c.abstractSyntax);
        std::size_t ts = w.Begin(Universal::kSequence);
        w.WriteOctets(Universal::kObjectIdentifier, kOidBer);
        w.End(ts);
        w.End(item);
    }
    w.End(list);
    WriteFullyEncoded(w, userContext, inner);
    w.End(params);
    w.End(set);
    return w.Status();
}

BerStatus EncodePresAccept(CBerWriter& w, ByteSpan respondingSel, const std::vector<int>& results,
                           std::int64_t userContext, ByteSpan inner)
{
    std::size_t set = w.Begin(Universal::kSet);
    std::size_t mode = w.Begin(PresTag::kModeSelector);
    w.WriteInteger(PresTag::kModeValue, 1);
    w.End(mode);
    std::size_t params = w.Begin(PresTag::kNormalMode);
    w.WriteBitString(PresTag::kProtocolVersion, kVersion1, 1);
    WriteSelector(w, PresTag::kRespondingSelector, respondingSel);
    std::size_t list = w.Begin(PresTag::kContextResultList);
    for (int r : results) {
        std::size_t item = w.Begin(Universal::kSequence);
        w.WriteInteger(PresTag::kResult, r);
        if (r == kPresAcceptance) {
            w.WriteOctets(ContextTag(1), kOidBer);
        } else {
            w.WriteInteger(PresTag::kResultProviderReason, kPresReasonAbstractSyntaxNotSupported);
        }
        w.End(item);
    }
    w.End(list);
    WriteFullyEncoded(w, userContext, inner);
    w.End(params);
    w.End(set);
    return w.Status();
}

BerStatus EncodePresRefuse(CBerWriter& w, int reason)
{
    std::size_t seq = w.Begin(Universal::kSequence);
    w.WriteBitString(PresTag::kProtocolVersion, kVersion1, 1);
    w.WriteInteger(PresTag::kProviderReason, reason);
    w.End(seq);
    return w.Status();
}

BerStatus EncodePresData(CBerWriter& w, std::int64_t context, ByteSpan inner)
{
    WriteFullyEncoded(w, context, inner);
    return w.Status();
}

BerStatus EncodePresUserAbort(CBerWriter& w, std::int64_t context, ByteSpan inner)
{
    std::size_t aru = w.Begin(PresTag::kAruNormalMode);
    WriteFullyEncoded(w, context, inner);
    w.End(aru);
    return w.Status();
}

BerStatus EncodePresProviderAbort(CBerWriter& w, int reason)
{
    std::size_t seq = w.Begin(Universal::kSequence);
    w.WriteInteger(PresTag::kArpReason, reason);
    w.End(seq);
    return w.Status();
}

} // namespace MmsKit::Iso

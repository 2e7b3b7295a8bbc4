#include "Acse.h"

#include <algorithm>

namespace MmsKit::Iso {

namespace {

#define BER_TRY(expr)                                   \
    do {                                                \
        BerStatus st_ = (expr);                         \
        if (st_ != BerStatus::Ok) return st_;           \
    } while (0)

// AP-title ::= CHOICE { ap-title-form2 OBJECT IDENTIFIER, ... }; the form-1
// directory name is accepted and ignored.
BerStatus ReadApTitle(const CBerReader& r, const SBerElement& el, AeTitle& t)
{
    CBerReader inner;
    BER_TRY(r.Enter(el, inner));
    SBerElement v;
    BER_TRY(inner.Read(v));
    if (v.tag == Universal::kObjectIdentifier) {
        if (v.content.size() > kMaxApTitleLength) return BerStatus::BadValue;
        t.apTitle.assign(v.content.begin(), v.content.end());
    }
    return BerStatus::Ok;
}

BerStatus ReadAeQualifier(const CBerReader& r, const SBerElement& el, AeTitle& t)
{
    CBerReader inner;
    BER_TRY(r.Enter(el, inner));
    std::int64_t q = 0;
    BER_TRY(inner.ReadInteger(Universal::kInteger, q));
    t.aeQualifier = q;
    return BerStatus::Ok;
}

// Association-information ::= SEQUENCE OF EXTERNAL; the first EXTERNAL with
// a single-ASN1-type encoding carries the MMS PDU.
BerStatus ReadUserInformation(const CBerReader& r, const SBerElement& el, AcsePdu& out)
{
    CBerReader list;
    BER_TRY(r.Enter(el, list));
    CBerReader ext;
    BER_TRY(list.Enter(Universal::kExternal, ext));
    if (ext.NextIs(Universal::kObjectIdentifier)) BER_TRY(ext.Skip());
    if (ext.NextIs(Universal::kInteger)) BER_TRY(ext.ReadInteger(Universal::kInteger, out.userContext));
    SBerElement enc;
    BER_TRY(ext.Read(AcseTag::kSingleAsn1Type, enc));
    CBerReader single;
    BER_TRY(ext.Enter(enc, single));
    SBerElement pdu;
    BER_TRY(single.Read(pdu));
    out.userData = single.Input().subspan(pdu.offset, pdu.size);
    return BerStatus::Ok;
}

BerStatus ReadExplicitInteger(const CBerReader& r, const SBerElement& el, std::int64_t& v)
{
    CBerReader inner;
    BER_TRY(r.Enter(el, inner));
    return inner.ReadInteger(Universal::kInteger, v);
}

BerStatus ReadDiagnostic(const CBerReader& r, const SBerElement& el, std::int64_t& v)
{
    CBerReader inner;
    BER_TRY(r.Enter(el, inner));
    SBerElement choice;
    BER_TRY(inner.Read(choice));
    return ReadExplicitInteger(inner, choice, v);
}

void WriteExplicitInteger(CBerWriter& w, SBerTag tag, std::int64_t v)
{
    std::size_t m = w.Begin(tag);
    w.WriteInteger(Universal::kInteger, v);
    w.End(m);
}

void WriteTitle(CBerWriter& w, SBerTag apTag, SBerTag aeTag, const AeTitle& t)
{
    if (!t.apTitle.empty()) {
        std::size_t m = w.Begin(apTag);
        w.WriteOctets(Universal::kObjectIdentifier, t.apTitle);
        w.End(m);
    }
    if (t.aeQualifier) WriteExplicitInteger(w, aeTag, *t.aeQualifier);
}

void WriteContextName(CBerWriter& w)
{
    std::size_t m = w.Begin(AcseTag::kContextName);
    w.WriteOctets(Universal::kObjectIdentifier, kOidMmsContext);
    w.End(m);
}

void WriteUserInformation(CBerWriter& w, std::int64_t context, ByteSpan pdu)
{
    static const std::uint8_t ber[] = {0x51, 0x01};
    std::size_t ui = w.Begin(AcseTag::kUserInformation);
    std::size_t ext = w.Begin(Universal::kExternal);
    w.WriteOctets(Universal::kObjectIdentifier, ber);
    w.WriteInteger(Universal::kInteger, context);
    std::size_t single = w.Begin(AcseTag::kSingleAsn1Type);
    w.WriteRaw(pdu);
    w.End(single);
    w.End(ext);
    w.End(ui);
}

// Protocol version: BIT STRING { version1 (0) }.
const std::uint8_t kVersion1[] = {0x80};

} // namespace

BerStatus DecodeAcse(ByteSpan data, AcsePdu& out)
{
    out = AcsePdu{};
    CBerReader top(data);
    SBerElement pdu;
    BER_TRY(top.Read(pdu));
    if (pdu.tag == AcseTag::kAarq) out.kind = AcseKind::Aarq;
    else if (pdu.tag == AcseTag::kAare) out.kind = AcseKind::Aare;
    else if (pdu.tag == AcseTag::kRlrq) out.kind = AcseKind::Rlrq;
    else if (pdu.tag == AcseTag::kRlre) out.kind = AcseKind::Rlre;
    else if (pdu.tag == AcseTag::kAbrt) out.kind = AcseKind::Abrt;
    else return BerStatus::BadTag;
    CBerReader r;
    BER_TRY(top.Enter(pdu, r));
    bool aarq = out.kind == AcseKind::Aarq;
    bool aare = out.kind == AcseKind::Aare;
    bool haveResult = false;
    while (!r.AtEnd()) {
        SBerElement el;
        BER_TRY(r.Read(el));
        if ((aarq || aare) && el.tag == AcseTag::kContextName) {
            CBerReader inner;
            BER_TRY(r.Enter(el, inner));
            SBerElement oid;
            BER_TRY(inner.Read(Universal::kObjectIdentifier, oid));
            out.mmsContext = std::equal(oid.content.begin(), oid.content.end(), std::begin(kOidMmsContext),
                                        std::end(kOidMmsContext));
        } else if (aarq && el.tag == AcseTag::kCalledApTitle) {
            BER_TRY(ReadApTitle(r, el, out.called));
        } else if (aarq && el.tag == AcseTag::kCalledAeQualifier) {
            BER_TRY(ReadAeQualifier(r, el, out.called));
        } else if (aarq && el.tag == AcseTag::kCallingApTitle) {
            BER_TRY(ReadApTitle(r, el, out.calling));
        } else if (aarq && el.tag == AcseTag::kCallingAeQualifier) {
            BER_TRY(ReadAeQualifier(r, el, out.calling));
        } else if (aare && el.tag == AcseTag::kResult) {
            BER_TRY(ReadExplicitInteger(r, el, out.result));
            haveResult = true;
        } else if (aare && el.tag == AcseTag::kResultDiagnostic) {
            BER_TRY(ReadDiagnostic(r, el, out.diagnostic));
        } else if (aare && el.tag == AcseTag::kRespondingApTitle) {
            BER_TRY(ReadApTitle(r, el, out.called));
        } else if (aare && el.tag == AcseTag::kRespondingAeQualifier) {
            BER_TRY(ReadAeQualifier(r, el, out.called));
        } else if (!aarq && !aare && el.tag == AcseTag::kReason) {
            BER_TRY(DecodeInteger(el.content, out.reason));
        } else if (el.tag == AcseTag::kUserInformation) {
            BER_TRY(ReadUserInformation(r, el, out));
        }
        // Invocation ids, requirements, authentication and implementation
        // information are not used by this kit.
    }
    if (aare && !haveResult) return BerStatus::BadValue;
    return BerStatus::Ok;
}

BerStatus EncodeAarq(CBerWriter& w, const AeTitle& called, const AeTitle& calling, std::int64_t mmsContext,
                     ByteSpan mmsPdu)
{
    std::size_t m = w.Begin(AcseTag::kAarq);
    w.WriteBitString(AcseTag::kProtocolVersion, kVersion1, 1);
    WriteContextName(w);
    WriteTitle(w, AcseTag::kCalledApTitle, AcseTag::kCalledAeQualifier, called);
    WriteTitle(w, AcseTag::kCallingApTitle, AcseTag::kCallingAeQualifier, calling);
    WriteUserInformation(w, mmsContext, mmsPdu);
    w.End(m);
    return w.Status();
}

BerStatus EncodeAare(CBerWriter& w, int result, int diagnostic, const AeTitle& responding,
                     std::int64_t mmsContext, ByteSpan mmsPdu)
{
    std::size_t m = w.Begin(AcseTag::kAare);
    w.WriteBitString(AcseTag::kProtocolVersion, kVersion1, 1);
    WriteContextName(w);
    WriteExplicitInteger(w, AcseTag::kResult, result);
    std::size_t diag = w.Begin(AcseTag::kResultDiagnostic);
    WriteExplicitInteger(w, AcseTag::kDiagnosticUser, diagnostic);
    w.End(diag);
    WriteTitle(w, AcseTag::kRespondingApTitle, AcseTag::kRespondingAeQualifier, responding);
    if (!mmsPdu.empty()) WriteUserInformation(w, mmsContext, mmsPdu);
    w.End(m);
    return w.Status();
}

BerStatus EncodeRlrq(CBerWriter& w, int reason)
{
    std::size_t m = w.Begin(AcseTag::kRlrq);
    w.WriteInteger(AcseTag::kReason, reason);
    w.End(m);
    return w.Status();
}

BerStatus EncodeRlre(CBerWriter& w, int reason)
{
    std::size_t m = w.Begin(AcseTag::kRlre);
    w.WriteInteger(AcseTag::kReason, reason);
    w.End(m);
    return w.Status();
}

BerStatus EncodeAbrt(CBerWriter& w, int source)
{
    std::size_t m = w.Begin(AcseTag::kAbrt);
    w.WriteInteger(AcseTag::kAbortSource, source);
    w.End(m);
    return w.Status();
}

} // namespace MmsKit::Iso

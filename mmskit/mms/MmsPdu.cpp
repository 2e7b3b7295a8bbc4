#include "MmsPdu.h"

namespace MmsKit::Mms {

namespace {

constexpr SBerTag kErrorClass = ContextTag(0, true);
constexpr SBerTag kAdditionalDescription = ContextTag(2);
constexpr SBerTag kErrInvokeId = ContextTag(0);
constexpr SBerTag kErrModifierPosition = ContextTag(1);
constexpr SBerTag kErrServiceError = ContextTag(2, true);
constexpr SBerTag kRejectInvokeId = ContextTag(0);
constexpr SBerTag kCancelErrInvokeId = ContextTag(0);
constexpr SBerTag kCancelErrServiceError = ContextTag(1, true);

constexpr std::size_t kMaxDescription = 255;

BerStatus ReadServiceErrorBody(CBerReader& body, SServiceError& e)
{
    CBerReader cls;
    MMS_TRY(body.Enter(kErrorClass, cls));
    SBerElement choice;
    MMS_TRY(cls.Read(choice));
    if (choice.tag.cls != BerClass::Context || choice.tag.constructed || choice.tag.number > 12)
        return BerStatus::BadTag;
    std::int64_t code = 0;
    MMS_TRY(DecodeInteger(choice.content, code));
    if (code < 0 || code > 0xFFFF) return BerStatus::BadValue;
    e.errorClass = static_cast<int>(choice.tag.number);
    e.code = static_cast<int>(code);
    while (!body.AtEnd()) {
        SBerElement el;
        MMS_TRY(body.Read(el));
        if (el.tag == kAdditionalDescription) {
            std::string_view v;
            MMS_TRY(DecodeVisibleString(el.content, v));
            e.description.assign(v.substr(0, kMaxDescription));
        }
        // additionalCode and serviceSpecificInformation are not used.
    }
    return BerStatus::Ok;
}

} // namespace

void EncodeServiceError(CBerWriter& w, const SServiceError& e)
{
    std::size_t cls = w.Begin(kErrorClass);
    w.WriteInteger(ContextTag(static_cast<std::uint32_t>(e.errorClass)), e.code);
    w.End(cls);
    if (!e.description.empty()) w.WriteString(kAdditionalDescription, e.description);
}

BerStatus DecodeServiceError(CBerReader& r, SServiceError& e)
{
    return ReadServiceErrorBody(r, e);
}

BerStatus DecodePdu(ByteSpan data, SMmsPdu& out)
{
    out = SMmsPdu{};
    CBerReader top(data);
    SBerElement pdu;
    MMS_TRY(top.Read(pdu));
    if (!top.AtEnd()) return BerStatus::BadValue;
    if (pdu.tag.cls != BerClass::Context || pdu.tag.number > 13) return BerStatus::BadTag;
    out.kind = static_cast<PduKind>(pdu.tag.number);
    // The primitive forms: cancel request/response carry an invoke id,
    // conclude request/response are NULL.
    switch (out.kind) {
    case PduKind::CancelRequest:
    case PduKind::CancelResponse: {
        if (pdu.tag.constructed) return BerStatus::BadTag;
        std::uint64_t id = 0;
        MMS_TRY(DecodeUnsigned(pdu.content, id));
        if (id > 0xFFFFFFFFu) return BerStatus::BadValue;
        out.invokeId = static_cast<std::uint32_t>(id);
        out.hasInvokeId = true;
        return BerStatus::Ok;
    }
    case PduKind::ConcludeRequest:
    case PduKind::ConcludeResponse:
        if (pdu.tag.constructed) return BerStatus::BadTag;
        return DecodeNull(pdu.content);
    default:
        break;
    }
    if (!pdu.tag.constructed) return BerStatus::BadTag;
    CBerReader body;
    MMS_TRY(top.Enter(pdu, body));
    switch (out.kind) {
    case PduKind::ConfirmedRequest:
    case PduKind::ConfirmedResponse: {
        MMS_TRY(ReadU32(body, Universal::kInteger, out.invokeId));
        out.hasInvokeId = true;
        // listOfModifier (SEQUENCE) may precede the request's service.
        if (out.kind == PduKind::ConfirmedRequest && body.NextIs(Universal::kSequence)) MMS_TRY(body.Skip());
        out.serviceReader = body;
        MMS_TRY(body.Read(out.serviceElement));
        if (out.serviceElement.tag.cls != BerClass::Context) return BerStatus::BadTag;
        out.service = out.serviceElement.tag.number;
        return body.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
    }
    case PduKind::Unconfirmed:
        out.serviceReader = body;
        MMS_TRY(body.Read(out.serviceElement));
        if (out.serviceElement.tag.cls != BerClass::Context) return BerStatus::BadTag;
        out.service = out.serviceElement.tag.number;
        return BerStatus::Ok;
    case PduKind::ConfirmedError: {
        MMS_TRY(ReadU32(body, kErrInvokeId, out.invokeId));
        out.hasInvokeId = true;
        if (body.NextIs(kErrModifierPosition)) MMS_TRY(body.Skip());
        CBerReader se;
        MMS_TRY(body.Enter(kErrServiceError, se));
        return ReadServiceErrorBody(se, out.error);
    }
    case PduKind::Reject: {
        if (body.NextIs(kRejectInvokeId)) {
            MMS_TRY(ReadU32(body, kRejectInvokeId, out.invokeId));
            out.hasInvokeId = true;
        }
        SBerElement reason;
        MMS_TRY(body.Read(reason));
        if (reason.tag.cls != BerClass::Context || reason.tag.constructed) return BerStatus::BadTag;
        std::int64_t code = 0;
        MMS_TRY(DecodeInteger(reason.content, code));
        out.rejectKind = static_cast<int>(reason.tag.number);
        out.rejectCode = static_cast<int>(code);
        return BerStatus::Ok;
    }
    case PduKind::CancelError: {
        MMS_TRY(ReadU32(body, kCancelErrInvokeId, out.invokeId));
        out.hasInvokeId = true;
        CBerReader se;
        MMS_TRY(body.Enter(kCancelErrServiceError, se));
        return ReadServiceErrorBody(se, out.error);
    }
    case PduKind::InitiateRequest:
    case PduKind::InitiateResponse:
        out.body = pdu.content;
        return BerStatus::Ok;
    case PduKind::InitiateError:
    case PduKind::ConcludeError:
        return ReadServiceErrorBody(body, out.error);
    default:
        return BerStatus::BadTag;
    }
}

BerStatus EncodeConfirmedError(CBerWriter& w, std::uint32_t invokeId, const SServiceError& e)
{
    std::size_t m = w.Begin(PduTag::kConfirmedError);
    w.WriteUnsigned(kErrInvokeId, invokeId);
    std::size_t se = w.Begin(kErrServiceError);
    EncodeServiceError(w, e);
    w.End(se);
    return w.End(m);
}

BerStatus EncodeReject(CBerWriter& w, std::optional<std::uint32_t> invokeId, int kind, int code)
{
    std::size_t m = w.Begin(PduTag::kReject);
    if (invokeId) w.WriteUnsigned(kRejectInvokeId, *invokeId);
    w.WriteInteger(ContextTag(static_cast<std::uint32_t>(kind)), code);
    return w.End(m);
}

BerStatus EncodeCancelRequest(CBerWriter& w, std::uint32_t invokeId)
{
    return w.WriteUnsigned(PduTag::kCancelRequest, invokeId);
}

BerStatus EncodeCancelResponse(CBerWriter& w, std::uint32_t invokeId)
{
    return w.WriteUnsigned(PduTag::kCancelResponse, invokeId);
}

BerStatus EncodeCancelError(CBerWriter& w, std::uint32_t invokeId, const SServiceError& e)
{
    std::size_t m = w.Begin(PduTag::kCancelError);
    w.WriteUnsigned(kCancelErrInvokeId, invokeId);
    std::size_t se = w.Begin(kCancelErrServiceError);
    EncodeServiceError(w, e);
    w.End(se);
    return w.End(m);
}

BerStatus EncodeConcludeRequest(CBerWriter& w) { return w.WriteNull(PduTag::kConcludeRequest); }
BerStatus EncodeConcludeResponse(CBerWriter& w) { return w.WriteNull(PduTag::kConcludeResponse); }

BerStatus EncodeConcludeError(CBerWriter& w, const SServiceError& e)
{
    std::size_t m = w.Begin(PduTag::kConcludeError);
    EncodeServiceError(w, e);
    return w.End(m);
}

BerStatus EncodeInitiateError(CBerWriter& w, const SServiceError& e)
{
    std::size_t m = w.Begin(PduTag::kInitiateError);
    EncodeServiceError(w, e);
    return w.End(m);
}

} // namespace MmsKit::Mms

// FileOpen (ISO 9506-2, annex D.4).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kFileOpen, true);
} // namespace

BerStatus EncodeFileOpenRequest(CBerWriter& w, const SFileOpenRequest& r)
{
    std::size_t m = w.Begin(kService);
    EncodeFileName(w, ContextTag(0, true), r.fileName);
    w.WriteUnsigned(ContextTag(1), r.initialPosition);
    return w.End(m);
}

BerStatus DecodeFileOpenRequest(const SMmsPdu& pdu, SFileOpenRequest& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(DecodeFileName(b, ContextTag(0, true), r.fileName));
    return ReadU32(b, ContextTag(1), r.initialPosition);
}

BerStatus EncodeFileOpenResponse(CBerWriter& w, const SFileOpenResponse& r)
{
    std::size_t m = w.Begin(kService);
    w.WriteInteger(ContextTag(0), r.frsmId);
    EncodeFileAttributes(w, ContextTag(1, true), r.attributes);
    return w.End(m);
}

BerStatus DecodeFileOpenResponse(const SMmsPdu& pdu, SFileOpenResponse& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(ReadI32(b, ContextTag(0), r.frsmId));
    return DecodeFileAttributes(b, ContextTag(1, true), r.attributes);
}

} // namespace MmsKit::Mms

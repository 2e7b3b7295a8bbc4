// Identify (ISO 9506-2, 10.6).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kIdentifyRequest = ContextTag(Service::kIdentify);      // IMPLICIT NULL
constexpr SBerTag kIdentifyResponse = ContextTag(Service::kIdentify, true);
constexpr std::size_t kMaxText = 255;
} // namespace

BerStatus EncodeIdentifyRequest(CBerWriter& w) { return w.WriteNull(kIdentifyRequest); }

BerStatus EncodeIdentifyResponse(CBerWriter& w, const SIdentifyResponse& r)
{
    std::size_t m = w.Begin(kIdentifyResponse);
    w.WriteString(ContextTag(0), r.vendor);
    w.WriteString(ContextTag(1), r.model);
    w.WriteString(ContextTag(2), r.revision);
    return w.End(m);
}

BerStatus DecodeIdentifyResponse(const SMmsPdu& pdu, SIdentifyResponse& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(ReadVisibleText(b, ContextTag(0), r.vendor, kMaxText));
    MMS_TRY(ReadVisibleText(b, ContextTag(1), r.model, kMaxText));
    return ReadVisibleText(b, ContextTag(2), r.revision, kMaxText);
}

} // namespace MmsKit::Mms

// Status (ISO 9506-2, 10.3) and Identify (10.6).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kStatusRequest = ContextTag(Service::kStatus);          // IMPLICIT BOOLEAN
constexpr SBerTag kStatusResponse = ContextTag(Service::kStatus, true);
constexpr SBerTag kLogical = ContextTag(0);
constexpr SBerTag kPhysical = ContextTag(1);
} // namespace

BerStatus EnterService(const SMmsPdu& pdu, CBerReader& inner)
{
    if (!pdu.serviceElement.tag.constructed) return BerStatus::BadTag;
    return pdu.serviceReader.Enter(pdu.serviceElement, inner);
}

BerStatus EncodeStatusRequest(CBerWriter& w, bool extended) { return w.WriteBoolean(kStatusRequest, extended); }

BerStatus DecodeStatusRequest(const SMmsPdu& pdu, bool& extended)
{
    if (pdu.serviceElement.tag != kStatusRequest) return BerStatus::BadTag;
    return DecodeBoolean(pdu.serviceElement.content, extended);
}

BerStatus EncodeStatusResponse(CBerWriter& w, const SStatusResponse& r)
{
    std::size_t m = w.Begin(kStatusResponse);
    w.WriteInteger(kLogical, r.logical);
    w.WriteInteger(kPhysical, r.physical);
    return w.End(m);
}

BerStatus DecodeStatusResponse(const SMmsPdu& pdu, SStatusResponse& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(b.ReadInteger(kLogical, r.logical));
    return b.ReadInteger(kPhysical, r.physical);
}

} // namespace MmsKit::Mms

// FileRead (ISO 9506-2, annex D.5).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kRequest = ContextTag(Service::kFileRead);
constexpr SBerTag kResponse = ContextTag(Service::kFileRead, true);
} // namespace

BerStatus EncodeFileReadRequest(CBerWriter& w, std::int32_t frsmId) { return w.WriteInteger(kRequest, frsmId); }

BerStatus DecodeFileReadRequest(const SMmsPdu& pdu, std::int32_t& frsmId)
{
    if (pdu.serviceElement.tag != kRequest) return BerStatus::BadTag;
    std::int64_t v = 0;
    MMS_TRY(DecodeInteger(pdu.serviceElement.content, v));
    if (v < INT32_MIN || v > INT32_MAX) return BerStatus::BadValue;
    frsmId = static_cast<std::int32_t>(v);
    return BerStatus::Ok;
}

BerStatus EncodeFileReadResponse(CBerWriter& w, ByteSpan data, bool moreFollows)
{
    std::size_t m = w.Begin(kResponse);
    w.WriteOctets(ContextTag(0), data);
    w.WriteBoolean(ContextTag(1), moreFollows);
    return w.End(m);
}

BerStatus DecodeFileReadResponse(const SMmsPdu& pdu, SFileReadResponse& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    ByteSpan data;
    MMS_TRY(b.ReadOctets(ContextTag(0), data));
    r.data.assign(data.begin(), data.end());
    r.moreFollows = true;
    if (b.NextIs(ContextTag(1))) MMS_TRY(b.ReadBoolean(ContextTag(1), r.moreFollows));
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

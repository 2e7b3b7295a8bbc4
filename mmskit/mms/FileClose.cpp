// FileClose (ISO 9506-2, annex D.6).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kTag = ContextTag(Service::kFileClose);
} // namespace

BerStatus EncodeFileCloseRequest(CBerWriter& w, std::int32_t frsmId) { return w.WriteInteger(kTag, frsmId); }

BerStatus DecodeFileCloseRequest(const SMmsPdu& pdu, std::int32_t& frsmId)
{
    if (pdu.serviceElement.tag != kTag) return BerStatus::BadTag;
    std::int64_t v = 0;
    MMS_TRY(DecodeInteger(pdu.serviceElement.content, v));
    if (v < INT32_MIN || v > INT32_MAX) return BerStatus::BadValue;
    frsmId = static_cast<std::int32_t>(v);
    return BerStatus::Ok;
}

BerStatus EncodeFileCloseResponse(CBerWriter& w) { return w.WriteNull(kTag); }

} // namespace MmsKit::Mms

// GetCapabilityList (ISO 9506-2, 10.7).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kGetCapabilityList, true);
} // namespace

BerStatus EncodeGetCapabilityListRequest(CBerWriter& w, const std::optional<std::string>& continueAfter)
{
    std::size_t m = w.Begin(kService);
    if (continueAfter) w.WriteString(Universal::kVisibleString, *continueAfter);
    return w.End(m);
}

BerStatus DecodeGetCapabilityListRequest(const SMmsPdu& pdu, std::optional<std::string>& continueAfter)
{
    continueAfter.reset();
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    if (!b.AtEnd()) {
        std::string after;
        MMS_TRY(ReadVisibleText(b, Universal::kVisibleString, after, 255));
        continueAfter = after;
    }
    return BerStatus::Ok;
}

BerStatus EncodeGetCapabilityListResponse(CBerWriter& w, const SCapabilityList& r)
{
    std::size_t m = w.Begin(kService);
    std::size_t l = w.Begin(ContextTag(0, true));
    for (const std::string& c : r.capabilities) w.WriteString(Universal::kVisibleString, c);
    w.End(l);
    w.WriteBoolean(ContextTag(1), r.moreFollows);
    return w.End(m);
}

BerStatus DecodeGetCapabilityListResponse(const SMmsPdu& pdu, SCapabilityList& r)
{
    r = SCapabilityList{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    CBerReader l;
    MMS_TRY(b.Enter(ContextTag(0, true), l));
    while (!l.AtEnd()) {
        if (r.capabilities.size() >= kMaxListItems) return BerStatus::TooMany;
        std::string c;
        MMS_TRY(ReadVisibleText(l, Universal::kVisibleString, c, 255));
        r.capabilities.push_back(std::move(c));
    }
    r.moreFollows = true;
    if (b.NextIs(ContextTag(1))) MMS_TRY(b.ReadBoolean(ContextTag(1), r.moreFollows));
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

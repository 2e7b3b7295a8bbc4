// GetDomainAttributes (ISO 9506-2, 11.11).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kRequest = ContextTag(Service::kGetDomainAttributes);
constexpr SBerTag kResponse = ContextTag(Service::kGetDomainAttributes, true);
} // namespace

BerStatus EncodeGetDomainAttrRequest(CBerWriter& w, const std::string& domain)
{
    return w.WriteString(kRequest, domain);
}

BerStatus DecodeGetDomainAttrRequest(const SMmsPdu& pdu, std::string& domain)
{
    if (pdu.serviceElement.tag != kRequest) return BerStatus::BadTag;
    std::string_view v;
    MMS_TRY(DecodeVisibleString(pdu.serviceElement.content, v));
    if (v.size() > kMaxIdentifier) return BerStatus::BadValue;
    domain.assign(v);
    return BerStatus::Ok;
}

BerStatus EncodeGetDomainAttrResponse(CBerWriter& w, const SDomainAttributes& r)
{
    std::size_t m = w.Begin(kResponse);
    std::size_t caps = w.Begin(ContextTag(0, true));
    for (const std::string& c : r.capabilities) w.WriteString(Universal::kVisibleString, c);
    w.End(caps);
    w.WriteInteger(ContextTag(1), r.state);
    w.WriteBoolean(ContextTag(2), r.deletable);
    w.WriteBoolean(ContextTag(3), r.sharable);
    std::size_t pis = w.Begin(ContextTag(4, true));
    for (const std::string& p : r.programInvocations) w.WriteString(Universal::kVisibleString, p);
    w.End(pis);
    w.WriteInteger(ContextTag(5), r.uploadInProgress);
    return w.End(m);
}

BerStatus DecodeGetDomainAttrResponse(const SMmsPdu& pdu, SDomainAttributes& r)
{
    r = SDomainAttributes{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    CBerReader caps;
    MMS_TRY(b.Enter(ContextTag(0, true), caps));
    while (!caps.AtEnd()) {
        if (r.capabilities.size() >= kMaxListItems) return BerStatus::TooMany;
        std::string c;
        MMS_TRY(ReadVisibleText(caps, Universal::kVisibleString, c, 255));
        r.capabilities.push_back(std::move(c));
    }
    std::int64_t state = 0;
    MMS_TRY(b.ReadInteger(ContextTag(1), state));
    r.state = static_cast<int>(state);
    MMS_TRY(b.ReadBoolean(ContextTag(2), r.deletable));
    MMS_TRY(b.ReadBoolean(ContextTag(3), r.sharable));
    CBerReader pis;
    MMS_TRY(b.Enter(ContextTag(4, true), pis));
    while (!pis.AtEnd()) {
        if (r.programInvocations.size() >= kMaxListItems) return BerStatus::TooMany;
        std::string p;
        MMS_TRY(ReadIdentifier(pis, Universal::kVisibleString, p));
        r.programInvocations.push_back(std::move(p));
    }
    std::int64_t up = 0;
    MMS_TRY(b.ReadInteger(ContextTag(5), up));
    r.uploadInProgress = static_cast<int>(up);
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

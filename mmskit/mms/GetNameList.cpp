// GetNameList (ISO 9506-2, 10.5).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kGetNameList, true);
constexpr SBerTag kObjectClass = ContextTag(0, true);
constexpr SBerTag kBasicClass = ContextTag(0);
constexpr SBerTag kObjectScope = ContextTag(1, true);
constexpr SBerTag kVmdScope = ContextTag(0);
constexpr SBerTag kDomainScope = ContextTag(1);
constexpr SBerTag kAaScope = ContextTag(2);
constexpr SBerTag kContinueAfter = ContextTag(2);
constexpr SBerTag kList = ContextTag(0, true);
constexpr SBerTag kMoreFollows = ContextTag(1);
} // namespace

BerStatus EncodeGetNameListRequest(CBerWriter& w, const SGetNameListRequest& r)
{
    std::size_t m = w.Begin(kService);
    std::size_t c = w.Begin(kObjectClass);
    w.WriteInteger(kBasicClass, r.objectClass);
    w.End(c);
    std::size_t s = w.Begin(kObjectScope);
    if (r.scope == Scope::Domain) w.WriteString(kDomainScope, r.domain);
    else w.WriteNull(r.scope == Scope::Vmd ? kVmdScope : kAaScope);
    w.End(s);
    if (r.continueAfter) w.WriteString(kContinueAfter, *r.continueAfter);
    return w.End(m);
}

BerStatus DecodeGetNameListRequest(const SMmsPdu& pdu, SGetNameListRequest& r)
{
    r = SGetNameListRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    CBerReader c;
    MMS_TRY(b.Enter(kObjectClass, c));
    std::int64_t cls = 0;
    MMS_TRY(c.ReadInteger(kBasicClass, cls));
    if (cls < 0 || cls > 11) return BerStatus::BadValue;
    r.objectClass = static_cast<int>(cls);
    CBerReader s;
    MMS_TRY(b.Enter(kObjectScope, s));
    if (s.NextIs(kVmdScope)) {
        MMS_TRY(s.ReadNull(kVmdScope));
        r.scope = Scope::Vmd;
    } else if (s.NextIs(kDomainScope)) {
        MMS_TRY(ReadIdentifier(s, kDomainScope, r.domain));
        r.scope = Scope::Domain;
    } else {
        MMS_TRY(s.ReadNull(kAaScope));
        r.scope = Scope::Aa;
    }
    if (b.NextIs(kContinueAfter)) {
        std::string after;
        MMS_TRY(ReadIdentifier(b, kContinueAfter, after));
        r.continueAfter = after;
    }
    return BerStatus::Ok;
}

BerStatus EncodeGetNameListResponse(CBerWriter& w, const SGetNameListResponse& r)
{
    std::size_t m = w.Begin(kService);
    std::size_t l = w.Begin(kList);
    for (const std::string& n : r.names) w.WriteString(Universal::kVisibleString, n);
    w.End(l);
    w.WriteBoolean(kMoreFollows, r.moreFollows);
    return w.End(m);
}

BerStatus DecodeGetNameListResponse(const SMmsPdu& pdu, SGetNameListResponse& r)
{
    r = SGetNameListResponse{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    CBerReader l;
    MMS_TRY(b.Enter(kList, l));
    // No count bound: the PDU's length bounds the names (two bytes each at
    // the least), and a server may fill its PDU with more than
    // kMaxNameListPage short names.
    while (!l.AtEnd()) {
        std::string n;
        MMS_TRY(ReadIdentifier(l, Universal::kVisibleString, n));
        r.names.push_back(std::move(n));
    }
    r.moreFollows = true; // DEFAULT TRUE
    if (b.NextIs(kMoreFollows)) MMS_TRY(b.ReadBoolean(kMoreFollows, r.moreFollows));
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

// DeleteNamedVariableList (ISO 9506-2, 14.14).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kDeleteNamedVariableList, true);
constexpr SBerTag kScope = ContextTag(0);
constexpr SBerTag kNames = ContextTag(1, true);
constexpr SBerTag kDomain = ContextTag(2);
constexpr SBerTag kMatched = ContextTag(0);
constexpr SBerTag kDeleted = ContextTag(1);
} // namespace

BerStatus EncodeDeleteNvlRequest(CBerWriter& w, const SDeleteNvlRequest& r)
{
    std::size_t m = w.Begin(kService);
    if (r.scope != 0) w.WriteInteger(kScope, r.scope);
    if (!r.names.empty()) {
        std::size_t l = w.Begin(kNames);
        for (const SObjectName& n : r.names) EncodeObjectName(w, n);
        w.End(l);
    }
    if (!r.domain.empty()) w.WriteString(kDomain, r.domain);
    return w.End(m);
}

BerStatus DecodeDeleteNvlRequest(const SMmsPdu& pdu, SDeleteNvlRequest& r)
{
    r = SDeleteNvlRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    if (b.NextIs(kScope)) {
        std::int64_t s = 0;
        MMS_TRY(b.ReadInteger(kScope, s));
        if (s < 0 || s > 3) return BerStatus::BadValue;
        r.scope = static_cast<int>(s);
    }
    if (b.NextIs(kNames)) {
        CBerReader l;
        MMS_TRY(b.Enter(kNames, l));
        while (!l.AtEnd()) {
            if (r.names.size() >= kMaxListItems) return BerStatus::TooMany;
            SObjectName n;
            MMS_TRY(DecodeObjectName(l, n));
            r.names.push_back(std::move(n));
        }
    }
    if (b.NextIs(kDomain)) MMS_TRY(ReadIdentifier(b, kDomain, r.domain));
    return BerStatus::Ok;
}

BerStatus EncodeDeleteNvlResponse(CBerWriter& w, const SDeleteNvlResponse& r)
{
    std::size_t m = w.Begin(kService);
    w.WriteUnsigned(kMatched, r.matched);
    w.WriteUnsigned(kDeleted, r.deleted);
    return w.End(m);
}

BerStatus DecodeDeleteNvlResponse(const SMmsPdu& pdu, SDeleteNvlResponse& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(ReadU32(b, kMatched, r.matched));
    return ReadU32(b, kDeleted, r.deleted);
}

} // namespace MmsKit::Mms

// Read (ISO 9506-2, 14.6) and the AccessResult list it shares with
// InformationReport.
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kRead, true);
constexpr SBerTag kSpecWithResult = ContextTag(0);
constexpr SBerTag kVas = ContextTag(1, true);
constexpr SBerTag kResultVas = ContextTag(0, true);
constexpr SBerTag kResults = ContextTag(1, true);
constexpr SBerTag kFailure = ContextTag(0);
} // namespace

BerStatus EncodeReadRequest(CBerWriter& w, const SReadRequest& r)
{
    std::size_t m = w.Begin(kService);
    if (r.specificationWithResult) w.WriteBoolean(kSpecWithResult, true);
    std::size_t v = w.Begin(kVas);
    EncodeVariableAccess(w, r.access);
    w.End(v);
    return w.End(m);
}

BerStatus DecodeReadRequest(const SMmsPdu& pdu, SReadRequest& r)
{
    r = SReadRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    if (b.NextIs(kSpecWithResult)) MMS_TRY(b.ReadBoolean(kSpecWithResult, r.specificationWithResult));
    CBerReader v;
    MMS_TRY(b.Enter(kVas, v));
    MMS_TRY(DecodeVariableAccess(v, r.access));
    return b.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
}

void EncodeAccessResult(CBerWriter& w, const SAccessResult& r)
{
    if (r.success) EncodeData(w, r.data);
    else w.WriteInteger(kFailure, r.error);
}

BerStatus DecodeAccessResults(CBerReader& list, std::vector<SAccessResult>& out)
{
    out.clear();
    while (!list.AtEnd()) {
        if (out.size() >= kMaxListItems) return BerStatus::TooMany;
        SAccessResult a;
        if (list.NextIs(kFailure)) {
            std::int64_t e = 0;
            MMS_TRY(list.ReadInteger(kFailure, e));
            a.success = false;
            a.error = static_cast<int>(e);
        } else {
            MMS_TRY(DecodeData(list, a.data));
        }
        out.push_back(std::move(a));
    }
    return BerStatus::Ok;
}

BerStatus DecodeReadResponse(const SMmsPdu& pdu, SReadResponse& r)
{
    r = SReadResponse{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    if (b.NextIs(kResultVas)) MMS_TRY(b.Skip());
    CBerReader l;
    MMS_TRY(b.Enter(kResults, l));
    return DecodeAccessResults(l, r.results);
}

} // namespace MmsKit::Mms

// Write (ISO 9506-2, 14.7).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kWrite, true);
constexpr SBerTag kListOfData = ContextTag(0, true);
constexpr SBerTag kFailure = ContextTag(0);
constexpr SBerTag kSuccess = ContextTag(1);
} // namespace

BerStatus EncodeWriteRequest(CBerWriter& w, const SWriteRequest& r)
{
    std::size_t m = w.Begin(kService);
    EncodeVariableAccess(w, r.access);
    std::size_t l = w.Begin(kListOfData);
    for (const SMmsData& d : r.data) EncodeData(w, d);
    w.End(l);
    return w.End(m);
}

BerStatus DecodeWriteRequest(const SMmsPdu& pdu, SWriteRequest& r)
{
    r = SWriteRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(DecodeVariableAccess(b, r.access));
    CBerReader l;
    MMS_TRY(b.Enter(kListOfData, l));
    while (!l.AtEnd()) {
        if (r.rawData.size() >= kMaxListItems) return BerStatus::TooMany;
        std::size_t at = l.Position();
        SMmsData d;
        MMS_TRY(DecodeData(l, d));
        r.rawData.push_back(l.Input().subspan(at, l.Position() - at));
        r.data.push_back(std::move(d));
    }
    if (!r.access.isListName && r.data.size() != r.access.variables.size()) return BerStatus::BadValue;
    return BerStatus::Ok;
}

BerStatus EncodeWriteResponse(CBerWriter& w, const std::vector<SWriteResult>& r)
{
    std::size_t m = w.Begin(kService);
    for (const SWriteResult& x : r) {
        if (x.success) w.WriteNull(kSuccess);
        else w.WriteInteger(kFailure, x.error);
    }
    return w.End(m);
}

BerStatus DecodeWriteResponse(const SMmsPdu& pdu, std::vector<SWriteResult>& r)
{
    r.clear();
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    while (!b.AtEnd()) {
        if (r.size() >= kMaxListItems) return BerStatus::TooMany;
        SWriteResult x;
        if (b.NextIs(kSuccess)) {
            MMS_TRY(b.ReadNull(kSuccess));
        } else {
            std::int64_t e = 0;
            MMS_TRY(b.ReadInteger(kFailure, e));
            x.success = false;
            x.error = static_cast<int>(e);
        }
        r.push_back(x);
    }
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

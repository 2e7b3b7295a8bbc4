// DefineNamedVariableList (ISO 9506-2, 14.12).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kDefineNamedVariableList, true);
constexpr SBerTag kResponse = ContextTag(Service::kDefineNamedVariableList);
constexpr SBerTag kListOfVariable = ContextTag(0, true);
} // namespace

BerStatus EncodeDefineNvlRequest(CBerWriter& w, const SDefineNvlRequest& r)
{
    std::size_t m = w.Begin(kService);
    EncodeObjectName(w, r.name);
    std::size_t l = w.Begin(kListOfVariable);
    EncodeVariableList(w, r.variables);
    w.End(l);
    return w.End(m);
}

BerStatus DecodeDefineNvlRequest(const SMmsPdu& pdu, SDefineNvlRequest& r)
{
    r = SDefineNvlRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(DecodeObjectName(b, r.name));
    CBerReader l;
    MMS_TRY(b.Enter(kListOfVariable, l));
    MMS_TRY(DecodeVariableList(l, r.variables));
    return r.variables.empty() ? BerStatus::BadValue : BerStatus::Ok;
}

BerStatus EncodeDefineNvlResponse(CBerWriter& w) { return w.WriteNull(kResponse); }

} // namespace MmsKit::Mms

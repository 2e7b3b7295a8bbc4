// GetNamedVariableListAttributes (ISO 9506-2, 14.13).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kGetNamedVariableListAttributes, true);
constexpr SBerTag kDeletable = ContextTag(0);
constexpr SBerTag kListOfVariable = ContextTag(1, true);
} // namespace

BerStatus EncodeGetNvlAttrRequest(CBerWriter& w, const SObjectName& name)
{
    std::size_t m = w.Begin(kService);
    EncodeObjectName(w, name);
    return w.End(m);
}

BerStatus DecodeGetNvlAttrRequest(const SMmsPdu& pdu, SObjectName& name)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(DecodeObjectName(b, name));
    return b.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
}

BerStatus EncodeGetNvlAttrResponse(CBerWriter& w, const SNvlAttributes& r)
{
    std::size_t m = w.Begin(kService);
    w.WriteBoolean(kDeletable, r.deletable);
    std::size_t l = w.Begin(kListOfVariable);
    EncodeVariableList(w, r.variables);
    w.End(l);
    return w.End(m);
}

BerStatus DecodeGetNvlAttrResponse(const SMmsPdu& pdu, SNvlAttributes& r)
{
    r = SNvlAttributes{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(b.ReadBoolean(kDeletable, r.deletable));
    CBerReader l;
    MMS_TRY(b.Enter(kListOfVariable, l));
    return DecodeVariableList(l, r.variables);
}

} // namespace MmsKit::Mms

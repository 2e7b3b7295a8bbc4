// InformationReport (ISO 9506-2, 14.8).
#include "Services.h"

namespace MmsKit::Mms {

BerStatus DecodeInformationReport(const SMmsPdu& pdu, SInformationReport& r)
{
    r = SInformationReport{};
    if (pdu.service != Service::kInformationReport) return BerStatus::BadTag;
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(DecodeVariableAccess(b, r.access));
    CBerReader l;
    MMS_TRY(b.Enter(ContextTag(0, true), l));
    return DecodeAccessResults(l, r.results);
}

} // namespace MmsKit::Mms

// ReportJournalStatus (ISO 9506-2, 17.6).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kReportJournalStatus, true);
} // namespace

BerStatus EncodeReportJournalStatusRequest(CBerWriter& w, const SObjectName& journal)
{
    std::size_t m = w.Begin(kService);
    EncodeObjectName(w, journal);
    return w.End(m);
}

BerStatus DecodeReportJournalStatusRequest(const SMmsPdu& pdu, SObjectName& journal)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    return DecodeObjectName(b, journal);
}

BerStatus EncodeReportJournalStatusResponse(CBerWriter& w, const SJournalStatus& r)
{
    std::size_t m = w.Begin(kService);
    w.WriteUnsigned(ContextTag(0), r.entries);
    w.WriteBoolean(ContextTag(1), r.deletable);
    return w.End(m);
}

BerStatus DecodeReportJournalStatusResponse(const SMmsPdu& pdu, SJournalStatus& r)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(ReadU32(b, ContextTag(0), r.entries));
    return b.ReadBoolean(ContextTag(1), r.deletable);
}

} // namespace MmsKit::Mms

// InitializeJournal (ISO 9506-2, 17.5).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kInitializeJournal, true);
constexpr SBerTag kResponse = ContextTag(Service::kInitializeJournal);
constexpr SBerTag kJournalName = ContextTag(0, true);
} // namespace

BerStatus EncodeInitializeJournalRequest(CBerWriter& w, const SObjectName& journal)
{
    std::size_t m = w.Begin(kService);
    EncodeTaggedObjectName(w, kJournalName, journal);
    return w.End(m);
}

BerStatus DecodeInitializeJournalRequest(const SMmsPdu& pdu, SObjectName& journal)
{
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    // limitSpecification is accepted and not applied.
    return DecodeTaggedObjectName(b, kJournalName, journal);
}

BerStatus EncodeInitializeJournalResponse(CBerWriter& w, std::uint32_t deleted)
{
    return w.WriteUnsigned(kResponse, deleted);
}

BerStatus DecodeInitializeJournalResponse(const SMmsPdu& pdu, std::uint32_t& deleted)
{
    if (pdu.serviceElement.tag != kResponse) return BerStatus::BadTag;
    std::uint64_t v = 0;
    MMS_TRY(DecodeUnsigned(pdu.serviceElement.content, v));
    deleted = static_cast<std::uint32_t>(v);
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

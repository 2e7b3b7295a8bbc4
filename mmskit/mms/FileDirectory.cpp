// FileDirectory (ISO 9506-2, annex D.9).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kFileDirectory, true);
} // namespace

BerStatus EncodeFileDirectoryRequest(CBerWriter& w, const SFileDirectoryRequest& r)
{
    std::size_t m = w.Begin(kService);
    if (r.fileSpec) EncodeFileName(w, ContextTag(0, true), *r.fileSpec);
    if (r.continueAfter) EncodeFileName(w, ContextTag(1, true), *r.continueAfter);
    return w.End(m);
}

BerStatus DecodeFileDirectoryRequest(const SMmsPdu& pdu, SFileDirectoryRequest& r)
{
    r = SFileDirectoryRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    if (b.NextIs(ContextTag(0, true))) {
        std::string s;
        MMS_TRY(DecodeFileName(b, ContextTag(0, true), s));
        r.fileSpec = s;
    }
    if (b.NextIs(ContextTag(1, true))) {
        std::string s;
        MMS_TRY(DecodeFileName(b, ContextTag(1, true), s));
        r.continueAfter = s;
    }
    return BerStatus::Ok;
}

BerStatus EncodeFileDirectoryResponse(CBerWriter& w, const SFileDirectoryResponse& r)
{
    std::size_t m = w.Begin(kService);
    // listOfDirectoryEntry [0] SEQUENCE OF DirectoryEntry: the tag is explicit.
    std::size_t l = w.Begin(ContextTag(0, true));
    std::size_t seq = w.Begin(Universal::kSequence);
    for (const SDirectoryEntry& e : r.entries) {
        std::size_t s = w.Begin(Universal::kSequence);
        EncodeFileName(w, ContextTag(0, true), e.fileName);
        EncodeFileAttributes(w, ContextTag(1, true), e.attributes);
        w.End(s);
    }
    w.End(seq);
    w.End(l);
    if (r.moreFollows) w.WriteBoolean(ContextTag(1), true);
    return w.End(m);
}

BerStatus DecodeFileDirectoryResponse(const SMmsPdu& pdu, SFileDirectoryResponse& r)
{
    r = SFileDirectoryResponse{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    CBerReader tagged;
    MMS_TRY(b.Enter(ContextTag(0, true), tagged));
    CBerReader l = tagged;
    // Explicit SEQUENCE OF inside the tag; an implicit list is taken too.
    if (tagged.NextIs(Universal::kSequence)) {
        CBerReader probe = tagged;
        CBerReader inner;
        if (probe.Enter(Universal::kSequence, inner) == BerStatus::Ok && inner.NextIs(Universal::kSequence) &&
            probe.AtEnd())
            l = inner;
    }
    while (!l.AtEnd()) {
        if (r.entries.size() >= kMaxListItems) return BerStatus::TooMany;
        CBerReader s;
        MMS_TRY(l.Enter(Universal::kSequence, s));
        SDirectoryEntry e;
        MMS_TRY(DecodeFileName(s, ContextTag(0, true), e.fileName));
        MMS_TRY(DecodeFileAttributes(s, ContextTag(1, true), e.attributes));
        r.entries.push_back(std::move(e));
    }
    if (b.NextIs(ContextTag(1))) MMS_TRY(b.ReadBoolean(ContextTag(1), r.moreFollows));
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

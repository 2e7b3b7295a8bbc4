// ReadJournal (ISO 9506-2, 17.3).
#include "Services.h"

namespace MmsKit::Mms {

namespace {
constexpr SBerTag kService = ContextTag(Service::kReadJournal, true);
constexpr SBerTag kJournalName = ContextTag(0, true);
constexpr SBerTag kRangeStart = ContextTag(1, true);
constexpr SBerTag kRangeStop = ContextTag(2, true);
constexpr SBerTag kStartAfter = ContextTag(5, true);
constexpr SBerTag kTime = ContextTag(0);
constexpr SBerTag kEntry = ContextTag(1);
constexpr SBerTag kEntries = ContextTag(0, true);
constexpr SBerTag kMoreFollows = ContextTag(1);
constexpr std::size_t kMaxEntryId = 32;

BerStatus ReadTime(const SBerElement& el, SBinaryTime& t) { return DecodeBinaryTime(el.content, t); }

BerStatus ReadEntryId(const SBerElement& el, std::vector<std::uint8_t>& id)
{
    if (el.content.size() > kMaxEntryId) return BerStatus::BadValue;
    id.assign(el.content.begin(), el.content.end());
    return BerStatus::Ok;
}

// JournalEntry ::= SEQUENCE { entryIdentifier [0] OCTET STRING,
//   originatingApplication [1] ApplicationReference,
//   entryContent [2] EntryContent { occurrenceTime [0] TimeOfDay,
//     entryForm CHOICE { data [2] { event [0] OPT, listOfVariables [1] SEQUENCE OF
//       SEQUENCE { variableTag [0] VisibleString, valueSpecification [1] Data } }, annotation [3] } } }
void EncodeEntry(CBerWriter& w, const SJournalEntry& e)
{
    std::size_t m = w.Begin(Universal::kSequence);
    w.WriteOctets(ContextTag(0), e.entryId);
    // originatingApplication [1] ApplicationReference (explicit tag, empty reference).
    std::size_t app = w.Begin(ContextTag(1, true));
    std::size_t ref = w.Begin(Universal::kSequence);
    w.End(ref);
    w.End(app);
    std::size_t content = w.Begin(ContextTag(2, true));
    w.WriteBinaryTime(ContextTag(0), e.occurrence);
    std::size_t data = w.Begin(ContextTag(2, true));
    std::size_t vars = w.Begin(ContextTag(1, true));
    for (const auto& [tag, value] : e.variables) {
        std::size_t v = w.Begin(Universal::kSequence);
        w.WriteString(ContextTag(0), tag);
        std::size_t valueSpec = w.Begin(ContextTag(1, true));
        EncodeData(w, value);
        w.End(valueSpec);
        w.End(v);
    }
    w.End(vars);
    w.End(data);
    w.End(content);
    w.End(m);
}

BerStatus DecodeEntry(CBerReader& list, SJournalEntry& e)
{
    CBerReader s;
    MMS_TRY(list.Enter(Universal::kSequence, s));
    SBerElement id;
    MMS_TRY(s.Read(ContextTag(0), id));
    MMS_TRY(ReadEntryId(id, e.entryId));
    MMS_TRY(s.Skip()); // originating application
    CBerReader content;
    MMS_TRY(s.Enter(ContextTag(2, true), content));
    SBerElement t;
    MMS_TRY(content.Read(ContextTag(0), t));
    MMS_TRY(ReadTime(t, e.occurrence));
    if (!content.NextIs(ContextTag(2, true))) return BerStatus::Ok; // annotation
    CBerReader data;
    MMS_TRY(content.Enter(ContextTag(2, true), data));
    if (data.NextIs(ContextTag(0, true))) MMS_TRY(data.Skip());
    if (!data.NextIs(ContextTag(1, true))) return BerStatus::Ok;
    CBerReader vars;
    MMS_TRY(data.Enter(ContextTag(1, true), vars));
    while (!vars.AtEnd()) {
        if (e.variables.size() >= kMaxListItems) return BerStatus::TooMany;
        CBerReader v;
        MMS_TRY(vars.Enter(Universal::kSequence, v));
        std::string tag;
        MMS_TRY(ReadVisibleText(v, ContextTag(0), tag, 255));
        CBerReader valueSpec;
        MMS_TRY(v.Enter(ContextTag(1, true), valueSpec));
        SMmsData d;
        MMS_TRY(DecodeData(valueSpec, d));
        e.variables.emplace_back(std::move(tag), std::move(d));
    }
    return BerStatus::Ok;
}

} // namespace

BerStatus EncodeReadJournalRequest(CBerWriter& w, const SReadJournalRequest& r)
{
    std::size_t m = w.Begin(kService);
    EncodeTaggedObjectName(w, kJournalName, r.journal);
    if (r.startTime || r.startEntry) {
        std::size_t s = w.Begin(kRangeStart);
        if (r.startTime) w.WriteBinaryTime(kTime, *r.startTime);
        else w.WriteOctets(kEntry, *r.startEntry);
        w.End(s);
    }
    if (r.endTime || r.numberOfEntries) {
        std::size_t s = w.Begin(kRangeStop);
        if (r.endTime) w.WriteBinaryTime(kTime, *r.endTime);
        else w.WriteInteger(kEntry, *r.numberOfEntries);
        w.End(s);
    }
    if (r.entryToStartAfter) {
        std::size_t s = w.Begin(kStartAfter);
        w.WriteBinaryTime(kTime, r.timeToStartAfter);
        w.WriteOctets(kEntry, *r.entryToStartAfter);
        w.End(s);
    }
    return w.End(m);
}

BerStatus DecodeReadJournalRequest(const SMmsPdu& pdu, SReadJournalRequest& r)
{
    r = SReadJournalRequest{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    MMS_TRY(DecodeTaggedObjectName(b, kJournalName, r.journal));
    while (!b.AtEnd()) {
        SBerElement el;
        MMS_TRY(b.Read(el));
        if (el.tag == kRangeStart || el.tag == kRangeStop) {
            CBerReader c;
            MMS_TRY(b.Enter(el, c));
            SBerElement v;
            MMS_TRY(c.Read(v));
            SBinaryTime t;
            if (v.tag == kTime) {
                MMS_TRY(ReadTime(v, t));
                (el.tag == kRangeStart ? r.startTime : r.endTime) = t;
            } else if (v.tag == kEntry && el.tag == kRangeStart) {
                std::vector<std::uint8_t> id;
                MMS_TRY(ReadEntryId(v, id));
                r.startEntry = id;
            } else if (v.tag == kEntry) {
                std::int64_t n = 0;
                MMS_TRY(DecodeInteger(v.content, n));
                r.numberOfEntries = static_cast<std::int32_t>(n);
            } else {
                return BerStatus::BadTag;
            }
        } else if (el.tag == kStartAfter) {
            CBerReader c;
            MMS_TRY(b.Enter(el, c));
            SBerElement t, id;
            MMS_TRY(c.Read(kTime, t));
            MMS_TRY(ReadTime(t, r.timeToStartAfter));
            MMS_TRY(c.Read(kEntry, id));
            std::vector<std::uint8_t> v;
            MMS_TRY(ReadEntryId(id, v));
            r.entryToStartAfter = v;
        }
        // listOfVariables: every variable is returned.
    }
    return BerStatus::Ok;
}

BerStatus EncodeReadJournalResponse(CBerWriter& w, const SReadJournalResponse& r)
{
    std::size_t m = w.Begin(kService);
    std::size_t l = w.Begin(kEntries);
    for (const SJournalEntry& e : r.entries) EncodeEntry(w, e);
    w.End(l);
    w.WriteBoolean(kMoreFollows, r.moreFollows);
    return w.End(m);
}

BerStatus DecodeReadJournalResponse(const SMmsPdu& pdu, SReadJournalResponse& r)
{
    r = SReadJournalResponse{};
    CBerReader b;
    MMS_TRY(EnterService(pdu, b));
    CBerReader l;
    MMS_TRY(b.Enter(kEntries, l));
    while (!l.AtEnd()) {
        if (r.entries.size() >= kMaxListItems) return BerStatus::TooMany;
        SJournalEntry e;
        MMS_TRY(DecodeEntry(l, e));
        r.entries.push_back(std::move(e));
    }
    if (b.NextIs(kMoreFollows)) MMS_TRY(b.ReadBoolean(kMoreFollows, r.moreFollows));
    return BerStatus::Ok;
}

} // namespace MmsKit::Mms

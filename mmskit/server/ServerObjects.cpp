// The kit's own answers from the VMD store: GetNameList, attributes of
// variables, domains and lists, list definition and deletion, journals.
#include "CMmsServer.h"

#include "ServerResolve.h"

namespace MmsKit::Server {

namespace {

using namespace MmsKit::Mms;

// Estimated encoded size of one name in a GetNameList response.
std::size_t NameCost(std::string_view n) { return n.size() + 3; }
// Room taken by the response envelope and moreFollows.
constexpr std::size_t kNameListOverhead = 32;

void WriteTypeSpec(CBerWriter& w, RtSpan type, std::size_t index)
{
    const SRuntimeElement& e = type[index];
    switch (e.tag) {
    case RtTag::StructStart: {
        std::size_t m = w.Begin(ContextTag(2, true));
        std::size_t comps = w.Begin(ContextTag(1, true));
        std::size_t end = SkipElement(type, index) - 1;
        for (std::size_t i = index + 1; i < end; i = SkipElement(type, i)) {
            std::size_t c = w.Begin(Universal::kSequence);
            if (type[i].name) w.WriteString(ContextTag(0), type[i].name);
            std::size_t ct = w.Begin(ContextTag(1, true));
            WriteTypeSpec(w, type, i);
            w.End(ct);
            w.End(c);
        }
        w.End(comps);
        w.End(m);
        return;
    }
    case RtTag::ArrayStart: {
        std::size_t m = w.Begin(ContextTag(1, true));
        w.WriteInteger(ContextTag(1), e.value);
        std::size_t et = w.Begin(ContextTag(2, true));
        WriteTypeSpec(w, type, index + 1);
        w.End(et);
        w.End(m);
        return;
    }
    case RtTag::Boolean: w.WriteNull(ContextTag(3)); return;
    case RtTag::BitString: w.WriteInteger(ContextTag(4), e.value); return;
    case RtTag::Integer: w.WriteInteger(ContextTag(5), e.dataSize * 8); return;
    case RtTag::Unsigned: w.WriteInteger(ContextTag(6), e.dataSize * 8); return;
    case RtTag::FloatingPoint: {
        std::size_t m = w.Begin(ContextTag(7, true));
        w.WriteUnsigned(Universal::kInteger, e.dataSize == 8 ? 64 : 32);
        w.WriteUnsigned(Universal::kInteger, e.dataSize == 8 ? 11 : 8);
        w.End(m);
        return;
    }
    case RtTag::OctetString: w.WriteInteger(ContextTag(9), e.value); return;
    case RtTag::VisibleString: w.WriteInteger(ContextTag(10), e.value); return;
    case RtTag::BinaryTime: w.WriteBoolean(ContextTag(12), e.dataSize >= 6); return;
    case RtTag::UnicodeString: w.WriteInteger(ContextTag(16), e.value); return;
    case RtTag::UtcTime: w.WriteNull(ContextTag(17)); return;
    default: w.WriteNull(ContextTag(3)); return;
    }
}

} // namespace

int CMmsServer::DefaultGetNameList(CIndication& ind)
{
    CServerConnection* c = Connection(ind.Connection());
    if (!c) return RespondError(ind, ErrorClass::kOthers, 0);
    const SGetNameListRequest& r = ind.getNameList;
    SDomain* dom = nullptr;
    if (r.scope == Mms::Scope::Domain) {
        dom = m_vmd.FindDomain(r.domain);
        if (!dom) return RespondError(ind, ErrorClass::kDefinition, 1);   // object-undefined
    }
    NameClass cls = NameClass::Domain;
    switch (r.objectClass) {
    case ObjectClass::kDomain: cls = NameClass::Domain; break;
    case ObjectClass::kNamedVariable: cls = NameClass::Variable; break;
    case ObjectClass::kNamedVariableList: cls = NameClass::List; break;
    case ObjectClass::kJournal: cls = NameClass::Journal; break;
    default: return RespondError(ind, ErrorClass::kAccess, 1);   // object-access-unsupported
    }
    const std::vector<std::string>& all = m_vmd.SortedNames(cls, ToVmdScope(r.scope), dom, &c->aaObjects);
    // The page starts after the name given, whether or not that name still
    // exists.
    std::size_t start = r.continueAfter ? FirstNameAfter(all, *r.continueAfter) : 0;
    SGetNameListResponse resp;
    std::size_t pduSize = static_cast<std::size_t>(c->negotiated.localDetail);
    std::size_t budget = pduSize > kNameListOverhead ? pduSize - kNameListOverhead : 0;
    std::size_t used = 0;
    for (std::size_t i = start; i < all.size(); ++i) {
        if (used + NameCost(all[i]) > budget || resp.names.size() >= kMaxNameListPage) {
            resp.moreFollows = true;
            break;
        }
        used += NameCost(all[i]);
        resp.names.push_back(all[i]);
    }
    // A page without a name that says more follows would be asked for
    // again and again: a name that does not fit the PDU size is refused.
    if (resp.names.empty() && resp.moreFollows) return RespondError(ind, ErrorClass::kResource, 0);
    int rc = SendResponse(ind.Connection(), ind.InvokeId(),
                          [&](CBerWriter& w) { EncodeGetNameListResponse(w, resp); });
    FinishIndication(ind);
    return rc;
}

int CMmsServer::DefaultGetVarAttr(CIndication& ind)
{
    CServerConnection* c = Connection(ind.Connection());
    SVariable* var = nullptr;
    std::size_t element = 0;
    std::int32_t shift = 0;
    SVariableRef ref{ind.name, {}};
    if (!c || ResolveVariable(m_vmd, *c, ref, var, element, shift) != 0)
        return RespondError(ind, ErrorClass::kAccess, 2);   // object-non-existent
    int rc = SendResponse(ind.Connection(), ind.InvokeId(), [&](CBerWriter& w) {
        std::size_t m = w.Begin(ContextTag(Service::kGetVariableAccessAttributes, true));
        w.WriteBoolean(ContextTag(0), false);
        std::size_t t = w.Begin(ContextTag(2, true));
        WriteTypeSpec(w, var->type, element);
        w.End(t);
        w.End(m);
    });
    FinishIndication(ind);
    return rc;
}

int CMmsServer::DefaultGetDomainAttr(CIndication& ind)
{
    if (!m_vmd.FindDomain(ind.domain)) return RespondError(ind, ErrorClass::kDefinition, 1);
    SDomainAttributes a;
    int rc = SendResponse(ind.Connection(), ind.InvokeId(),
                          [&](CBerWriter& w) { EncodeGetDomainAttrResponse(w, a); });
    FinishIndication(ind);
    return rc;
}

int CMmsServer::DefaultDefineNvl(CIndication& ind)
{
    CServerConnection* c = Connection(ind.Connection());
    if (!c) return RespondError(ind, ErrorClass::kOthers, 0);
    const SDefineNvlRequest& r = ind.defineNvl;
    SDomain* dom = nullptr;
    if (r.name.scope == Mms::Scope::Domain && !(dom = m_vmd.FindDomain(r.name.domain)))
        return RespondError(ind, ErrorClass::kDefinition, 1);
    if (FindList(m_vmd, *c, r.name)) return RespondError(ind, ErrorClass::kDefinition, 5);  // object-exists
    std::vector<MmsKit::SObjectName> members;
    for (const SVariableRef& v : r.variables) {
        SVariable* var = nullptr;
        std::size_t element = 0;
        std::int32_t shift = 0;
        if (!v.alternate.empty() || ResolveVariable(m_vmd, *c, v, var, element, shift) != 0)
            return RespondError(ind, ErrorClass::kDefinition, 2);   // object-undefined member
        members.push_back({ToVmdScope(v.name.scope), v.name.domain, v.name.item});
    }
    if (!m_vmd.AddList(ToVmdScope(r.name.scope), dom, r.name.item, std::move(members), true, true, &c->aaObjects))
        return RespondError(ind, ErrorClass::kResource, 3);   // capability-unavailable
    int rc = SendResponse(ind.Connection(), ind.InvokeId(), [&](CBerWriter& w) { EncodeDefineNvlResponse(w); });
    FinishIndication(ind);
    return rc;
}

int CMmsServer::DefaultGetNvlAttr(CIndication& ind)
{
    CServerConnection* c = Connection(ind.Connection());
    SNamedVariableList* list = c ? FindList(m_vmd, *c, ind.name) : nullptr;
    if (!list) return RespondError(ind, ErrorClass::kAccess, 2);
    SNvlAttributes a;
    a.deletable = list->deletable;
    for (const auto& m : list->members) a.variables.push_back(ToVariableRef(m));
    int rc = SendResponse(ind.Connection(), ind.InvokeId(), [&](CBerWriter& w) { EncodeGetNvlAttrResponse(w, a); });
    FinishIndication(ind);
    return rc;
}

int CMmsServer::DefaultDeleteNvl(CIndication& ind)
{
    CServerConnection* c = Connection(ind.Connection());
    if (!c) return RespondError(ind, ErrorClass::kOthers, 0);
    SDeleteNvlResponse resp;
    // A list a control block uses stays, and the request deletes nothing:
    // the block would otherwise report through a member table that is gone.
    for (const Mms::SObjectName& n : ind.deleteNvl.names) {
        SDomain* dom = n.scope == Mms::Scope::Domain ? m_vmd.FindDomain(n.domain) : nullptr;
        const SNamedVariableList* list =
            n.scope == Mms::Scope::Domain && !dom ? nullptr : m_vmd.FindList(ToVmdScope(n.scope), dom, n.item, &c->aaObjects);
        if (list != nullptr && m_listInUse && m_listInUse(*list))
            return RespondError(ind, ErrorClass::kAccess, 3);   // object-access-denied
    }
    for (const Mms::SObjectName& n : ind.deleteNvl.names) {
        SDomain* dom = n.scope == Mms::Scope::Domain ? m_vmd.FindDomain(n.domain) : nullptr;
        if (n.scope == Mms::Scope::Domain && !dom) continue;
        if (!m_vmd.FindList(ToVmdScope(n.scope), dom, n.item, &c->aaObjects)) continue;
        ++resp.matched;
        if (m_vmd.DeleteList(ToVmdScope(n.scope), dom, n.item, &c->aaObjects) == 0) ++resp.deleted;
    }
    int rc = SendResponse(ind.Connection(), ind.InvokeId(), [&](CBerWriter& w) { EncodeDeleteNvlResponse(w, resp); });
    FinishIndication(ind);
    return rc;
}

namespace {
SJournal* FindJournal(CVmd& vmd, const Mms::SObjectName& n)
{
    if (n.scope != Mms::Scope::Domain) return nullptr;
    SDomain* d = vmd.FindDomain(n.domain);
    return d ? vmd.FindJournal(d, n.item) : nullptr;
}
} // namespace

int CMmsServer::DefaultReadJournal(CIndication& ind)
{
    SJournal* j = FindJournal(m_vmd, ind.readJournal.journal);
    if (!j) return RespondError(ind, ErrorClass::kAccess, 2);
    SReadJournalResponse resp;
    CServerConnection* c = Connection(ind.Connection());
    std::size_t budget = c ? static_cast<std::size_t>(c->negotiated.localDetail) / 2 : 4096;
    std::size_t used = 0;
    for (const MmsKit::SJournalEntry& e : j->entries) {
        Mms::SJournalEntry out;
        out.entryId.assign(std::begin(e.entryId), std::end(e.entryId));
        out.occurrence = {e.msOfDay, true, e.days};
        for (const auto& v : e.variables) {
            CBerReader r(v.data);
            SMmsData d;
            if (DecodeData(r, d) == BerStatus::Ok) out.variables.emplace_back(v.tag, std::move(d));
            used += v.data.size() + v.tag.size() + 8;
        }
        used += 32;
        if (used > budget) {
            resp.moreFollows = true;
            break;
        }
        resp.entries.push_back(std::move(out));
    }
    int rc = SendResponse(ind.Connection(), ind.InvokeId(), [&](CBerWriter& w) { EncodeReadJournalResponse(w, resp); });
    FinishIndication(ind);
    return rc;
}

int CMmsServer::DefaultInitializeJournal(CIndication& ind)
{
    SJournal* j = FindJournal(m_vmd, ind.name);
    if (!j) return RespondError(ind, ErrorClass::kAccess, 2);
    std::uint32_t n = static_cast<std::uint32_t>(j->entries.size());
    j->entries.clear();
    return RespondInitializeJournal(ind, n);
}

int CMmsServer::DefaultReportJournalStatus(CIndication& ind)
{
    SJournal* j = FindJournal(m_vmd, ind.name);
    if (!j) return RespondError(ind, ErrorClass::kDefinition, 1);
    return RespondReportJournalStatus(ind, {static_cast<std::uint32_t>(j->entries.size()), false});
}

} // namespace MmsKit::Server

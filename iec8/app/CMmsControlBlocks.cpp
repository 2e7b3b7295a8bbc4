#include "CMmsControlBlocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "CIec61850Diagnosis.h"
#include "CMmsTimer.h"
#include "CUtcTimeStamp.h"
#include "CallError.h"
#include "MemIds.h"
#include "MemMgmt.h"
#include "MmsComponentValues.h"
#include "MmsCppApi.h"
#include "Stdio.h"
#include "Tick.h"

namespace MMS {

using MmsReports::RptCtrl;
namespace P = Platform;

namespace {

// The block's attributes as the diagnosis shows them: OptFlds and TrgOps as
// "0"/"1" texts, the first bit first. Registering (kind 0) answers the slot,
// the block's diagnosis id.
int ReportToDiagnosis(const RptCtrl* rpt, int diagId, int kind)
{
    const MmsReports::RcbAttrs& a = rpt->client.attrs;
    const std::string optFlds = MmsReports::RptBitsText(a.OptFlds, 10);
    const std::string trgOps = MmsReports::RptBitsText(&a.TrgOps, 6);
    SDiagReportRecord record;
    record.cbRef = rpt->name.c_str();
    record.rptId = a.RptID.c_str();
    record.rptEna = a.RptEna;
    record.datSet = a.DatSet.c_str();
    record.datSetMembers = static_cast<std::uint32_t>(rpt->members.size());
    record.confRev = a.ConfRev;
    record.optFlds = optFlds.c_str();
    record.bufTm = a.BufTm;
    record.trgOps = trgOps.c_str();
    record.intgPd = a.IntgPd;
    CIec61850Diagnosis& diagnosis = CIec61850Diagnosis::GetInstance();
    if (kind == 0) return diagnosis.AddReport(record);
    diagnosis.UpdateReport(record, diagId, kind);
    return diagId;
}

// A report timer over the module's MMS timers: its expiry calls the
// engine's callback with the kind and the block on the timer task.
class CRptTimer : public MmsReports::IRptTimer {
public:
    static CRptTimer* Create(int kind, MmsReports::RptTimerCallback cb, RptCtrl* rpt)
    {
        auto* t = new (std::nothrow) CRptTimer(kind, cb, rpt);
        if (t == nullptr) return nullptr;
        t->m_timer = CMmsTimer::Create(static_cast<std::uint32_t>(kind), &CRptTimer::Expired, t);
        if (t->m_timer == nullptr) {
            CallError(2047, 0, 100, "MmsCppApi: CMmsTimer could not be created");
            delete t;
            return nullptr;
        }
        return t;
    }
    ~CRptTimer() override { MmsCppApi_TimerDelete(m_timer); }
    CRptTimer(const CRptTimer&) = delete;
    CRptTimer& operator=(const CRptTimer&) = delete;
    void Start(std::uint32_t ms) override { MmsCppApi_TimerStart(m_timer, static_cast<std::int32_t>(ms)); }
    void Stop() override { MmsCppApi_TimerStop(m_timer); }
    bool IsRunning() const override { return MmsCppApi_TimerIsRunning(m_timer); }

private:
    CRptTimer(int kind, MmsReports::RptTimerCallback cb, RptCtrl* rpt) : m_kind(kind), m_cb(cb), m_rpt(rpt) {}
    static void Expired(std::uint32_t, void* self)
    {
        auto* t = static_cast<CRptTimer*>(self);
        if (t->m_cb != nullptr) t->m_cb(t->m_kind, t->m_rpt);
    }
    int m_kind;
    MmsReports::RptTimerCallback m_cb;
    RptCtrl* m_rpt;
    CMmsTimer* m_timer = nullptr;
};

std::uint32_t TickMs()
{
    return static_cast<std::uint32_t>(P::tick64Get() * 1000u / static_cast<std::uint64_t>(P::sysClkRateGet()));
}

const char* Text(const OptText& t) { return t ? t->c_str() : ""; }

// The variable "domain/name" (a name without domain: VMD scope).
MmsKit::SVariable* FindNamed(MmsKit::CVmd& vmd, const std::string& joined)
{
    const std::size_t slash = joined.find('/');
    if (slash == std::string::npos) return vmd.FindVariable(MmsKit::Scope::Vmd, nullptr, joined);
    const MmsKit::SDomain* domain = vmd.FindDomain(std::string_view(joined).substr(0, slash));
    return domain != nullptr ? vmd.FindVariable(MmsKit::Scope::Domain, domain, joined.substr(slash + 1)) : nullptr;
}

// The functional constraint of an element of a logical node's type: the
// name of the component at the first level that holds it; empty for the
// variable itself.
std::string_view FcOf(MmsKit::RtSpan type, std::size_t index)
{
    std::size_t at = 1;
    while (at < type.size() && at <= index) {
        const std::size_t end = MmsKit::SkipElement(type, at);
        if (index < end) return type[at].name != nullptr ? std::string_view(type[at].name) : std::string_view();
        at = end;
    }
    return {};
}

bool MappedFc(const std::string& fc)
{
    for (std::size_t s = 0; s + 1 < kMappingSlots; ++s)
        if (fc == CMmsMapping::kFcOrder[s]) return true;
    return false;
}

}  // namespace

CMmsControlBlocks::~CMmsControlBlocks() { Destroy(); }

void CMmsControlBlocks::Destroy()
{
    if (!m_created) return;
    MmsReports::mvl61850_rpt_destroy_all();
    m_created = false;
    m_entries.clear();
    m_byKey.clear();
    m_flush.clear();
}

int CMmsControlBlocks::Create(const SIec8ParDbImage& image, const SControlBlockEnvironment& env)
{
    if (env.server == nullptr || env.vmd == nullptr || env.types == nullptr) return -1;
    Destroy();
    // The buffered-report memory; without it the blocks have no timers and
    // no ring (the engine's rule), their attributes still answer.
    m_brcbMemory.reset(new (MemConsumer::COM_IEC8_BRCB, MemPool::IEC8_Common_C)
                           std::uint8_t[MmsReports::kBrcbMemorySize]());
    if (!m_brcbMemory) {
        CallError(3205, 0, 100, "MMS: Unable to get enough memory for Bufferd Reporting");
        P::printf("ERROR (MMS_REPORTS) - MMS: Unable to get enough memory for Bufferd Reporting\n");
    }
    MmsReports::SRptEnv e;
    e.server = env.server;
    e.vmd = env.vmd;
    e.types = env.types;
    e.edition = static_cast<int>(env.edition);
    e.createTimer = [](int kind, MmsReports::RptTimerCallback cb, RptCtrl* rpt) -> MmsReports::IRptTimer* {
        return CRptTimer::Create(kind, cb, rpt);
    };
    e.pipeWrite = [post = env.postReport](const void* msg, std::size_t len) -> int {
        void* block = nullptr;
        if (len != sizeof block || !post) return -1;
        std::memcpy(&block, msg, sizeof block);
        return post(block) ? static_cast<int>(len) : -1;
    };
    e.callError = [](int id, const char* text) { CallError(id, 0, 100, "%s", text); };
    e.debugTrace = [](const char* line) { TracePrintf("%s", line); };
    e.mmsTrace = [](const char* line) { MmsCppApi_Trace(0, "%s", line); };
    e.mmsTraceEnabled = MmsCppApi_TraceEnabled;
    e.linkDataSet = [this](RptCtrl* rpt) { return LinkDataSet(rpt); };
    e.unlinkDataSet = [this](RptCtrl* rpt) { UnlinkDataSet(rpt); };
    e.diagRegister = [](const RptCtrl* rpt) { return ReportToDiagnosis(rpt, -1, 0); };
    e.diagUpdate = [](int diagId, int code, const RptCtrl* rpt) { ReportToDiagnosis(rpt, diagId, code); };
    e.tickMs = TickMs;
    e.utcNow = [](std::int64_t& seconds, std::uint32_t& ms) {
        const CUtcTimeStamp now = CUtcTimeStamp::Now();
        seconds = now.GetSeconds();
        ms = static_cast<std::uint32_t>((std::uint64_t{now.GetFraction()} * 1000u) >> 24);
    };
    e.brcbMemory = m_brcbMemory.get();
    MmsReports::mvl61850_rpt_setup(e);
    m_created = true;
    MmsReports::mvlu_rpt_install_leaves(*env.server, env.server->ReadLeaves(), env.server->WriteLeaves());

    int created = 0;
    CreateReports(image, *env.vmd, created);
    CreateReportEntries(image, *env.vmd);
    WriteGoCbs(image, *env.vmd, env.edition);
    return created;
}

void CMmsControlBlocks::CreateReports(const SIec8ParDbImage& image, MmsKit::CVmd& vmd, int& created)
{
    for (const SParDbRcb& r : image.rcbs) {
        const std::string name = r.name.value_or("");
        const MmsKit::SDomain* domain = r.lnDomain ? vmd.FindDomain(*r.lnDomain) : nullptr;
        MmsKit::SVariable* base =
            domain != nullptr && r.lnName ? vmd.FindVariable(MmsKit::Scope::Domain, domain, *r.lnName) : nullptr;
        if (base == nullptr || name.empty()) {
            CallError(kErrRcbBase, 0, 100, "CIEC8ParDB: Unable to find base va for RCB %s", name.c_str());
            continue;
        }
        MmsKit::SNamedVariableList* dataSet = nullptr;
        if (r.dataSetName) {
            const MmsKit::SDomain* dsDomain = r.dataSetDomain ? vmd.FindDomain(*r.dataSetDomain) : nullptr;
            dataSet = dsDomain != nullptr ? vmd.FindList(MmsKit::Scope::Domain, dsDomain, *r.dataSetName)
                                          : vmd.FindList(MmsKit::Scope::Vmd, nullptr, *r.dataSetName);
        }
        RptCtrl* rpt = MmsReports::mvl61850_rcb_create(
            name.c_str(), r.alias ? r.alias->c_str() : nullptr, base, r.kind, 1, Text(r.rptId), dataSet,
            r.optFlds.data(), r.bufTm, r.trgOps, r.intgPd, r.confRev, r.reservedClient ? r.reservedClient->c_str() : nullptr,
            r.memoryShare);
        if (rpt == nullptr) {
            CallError(kErrRcbCreate, 0, 100, "CIEC8ParDB: RCB %s creation failed", name.c_str());
            continue;
        }
        if (MmsReports::mvl61850_rcb_init(rpt) != 0) {
            CallError(kErrRcbInit, 0, 100, "CIEC8ParDB: RCB %s initialization failed", name.c_str());
            continue;
        }
        rpt->linked = r.linked;
        ++created;
    }
}

void CMmsControlBlocks::CreateReportEntries(const SIec8ParDbImage& image, MmsKit::CVmd& vmd)
{
    m_entries.clear();
    m_byKey.clear();
    m_flush.clear();
    for (const SParDbMappingEntry& me : image.mappingEntries) {
        MmsKit::SVariable* var = me.variable ? FindNamed(vmd, *me.variable) : nullptr;
        if (var == nullptr || m_byKey.count({var, me.elementIndex}) != 0) continue;
        SEntry entry;
        entry.variable = var;
        entry.first = me.elementIndex;
        entry.count = me.elementCount;
        for (const SParDbReportEntry& re : me.reportEntries) {
            RptCtrl* rpt = re.rcbName ? MmsReports::mvl61850_rpt_find_by_name(re.rcbName->c_str()) : nullptr;
            if (rpt == nullptr) {
                // The entry is skipped at every change.
                CallError(kErrRptCtrl, 0, 100, "CIEC8ParDB: Unable to find rptCtrl for %s", Text(re.rcbName));
                continue;
            }
            if (re.memberIndex > 0xFFFF || re.elementOffset > 0xFFFF) {
                CallError(kErrRptCtrl, 0, 100, "CIEC8ParDB: report entry for %s out of range (member %u, offset %u)",
                          Text(re.rcbName), re.memberIndex, re.elementOffset);
                continue;
            }
            entry.reports.emplace_back(rpt, static_cast<std::uint16_t>(re.memberIndex),
                                       static_cast<std::uint16_t>(re.elementOffset));
        }
        m_byKey[{var, entry.first}] = m_entries.size();
        m_entries.push_back(std::move(entry));
    }
}

void CMmsControlBlocks::WriteGoCbs(const SIec8ParDbImage& image, MmsKit::CVmd& vmd, std::uint32_t edition)
{
    using MmsKit::RtTag;
    for (const SParDbGoCb& g : image.goCbs) {
        const MmsKit::SDomain* domain = g.domain ? vmd.FindDomain(*g.domain) : nullptr;
        MmsKit::SSubVariable block, ext;
        const bool found =
            domain != nullptr && g.name && g.extensionName &&
            vmd.FindSubVariable(MmsKit::Scope::Domain, domain, *g.name, block) == 0 && block.variable != nullptr &&
            vmd.FindSubVariable(MmsKit::Scope::Vmd, nullptr, *g.extensionName, ext) == 0 && ext.variable != nullptr;
        if (!found) {
            CallError(edition == 1 ? kErrGoCbEd1 : kErrGoCbEd2, 0, 100, "CIEC8ParDB: Unable to create va for GoCb %s/%s",
                      Text(g.domain), Text(g.name));
            continue;
        }
        PutComponentBytes(ext, "Mintime", RtTag::Unsigned, &g.minTime, 4);
        PutComponentBytes(ext, "Maxtime", RtTag::Unsigned, &g.maxTime, 4);
        PutComponentText(block, "DatSet", Text(g.datSet));
        PutComponentText(block, "GoID", Text(g.goId));
        PutComponentBytes(block, "ConfRev", RtTag::Unsigned, &g.confRev, 4);
        const std::uint8_t ndsCom = g.ndsCom != 0 ? 1 : 0;
        PutComponentBytes(block, "NdsCom", RtTag::Boolean, &ndsCom, 1);
        PutDstAddress(block, g.mac, g.vlan, g.appId);
    }
}

void CMmsControlBlocks::ValueChanged(const SMappingEntry& entry, std::uint32_t element, std::uint8_t reason)
{
    const auto it = m_byKey.find({entry.variable, entry.elementIndex});
    if (it == m_byKey.end()) return;
    for (CMmsReportEntry& r : m_entries[it->second].reports) {
        if (!r.ValueChange(reason, element)) continue;
        const bool listed =
            std::any_of(m_flush.begin(), m_flush.end(), [&](RptCtrl* f) { return f == r.Rpt(); });
        if (!listed) m_flush.push_back(r.Rpt());
    }
}

void CMmsControlBlocks::Flush()
{
    std::vector<RptCtrl*> due;
    due.swap(m_flush);
    for (RptCtrl* rpt : due) CMmsReportEntry(rpt, 0, 0).Flush();
}

int CMmsControlBlocks::LinkDataSet(RptCtrl* rpt)
{
    if (rpt == nullptr || rpt->dsNvl == nullptr || rpt->members.size() != rpt->dsNvl->members.size() ||
        rpt->members.empty())
        return -1;
    int result = -1;
    for (std::size_t m = 0; m < rpt->members.size(); ++m) {
        const MmsKit::SObjectName& name = rpt->dsNvl->members[m];
        if (name.scope == MmsKit::Scope::Domain && name.domain.empty()) {
            UnlinkDataSet(rpt);
            return -1;
        }
        const MmsReports::RptMember& member = rpt->members[m];
        const std::string_view fc = FcOf(member.var->type, member.element);
        bool found = false;
        for (auto it = m_byKey.lower_bound({member.var, 0}); it != m_byKey.end() && it->first.first == member.var;
             ++it) {
            SEntry& e = m_entries[it->second];
            const std::size_t end = std::size_t{e.first} + e.count;
            const bool entryInMember = e.first >= member.element && end <= member.elementEnd;
            const bool memberInEntry = member.element >= e.first && member.elementEnd <= end;
            if ((!entryInMember && !memberInEntry) || fc.empty() || FcOf(e.variable->type, e.first) != fc) continue;
            found = true;
            const std::size_t offset = entryInMember ? e.first - member.element : member.element - e.first;
            const bool known = std::any_of(e.reports.begin(), e.reports.end(), [&](const CMmsReportEntry& r) {
                return r.Rpt() == rpt && r.MemberIndex() == m && r.ElementOffset() == offset;
            });
            if (!known)
                e.reports.emplace_back(rpt, static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(offset));
        }
        if (found) {
            result = 0;
            continue;
        }
        // No mapping entry: a member of a served functional constraint is
        // reported and skipped (the others stay linked); one the mapping
        // does not serve can never be reported, so the link fails.
        const std::size_t dollar = name.item.find('$');
        const std::string itemFc = dollar == std::string::npos ? std::string() : name.item.substr(dollar + 1, 2);
        if (dollar != std::string::npos && !MappedFc(itemFc)) {
            CallError(4829, 0, 100, "CMmsMapping: No Mapping Entry Found for Reference %s/%s", name.domain.c_str(),
                      name.item.c_str());
            UnlinkDataSet(rpt);
            return -1;
        }
        CallError(dollar == std::string::npos ? 4042 : 2649, 0, 100,
                  "CMmsMapping: No Mapping Entry Found for Reference %s/%s", name.domain.c_str(), name.item.c_str());
    }
    return result;
}

void CMmsControlBlocks::UnlinkDataSet(RptCtrl* rpt)
{
    if (rpt == nullptr) return;
    rpt->linked = 0;
    for (SEntry& e : m_entries)
        std::erase_if(e.reports, [rpt](const CMmsReportEntry& r) { return r.Rpt() == rpt; });
    std::erase(m_flush, rpt);
}

std::size_t CMmsControlBlocks::ReportEntryCount(const MmsKit::SVariable* variable, std::uint32_t firstElement) const
{
    const auto it = m_byKey.find({variable, firstElement});
    return it == m_byKey.end() ? 0 : m_entries[it->second].reports.size();
}

}  // namespace MMS

// Report control blocks: creation, data-set binding, the service step,
// association loss, and buffered sending with the entry ring.
#include "mvl61850_rpt.h"

#include "MmsDataCodec.h"

#include <algorithm>
#include <cstring>

namespace MmsReports {

using namespace MmsKit;

namespace {

std::vector<RptCtrl*> g_rpts;
bool g_hookRegistered = false;
// Sum of the buffered blocks' memory shares in percent. The shares come as
// 32-bit floats, each the block's percentage divided by its instance count,
// so shares that add up to exactly 100 % in the file can sum to a little
// more (50/7 fourteen times gives 100.000015). Sums within kShareRounding of
// 100 are taken as 100; the region handed out is clamped to its size anyway.
double g_sharesUsed = 0.0;
constexpr double kShareRounding = 1e-3;
std::size_t g_regionUsed = 0;

constexpr const char* kRtypNames[14] = {"RTYP_BOOL",   "RTYP_INT8U",  "RTYP_INT16U",  "RTYP_INT32U", "RTYP_VSTR65",
                                        "RTYP_BTIME6", "RTYP_OSTR8",  "RTYP_VSTR32",  "RTYP_BVSTR6", "RTYP_BVSTR8",
                                        "RTYP_BVSTR10", "RTYP_BSTR6", "RTYP_BSTR8",   "RTYP_VSTR129"};
constexpr const char* kRtypTexts[14] = {"Bool",      "Ubyte",     "Ushort",    "Ulong",    "Vstring65",
                                        "Btime6",    "Ostring8",  "Vstring32", "Bvstring6", "Bvstring8",
                                        "Bvstring10", "Bstring6", "Bstring8",  "Vstring129"};

// Buffered entry layout.
constexpr std::size_t kEntHeader = 38;
constexpr std::size_t kOffN = 16, kOffMemberTable = 20, kOffLengthTable = 24, kOffNextMember = 28,
                      kOffSubSeq = 32, kOffTotal = 34;

std::uint32_t Get32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
std::uint16_t Get16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

void FormatOwner(std::uint32_t addr, std::uint16_t port, std::string& out)
{
    char a[20], p[8], both[32];
    std::snprintf(a, sizeof a, "%d.%d.%d.%d", static_cast<int>(addr >> 24), static_cast<int>((addr >> 16) & 0xFF),
                  static_cast<int>((addr >> 8) & 0xFF), static_cast<int>(addr & 0xFF));
    std::snprintf(p, sizeof p, "%d", port);
    std::snprintf(both, sizeof both, "%s:%s", a, p);
    out = both;
}

bool ResolveTypes(RptCtrl* rpt)
{
    CTypeRegistry* types = RptEnv().types;
    if (!types) return false;
    for (int i = 0; i < 14; ++i) {
        std::uint32_t id = 0;
        if (types->FindByName(kRtypNames[i], id) != 0 && types->CreateFromText(kRtypTexts[i], kRtypNames[i], id) != 0)
            return false;
        rpt->rtypIds[i] = id;
    }
    return true;
}

} // namespace

void RptStopTimer(RptCtrl* rpt, int kind)
{
    IRptTimer* t = rpt->Timer(kind);
    if (t && t->IsRunning()) t->Stop();
}

void RptStopIntegrity(RptCtrl* rpt)
{
    RptStopTimer(rpt, RPT_TIMER_INTEGRITY);
    RptLog("INFO (MMS_REPORTS) - Integrity timer stopped");
    rpt->integrityExpired = 0;
}

void RptOwnerText(int conn, std::string& out)
{
    const Server::CServerConnection* c = RptEnv().server ? RptEnv().server->Connection(conn) : nullptr;
    if (c) FormatOwner(c->peerAddress, c->peerPort, out);
    else out.clear();
}

const std::vector<RptCtrl*>& mvl61850_rpt_list() { return g_rpts; }

void mvl61850_rpt_setup(const SRptEnv& env)
{
    RptEnv() = env;
    g_hookRegistered = false;
    g_sharesUsed = 0.0;
    g_regionUsed = 0;
}

RptCtrl* mvl61850_rcb_create(const char* name, const char* aliasName, SVariable* baseVar, std::uint8_t kind,
                             std::uint8_t flag, const char* rptId, SNamedVariableList* dataSet,
                             const std::uint8_t optFlds[2], std::uint32_t bufTm, std::uint8_t trgOps,
                             std::uint32_t intgPd, std::uint32_t confRev, const char* reservingClient,
                             float memoryShare)
{
    if (!g_hookRegistered && RptEnv().server) {
        RptEnv().server->AddAssociationLostHook([](int conn) { mvl61850_rpt_assoc_lost(conn); });
        // A data set a block is bound to cannot be deleted.
        RptEnv().server->SetListInUse([](const SNamedVariableList& list) {
            return std::any_of(g_rpts.begin(), g_rpts.end(), [&](const RptCtrl* r) { return r->dsNvl == &list; });
        });
        g_hookRegistered = true;
    }
    if (!name) return nullptr;
    auto* rpt = new (std::nothrow) RptCtrl;
    if (!rpt) return nullptr;
    rpt->name = name;
    if (aliasName) rpt->aliasName = aliasName;
    rpt->baseVar = baseVar;
    rpt->rcb_type = kind;
    rpt->flag = flag;
    rpt->client.rpt = rpt;
    RcbAttrs& a = rpt->A();
    a.MaxOutReports = 255;
    if (rptId) a.RptID = rptId;
    if (optFlds) {
        a.OptFlds[0] = optFlds[0];
        a.OptFlds[1] = static_cast<std::uint8_t>(optFlds[1] & 0xC0);
    }
    BitSet(a.OptFlds, OPT_RESERVED, false);
    a.BufTm = std::min(bufTm, kMaxBufTm);
    a.TrgOps = static_cast<std::uint8_t>((trgOps | 0x04) & 0x7C);   // GI set, reserved cleared, 6 bits
    a.IntgPd = (intgPd != 0 && intgPd < 1000) ? 1000 : intgPd;
    a.ConfRev = confRev;
    if (reservingClient) {
        a.reservedByConfig = 1;
        a.Resv = 1;
        a.ResvTms = -1;
        a.Owner = reservingClient;
    }
    a.Memory = memoryShare;
    if (dataSet && mvl61850_dataset_bind(rpt, dataSet) != 0) {
        RptError(2797, "Report creation failed: Unable to create dataset");
        delete rpt;
        return nullptr;
    }
    if (RptEnv().diagRegister) rpt->diagId = RptEnv().diagRegister(rpt);
    g_rpts.push_back(rpt);
    return rpt;
}

int mvl61850_rcb_init(RptCtrl* rpt)
{
    if (!rpt) return 1;
    SRptEnv& env = RptEnv();
    auto fail = [&] {
        g_rpts.erase(std::remove(g_rpts.begin(), g_rpts.end(), rpt), g_rpts.end());
        mvl61850_dataset_free(rpt);
        for (IRptTimer* t : rpt->timers) delete t;
        delete rpt;
        return 1;
    };
    if (!env.brcbMemory) return 0;
    if (rpt->Buffered()) {
        const double sum = g_sharesUsed + static_cast<double>(rpt->A().Memory);
        if (!(sum <= 100.0 + kShareRounding)) {
            RptError(2791, "Report creation failed: Sum of BRCB entry memory exceeds 100%%");
            return fail();
        }
        std::size_t bytes = static_cast<std::size_t>(static_cast<double>(kBrcbMemorySize) * rpt->A().Memory / 100.0);
        if (g_regionUsed + bytes > kBrcbMemorySize) bytes = kBrcbMemorySize - g_regionUsed;
        g_sharesUsed = sum;
        rpt->buf.region = env.brcbMemory + g_regionUsed;
        rpt->buf.regionSize = bytes;
        g_regionUsed += bytes;
        rpt->buf.ring.Create({rpt->buf.region, bytes});
    }
    auto make = [&](int kind) { return env.createTimer ? env.createTimer(kind, TimCallBk, rpt) : nullptr; };
    if (!(rpt->timers[0] = make(RPT_TIMER_BUFTM))) {
        RptError(2792, "Report creation failed: Unable to create BuffTime timer");
        return fail();
    }
    if (!(rpt->timers[1] = make(RPT_TIMER_INTEGRITY))) {
        RptLog("ERROR (MMS_REPORTS) - Report creation failed: Unable to create Integrity timer");
        return fail();
    }
    if (rpt->Buffered() && !(rpt->timers[2] = make(RPT_TIMER_HISTORY))) {
        RptError(2794, "Report creation failed: Unable to create History timer");
        return fail();
    }
    if (rpt->Buffered() && !rpt->A().reservedByConfig && !(rpt->timers[3] = make(RPT_TIMER_RESV))) {
        RptError(2795, "Report creation failed: Unable to create ResvTms timer");
        return fail();
    }
    // The block element: the path after the first "/" inside the base variable.
    const char* slash = std::strchr(rpt->name.c_str(), '/');
    if (!rpt->baseVar || !slash) return fail();
    std::string path(slash + 1);
    std::size_t dollar = path.find('$');
    if (dollar == std::string::npos) return fail();
    std::size_t idx = 0;
    if (FindComponent(rpt->baseVar->type, 0, path.substr(dollar + 1), idx) != 0 ||
        rpt->baseVar->type[idx].tag != RtTag::StructStart)
        return fail();
    rpt->blockElement = idx;
    rpt->blockElementEnd = SkipElement(rpt->baseVar->type, idx);
    if (!rpt->aliasName.empty() && env.edition == 1) {
        std::size_t last = path.rfind('$');
        if (last != std::string::npos && last >= 2 + dollar) {
            std::string ex = path;
            ex.replace(last - 2, 2, "EX");
            std::size_t e = 0;
            if (FindComponent(rpt->baseVar->type, 0, ex.substr(dollar + 1), e) == 0) {
                rpt->extElement = e;
                rpt->extElementEnd = SkipElement(rpt->baseVar->type, e);
            }
        }
    }
    if (!ResolveTypes(rpt)) {
        RptError(2796, "Report creation failed: Cannot find Report Control Block types");
        return fail();
    }
    if (rpt->Buffered() && rpt->dsNvl) rpt->buf.bufferWhileDisabled = 1;
    if (!rpt->Buffered()) {
        BitSet(rpt->A().OptFlds, OPT_BUFOVFL, false);
        BitSet(rpt->A().OptFlds, OPT_ENTRYID, false);
    } else if (rpt->dsNvl && rpt->A().IntgPd != 0 && BitGet(&rpt->A().TrgOps, TRG_INTEGRITY)) {
        rpt->timers[1]->Start(rpt->A().IntgPd);
        RptLog("INFO (MMS_REPORTS) - Integrity timer armed with timeout: %d ms", static_cast<int>(rpt->A().IntgPd));
    }
    rpt->initialised = true;
    return 0;
}

RptCtrl* mvl61850_rpt_find_by_name(const char* name)
{
    if (!name) return nullptr;
    for (RptCtrl* r : g_rpts)
        if (r->name == name) return r;
    return nullptr;
}

int mvl61850_dataset_bind(RptCtrl* rpt, SNamedVariableList* nvl)
{
    if (rpt->dsNvl) return 1;
    if (!nvl) return 0;
    CVmd* vmd = RptEnv().vmd;
    if (!vmd) return 1;
    std::vector<RptMember> members;
    for (const SObjectName& o : nvl->members) {
        const SDomain* dom = nullptr;
        if (o.scope == Scope::Domain && !(dom = vmd->FindDomain(o.domain))) return 1;
        SSubVariable sub;
        const SAssociationObjects* aa = nullptr;
        if (o.scope == Scope::Association && rpt->client.owner >= 0 && RptEnv().server) {
            const Server::CServerConnection* c = RptEnv().server->Connection(rpt->client.owner);
            if (c) aa = &c->aaObjects;
        }
        if (vmd->FindSubVariable(o.scope, dom, o.item, sub, aa) != 0 || !sub.variable) return 1;
        RptMember m;
        m.var = sub.variable;
        m.element = sub.element;
        m.elementEnd = SkipElement(sub.variable->type, sub.element);
        m.offset = sub.offset;
        m.size = sub.dataSize;
        m.lastData.assign(m.size, 0);
        m.elemMask.assign((m.elementEnd - m.element + 7) / 8, 0);
        std::string ref = o.scope == Scope::Domain ? o.domain + "/" + o.item
                          : o.scope == Scope::Vmd ? "/" + o.item : "@" + o.item;
        if (ref.size() > 129) ref.resize(129);
        m.reference = ref;
        members.push_back(std::move(m));
    }
    std::size_t n = members.size();
    rpt->maxNumRptVars = 3 * n + 11;
    std::string text = "Bstring" + std::to_string(n == 0 ? 1 : n);
    std::string typeName = "RTYP_INCL_" + std::to_string(n == 0 ? 1 : n);
    std::uint32_t id = 0;
    if (RptEnv().types->FindByName(typeName, id) != 0 && RptEnv().types->CreateFromText(text, typeName, id) != 0)
        return 1;
    rpt->inclusionType = id;
    rpt->hasInclusionType = true;
    std::string nm(nvl->Name());
    if (nvl->scope == Scope::Association) rpt->A().DatSet = "@" + nm;
    else if (nvl->scope == Scope::Domain && nvl->domain) rpt->A().DatSet = std::string(nvl->domain->Name()) + "/" + nm;
    else rpt->A().DatSet = "/" + nm;
    rpt->members = std::move(members);
    rpt->client.reasons.assign(n, 0);
    rpt->client.changedMask.assign((n + 7) / 8, 0);
    rpt->client.segMask.assign((n + 7) / 8, 0);
    rpt->pending = 0;
    rpt->dsNvl = nvl;
    return 0;
}

void mvl61850_clear_pending(RptCtrl* rpt)
{
    RptStopTimer(rpt, RPT_TIMER_BUFTM);
    rpt->bufTmStart = 0;
    rpt->bufTmExpired = 0;
    std::fill(rpt->client.reasons.begin(), rpt->client.reasons.end(), 0);
    std::fill(rpt->client.changedMask.begin(), rpt->client.changedMask.end(), 0);
    for (RptMember& m : rpt->members) {
        std::fill(m.lastData.begin(), m.lastData.end(), 0);
        std::fill(m.elemMask.begin(), m.elemMask.end(), 0);
    }
    rpt->pending = 0;
}

void mvl61850_dataset_free(RptCtrl* rpt)
{
    if (!rpt->dsNvl) return;
    if (rpt->Buffered()) rpt->buf.bufferWhileDisabled = 0;
    RptStopIntegrity(rpt);
    mvl61850_clear_pending(rpt);
    rpt->members.clear();
    rpt->client.reasons.clear();
    rpt->client.changedMask.clear();
    rpt->client.segMask.clear();
    rpt->A().DatSet.clear();
    if (RptEnv().unlinkDataSet) RptEnv().unlinkDataSet(rpt);
    rpt->linked = 0;
    rpt->maxNumRptVars = 0;
    rpt->hasInclusionType = false;   // the inclusion type row is shared by blocks of the same size
    rpt->dsNvl = nullptr;
}

namespace {
// How soon an unbuffered block whose report found no send buffer tries again.
constexpr std::uint32_t kUnbufferedRetryMs = 10;
}  // namespace

void mvl61850_rpt_service(RptCtrl* rpt)
{
    if (!rpt) {
        RptError(2805, "mvl61850_rpt_service() called with zero pointer");
        return;
    }
    if (rpt->resvExpired) {
        // Reservation time over (posted by the reservation timer).
        rpt->resvExpired = 0;
        if (rpt->client.owner < 0) {
            rpt->A().ResvTms = 0;
            rpt->A().Owner.clear();
            rpt->A().MaxOutReports = 255;
        }
    }
    if (!rpt->dsNvl) {
        RptError(2804, "mvl61850_rpt_service() called with invalid dataset");
        return;
    }
    if (rpt->Buffered()) {
        MvlClient(rpt, &rpt->client);
        return;
    }
    if (rpt->client.owner >= 0) {
        if (RptEnv().server && RptEnv().server->FreeSendBuffers(rpt->client.owner) > 0) {
            mvlu_client_service(rpt, &rpt->client);
        } else {
            RptError(2802, "Stack buffers not available to send Unbuffered Report");
            // The changes stay pending: the block is looked at again shortly
            // (its buffer-time timer), so that the last changes of a burst go
            // out once the stack has buffers again, not only with the next
            // change or integrity report.
            IRptTimer* t = rpt->Timer(RPT_TIMER_BUFTM);
            if (rpt->pending && t != nullptr && !t->IsRunning()) t->Start(kUnbufferedRetryMs);
        }
    }
}

void mvl61850_rpt_assoc_lost(int conn)
{
    for (RptCtrl* rpt : g_rpts) {
        RptClient& c = rpt->client;
        if (c.owner != conn) continue;
        RcbAttrs& a = c.attrs;
        a.RptEna = 0;
        c.owner = -1;
        rpt->buf.resend = 0;
        a.MaxOutReports = 255;
        if (!rpt->Buffered()) {
            if (a.IntgPd != 0 && BitGet(&a.TrgOps, TRG_INTEGRITY)) {
                RptStopIntegrity(rpt);
            }
            mvl61850_clear_pending(rpt);
        }
        if (rpt->dsNvl && rpt->dsNvl->scope == Scope::Association) mvl61850_dataset_free(rpt);
        auto cut = [&] {
            std::size_t colon = a.Owner.find(':');
            if (colon != std::string::npos) a.Owner.resize(colon);
        };
        if (a.reservedByConfig) {
            cut();
        } else if (!rpt->Buffered()) {
            a.Resv = 0;
            a.Owner.clear();
        } else if (a.ResvTms > 0) {
            if (IRptTimer* t = rpt->Timer(RPT_TIMER_RESV)) t->Start(static_cast<std::uint32_t>(a.ResvTms) * 1000u);
            cut();
        }
    }
}

void mvl61850_rpt_destroy_all()
{
    for (RptCtrl* rpt : g_rpts) {
        for (IRptTimer* t : rpt->timers)
            if (t && t->IsRunning()) t->Stop();
        mvl61850_dataset_free(rpt);
        if (rpt->Buffered()) mvl61850_brcb_purge(rpt);
        for (IRptTimer* t : rpt->timers) delete t;
        delete rpt;
    }
    g_rpts.clear();
    g_sharesUsed = 0.0;
    g_regionUsed = 0;
}

// ---------------------------------------------------------------- buffered

namespace {

std::uint64_t EntryIdKey(std::span<const std::uint8_t> e)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8 && i < e.size(); ++i) key = key << 8 | e[i];
    return key;
}

std::uint8_t EntryReason0(std::span<const std::uint8_t> e)
{
    if (e.size() < kEntHeader + 9 || Get32(e.data() + kOffN) == 0) return 0;
    return e[Get32(e.data() + kOffMemberTable) + 8];
}

void SetEntryIdPrefix(std::uint8_t id[8], std::uint16_t prefix)
{
    id[0] = static_cast<std::uint8_t>(prefix >> 8);
    id[1] = static_cast<std::uint8_t>(prefix);
}

// An EntryID is SqNum + 1, the day and the millisecond: entries built in one
// millisecond before SqNum moves (a burst, or while the client is away)
// would share it, and a resync after such an id would resend from the wrong
// entry. The first two bytes advance past the newest entry's id of the same
// millisecond and past every id still in the ring (`self` is the entry being
// built), so each id in the ring is unique.
void MakeEntryIdUnique(const BufCtrl& b, std::uint8_t id[8], std::span<const std::uint8_t> self)
{
    std::uint16_t prefix = static_cast<std::uint16_t>(id[0] << 8 | id[1]);
    const std::uint8_t* last = b.lastBuiltEntryID;
    if (std::memcmp(last + 2, id + 2, 6) == 0) {
        const std::uint16_t lastPrefix = static_cast<std::uint16_t>(last[0] << 8 | last[1]);
        // The newest id of this millisecond was at or past the candidate.
        if (static_cast<std::int16_t>(prefix - lastPrefix) <= 0) prefix = static_cast<std::uint16_t>(lastPrefix + 1);
    }
    for (std::size_t tries = 0; tries <= b.ring.Count(); ++tries) {
        SetEntryIdPrefix(id, prefix);
        bool taken = false;
        b.ring.ForEach([&](std::span<const std::uint8_t> other) {
            taken = taken ||
                    (other.data() != self.data() && other.size() >= 8 && std::memcmp(other.data(), id, 8) == 0);
        });
        if (!taken) return;
        ++prefix;
    }
}

} // namespace

int mvl61850_brcb_queue(RptClient* client)
{
    RptCtrl* rpt = client->rpt;
    BufCtrl& b = rpt->buf;
    if (!b.region) return 1;
    std::size_t n = rpt->members.size();
    std::size_t size = kEntHeader + 13 * n;
    for (std::size_t m = 0; m < n; ++m)
        if (client->reasons[m] != 0) size += rpt->members[m].size;
    // A GI entry replaces the older GI entry still in the ring.
    if (n > 0 && client->reasons[0] == RPT_REASON_GI) {
        for (std::size_t pos = 1; pos <= b.ring.Count(); ++pos) {
            if (EntryReason0(b.ring.At(pos)) == RPT_REASON_GI) {
                // The first entry after a gap hands that on to the entry
                // after it (or to the one built now).
                if (b.afterLoss.erase(EntryIdKey(b.ring.At(pos))) != 0) {
                    if (pos < b.ring.Count()) b.afterLoss.insert(EntryIdKey(b.ring.At(pos + 1)));
                    else b.lossBefore = 1;
                }
                b.ring.Remove(pos);
                if (b.nextToSend > pos) --b.nextToSend;
                else if (b.nextToSend == pos) b.nextToSend = pos <= b.ring.Count() ? pos : 0;
                break;
            }
        }
    }
    if (b.ring.Capacity() < size + CBufList::kLengthWordSize) {
        RptError(2790, "Buffer (%d bytes) too small to hold a single entry (%d bytes)",
                 static_cast<int>(b.ring.Capacity()), static_cast<int>(size));
        return 1;
    }
    while (b.ring.Free() < size + CBufList::kLengthWordSize && b.ring.Count() > 0) {
        if (b.nextToSend == 1) {
            b.BufOvfl = 1;
            b.nextToSend = b.ring.Count() > 1 ? 1 : 0;
        } else if (b.nextToSend > 1) {
            --b.nextToSend;
        }
        b.afterLoss.erase(EntryIdKey(b.ring.At(1)));
        b.ring.RemoveOldest();
    }
    std::span<std::uint8_t> e = b.ring.Add(size);
    if (e.empty()) {
        RptLog("INFO (MMS_REPORTS) - Error in buflist_entry_create - shall not occure !!!");
        return 1;
    }
    std::uint8_t* p = e.data();
    RcbAttrs& a = client->attrs;
    RptTimeOfEntry(a.TimeOfEntry);
    std::uint32_t days = RptDays(a.TimeOfEntry), msOfDay = RptMsOfDay(a.TimeOfEntry);
    std::uint8_t id[8] = {0,
                          0,
                          static_cast<std::uint8_t>(days >> 8),
                          static_cast<std::uint8_t>(days),
                          static_cast<std::uint8_t>(msOfDay >> 24),
                          static_cast<std::uint8_t>(msOfDay >> 16),
                          static_cast<std::uint8_t>(msOfDay >> 8),
                          static_cast<std::uint8_t>(msOfDay)};
    SetEntryIdPrefix(id, static_cast<std::uint16_t>(a.SqNum + 1));
    MakeEntryIdUnique(b, id, e);
    std::memcpy(b.lastBuiltEntryID, id, 8);
    std::memcpy(a.EntryID, id, 8);
    std::memcpy(p, id, 8);
    if (b.lossBefore) {
        b.afterLoss.insert(EntryIdKey(e));
        b.lossBefore = 0;
    }
    std::memcpy(p + 8, a.TimeOfEntry, 8);
    Put32(p + kOffN, static_cast<std::uint32_t>(n));
    Put32(p + kOffMemberTable, static_cast<std::uint32_t>(kEntHeader));
    Put32(p + kOffLengthTable, static_cast<std::uint32_t>(kEntHeader + 9 * n));
    Put32(p + kOffNextMember, 0);
    Put16(p + kOffSubSeq, 0);
    Put32(p + kOffTotal, static_cast<std::uint32_t>(size));
    std::size_t dataPos = kEntHeader + 13 * n;
    for (std::size_t m = 0; m < n; ++m) {
        std::uint8_t* row = p + kEntHeader + 9 * m;
        std::uint8_t reason = client->reasons[m];
        row[8] = reason;
        if (reason == 0) continue;
        const RptMember& mem = rpt->members[m];
        Put32(row, static_cast<std::uint32_t>(dataPos));
        Put32(row + 4, static_cast<std::uint32_t>(mem.size));
        std::memcpy(p + dataPos, mem.var->data + mem.offset, mem.size);
        std::size_t len = EncodedDataLength(mem.var->type, mem.element, p + dataPos, mem.size,
                                            -static_cast<std::int32_t>(mem.offset));
        if (len == 0) RptLog("ERROR (MMS_REPORTS) - Cannot calculate ASN.1 length for Buffered Report.");
        Put32(p + kEntHeader + 9 * n + 4 * m, static_cast<std::uint32_t>(len));
        dataPos += mem.size;
    }
    if (b.nextToSend == 0) b.nextToSend = b.ring.Count();
    mvl61850_clear_pending(rpt);
    return 0;
}

namespace {

// Sends segments of one entry while the stack has free send buffers: 0
// complete, 1 still to send, -1 failed.
int SendEntry(RptCtrl* rpt, std::span<std::uint8_t> e)
{
    std::uint8_t* p = e.data();
    std::size_t n = Get32(p + kOffN);
    if (n != rpt->members.size()) return -1;
    std::size_t start = Get32(p + kOffNextMember);
    std::vector<std::size_t> lengths(n);
    for (std::size_t m = 0; m < n; ++m) lengths[m] = Get32(p + Get32(p + kOffLengthTable) + 4 * m);
    std::vector<std::uint8_t> reasons(n);
    for (std::size_t m = 0; m < n; ++m) reasons[m] = p[kEntHeader + 9 * m + 8];
    int conn = rpt->client.owner;
    while (start < n && RptEnv().server->FreeSendBuffers(conn) > 0) {
        std::size_t end = mvl61850_fit(rpt, conn, start, lengths);
        if (end == start) return -1;
        SRptSegment seg;
        seg.sqNum = rpt->A().SqNum;
        seg.sqNum16 = true;
        seg.timeOfEntry = p + 8;
        seg.entryId = p;
        seg.bufOvfl = rpt->buf.BufOvfl != 0 || rpt->buf.afterLoss.count(EntryIdKey(e)) != 0;
        seg.segmented = start > 0 || end < n;
        seg.subSeqNum = Get16(p + kOffSubSeq);
        seg.moreFollows = end < n;
        seg.start = start;
        seg.end = end;
        seg.data.assign(n, nullptr);
        for (std::size_t m = 0; m < n; ++m)
            if (reasons[m] != 0) seg.data[m] = p + Get32(p + kEntHeader + 9 * m);
        seg.reasons = reasons.data();
        int rc = mvl61850_send_segment(rpt, conn, seg);
        start = end;
        Put32(p + kOffNextMember, static_cast<std::uint32_t>(start));
        Put16(p + kOffSubSeq, static_cast<std::uint16_t>(seg.subSeqNum + 1));
        if (rc != 0) return -1;
    }
    if (start < n) return 1;
    Put32(p + kOffNextMember, 0);
    Put16(p + kOffSubSeq, 0);
    return 0;
}

} // namespace

void MvlClient(RptCtrl* rpt, RptClient* client)
{
    mvlu_client_service(rpt, client);
    RcbAttrs& a = client->attrs;
    BufCtrl& b = rpt->buf;
    if (client->owner < 0 || !a.RptEna) return;
    if (b.nextToSend == 0 || (b.resend && a.MaxOutReports == 0)) return;
    if (RptEnv().server->FreeSendBuffers(client->owner) == 0) {
        RptError(2800, "Stack buffers not available to send Buffered Report");
    } else {
        RptTrace("MvlClient: BRCB report sent for %s ", rpt->name.c_str());
        std::span<std::uint8_t> e = b.ring.At(b.nextToSend);
        int rc = e.empty() ? -1 : SendEntry(rpt, e);
        if (rc < 0) RptError(2798, "Sending IEC-61850 Buffered Report failed: err=0x%X", 1u);
        if (rc != 1) {
            if (!e.empty()) {
                std::memcpy(b.lastSentEntryID, e.data(), 8);
                std::memcpy(b.lastSentTimeOfEntry, e.data() + 8, 8);
            }
            b.nextToSend = b.ring.Next(b.nextToSend);
            a.SqNum = static_cast<std::uint16_t>(a.SqNum + 1);
            b.BufOvfl = 0;
        }
    }
    if (b.nextToSend != 0) {
        if (b.resend && a.MaxOutReports == 255) {
            if (IRptTimer* t = rpt->Timer(RPT_TIMER_HISTORY)) t->Start(500);
            return;
        }
        if (b.resend) --a.MaxOutReports;
        Pipe2Main(rpt);
    } else {
        b.resend = 0;
        if (a.MaxOutReports != 255) a.MaxOutReports = 0;
    }
}

void mvl61850_brcb_changes_lost()
{
    for (RptCtrl* rpt : g_rpts) {
        if (!rpt->Buffered() || !rpt->dsNvl || !(rpt->A().RptEna || rpt->buf.bufferWhileDisabled)) continue;
        if (rpt->pending) {
            // The changes waiting for BufTm came before the loss: an entry
            // of their own, sent in the block's next service step.
            if (MvluReady(&rpt->client, true) == 0 && rpt->A().RptEna) Pipe2Main(rpt);
        }
        rpt->buf.lossBefore = 1;
    }
}

void mvl61850_brcb_purge(RptCtrl* rpt)
{
    BufCtrl& b = rpt->buf;
    b.ring.Clear();
    b.afterLoss.clear();
    b.lossBefore = 0;
    b.nextToSend = 0;
    b.BufOvfl = 0;
    b.resend = 0;
    std::memset(b.lastSentEntryID, 0, 8);
    std::memset(b.lastSentTimeOfEntry, 0, 8);
}

int mvl61850_brcb_seek(RptClient* client, const std::uint8_t entryId[8])
{
    BufCtrl& b = client->rpt->buf;
    static const std::uint8_t zero[8] = {};
    int rc = 0;
    if (std::memcmp(entryId, zero, 8) == 0) {
        b.nextToSend = b.ring.Count() > 0 ? 1 : 0;
    } else {
        std::size_t found = 0;
        for (std::size_t pos = 1; pos <= b.ring.Count(); ++pos)
            if (std::memcmp(b.ring.At(pos).data(), entryId, 8) == 0) found = pos;
        if (found) {
            b.nextToSend = b.ring.Next(found);
        } else {
            b.nextToSend = b.ring.Count() > 0 ? 1 : 0;
            b.BufOvfl = 1;
            rc = 1;
        }
    }
    b.resend = 1;
    return rc;
}

void mvl61850_brcb_enable(RptCtrl* rpt)
{
    RcbAttrs& a = rpt->A();
    BufCtrl& b = rpt->buf;
    a.RptEna = 1;
    RptTrace("INFO (MMS_REPORTS) - Report enable with %d items in buffer", static_cast<int>(b.ring.Count()));
    b.bufferWhileDisabled = 1;
    a.SqNum = 0;
    if (a.ResvTms == 0) a.ResvTms = 60;
    if (!b.resend) b.nextToSend = b.ring.Count() > 0 ? 1 : 0;
    if (b.nextToSend != 0) {
        b.resend = 1;
        mvl61850_rpt_service(rpt);
    }
}

} // namespace MmsReports

// Change processing of report control blocks (value changes, BufTm,
// integrity, GI) and the read and write leaves of their attributes.
#include "mvl61850_rpt.h"

#include <algorithm>
#include <cstring>

namespace MmsReports {

using namespace MmsKit;
using MmsKit::Server::CLeafCall;

namespace {

void ArmIntegrity(RptCtrl* rpt, std::uint32_t ms)
{
    if (IRptTimer* t = rpt->Timer(RPT_TIMER_INTEGRITY)) t->Start(ms);
    RptLog("INFO (MMS_REPORTS) - Integrity timer armed with timeout: %d ms", static_cast<int>(ms));
}

std::uint32_t Now() { return RptEnv().tickMs ? RptEnv().tickMs() : 0; }

void StartBufTm(RptCtrl* rpt, const char* what)
{
    if (IRptTimer* t = rpt->Timer(RPT_TIMER_BUFTM)) t->Start(rpt->A().BufTm);
    rpt->bufTmStart = Now();
    rpt->bufTmExpired = 0;
    RptTrace("INFO (MMS_REPORTS) - %s BuffTime Timer with timeout %d ms", what, static_cast<int>(rpt->A().BufTm));
}

// The change step's lines go to the MMS trace (level 1); those of the
// integrity timer to the debug trace.

// Produces the pending report now, ending its BufTm.
void SendPendingNow(RptCtrl* rpt)
{
    RptStopTimer(rpt, RPT_TIMER_BUFTM);
    rpt->bufTmStart = 0;
    rpt->bufTmExpired = 0;
    MvluReady(&rpt->client, true);
}

int ChangeStep(RptCtrl* rpt, std::size_t m, std::size_t k, std::uint8_t r)
{
    RptClient& c = rpt->client;
    RcbAttrs& a = c.attrs;
    if ((r & 0x70) == 0) {
        RptTrace("Report not processed, trigger options sanity check failed!");
        return 0;
    }
    // TrgOps bits 1..3 (dchg, qchg, dupd) line up with reasons 0x40..0x10.
    std::uint8_t trg = static_cast<std::uint8_t>((a.TrgOps & 0x70));
    if ((r & trg) == 0) {
        RptTrace("INFO (MMS_REPORTS) - VA change ignored: Reason doesn't match TrgOps");
        return 0;
    }
    RptMember& mem = rpt->members[m];
    if (k >= mem.elementEnd - mem.element) return 0;
    if (rpt->pending == 0) {
        RptTrace("INFO (MMS_REPORTS) - First change for this VA detected.");
        if (a.BufTm != 0) StartBufTm(rpt, "Starting");
    } else if (BitGet(c.changedMask.data(), m)) {
        RptTrace("INFO (MMS_REPORTS) - Second change for this VA detected.");
        if (BitGet(mem.elemMask.data(), k)) {
            RptTrace("INFO (MMS_REPORTS) - Second change for this VA whithin the same primitive. Sending now last data.");
            if (a.BufTm != 0) RptStopTimer(rpt, RPT_TIMER_BUFTM);
            // The pending report goes out with the member's older value.
            std::vector<std::uint8_t> now(mem.var->data + mem.offset, mem.var->data + mem.offset + mem.size);
            std::memcpy(mem.var->data + mem.offset, mem.lastData.data(), mem.size);
            MvluReady(&c, true);
            std::memcpy(mem.var->data + mem.offset, now.data(), mem.size);
            if (a.BufTm != 0) StartBufTm(rpt, "Restarting");
        } else {
            RptTrace("INFO (MMS_REPORTS) - Second change for this VA for another primitive. Do not send now.");
        }
    } else if (a.BufTm != 0 && Now() - rpt->bufTmStart > a.BufTm) {
        RptTrace("INFO (MMS_REPORTS) - BuffTime timeout due to VA change detected. Sending now current data.");
        RptStopTimer(rpt, RPT_TIMER_BUFTM);
        MvluReady(&c, true);
        StartBufTm(rpt, "Restarting");
    }
    ++rpt->pending;
    RptTrace("INFO (MMS_REPORTS) - Number of va changes is now %d", rpt->pending);
    BitSet(c.changedMask.data(), m, true);
    BitSet(mem.elemMask.data(), k, true);
    // Only the triggers the block enables are reasons for inclusion.
    c.reasons[m] = static_cast<std::uint8_t>(r & trg);
    return 1;
}

} // namespace

int mvlu_rpt_va_change(RptCtrl* rpt, SVariable* var, std::size_t element, std::uint8_t reason,
                       const std::uint8_t* newData)
{
    RptTrace("*** Entering - mvlu_rpt_va_change - *******************************************************");
    int result = 0;
    if (!rpt || !var || (reason & 0x0C) != 0) {
        RptTrace("Report not processed, sanity check failed!");
        return 0;
    }
    RptTrace("Report: %s - Va: %s Rt: %zu changed due to reason: 0x%02X", rpt->name.c_str(),
             std::string(var->Name()).c_str(), element, reason);
    std::size_t m = 0;
    for (; m < rpt->members.size(); ++m)
        if (rpt->members[m].var == var && element >= rpt->members[m].element && element < rpt->members[m].elementEnd)
            break;
    if (m == rpt->members.size()) {
        RptTrace("Report not processed, unable to get va index!");
        return 0;
    }
    RptMember& mem = rpt->members[m];
    if (rpt->A().RptEna || (rpt->Buffered() && rpt->buf.bufferWhileDisabled)) {
        result = ChangeStep(rpt, m, element - mem.element, reason);
    } else {
        RptTrace("Report not processed, report is disabled.");
    }
    if (newData) std::memcpy(mem.var->data + mem.offset, newData, mem.size);
    RptTrace("Copy current data 0x%x to last data 0x%x with size %u", 0u, 0u, static_cast<unsigned>(mem.size));
    std::memcpy(mem.lastData.data(), mem.var->data + mem.offset, mem.size);
    RptTrace("*** Leaving - mvlu_rpt_va_change (%d) - ****************************************************", result);
    return result;
}

int MvluReady(RptClient* client, bool changesOnly)
{
    RptCtrl* rpt = client->rpt;
    RptTrace("MvluReady: %s %s", rpt->Buffered() ? "BRCB report queued for" : "URCB report sent for",
             rpt->name.c_str());
    if (rpt->Buffered()) {
        if (!changesOnly) std::fill(client->changedMask.begin(), client->changedMask.end(), 0xFF);
        return mvl61850_brcb_queue(client);
    }
    return mvl61850_urcb_send(client, !changesOnly);
}

void mvlu_client_service(RptCtrl* rpt, RptClient* client)
{
    RcbAttrs& a = client->attrs;
    if (!a.RptEna && !(rpt->Buffered() && rpt->buf.bufferWhileDisabled)) return;
    if (a.IntgPd != 0 && BitGet(&a.TrgOps, TRG_INTEGRITY) && rpt->integrityExpired) {
        if (rpt->pending) SendPendingNow(rpt);
        std::fill(client->reasons.begin(), client->reasons.end(), RPT_REASON_INTEGRITY);
        int rc = MvluReady(client, false);
        if (rc != 0) RptError(2807, "Integrity report could not be sent or queued: err=0x%X", static_cast<unsigned>(rc));
        rpt->integrityExpired = 0;
        if (IRptTimer* t = rpt->Timer(RPT_TIMER_INTEGRITY)) t->Start(a.IntgPd);
    }
    if (rpt->pending && (a.BufTm == 0 || rpt->bufTmExpired)) {
        rpt->bufTmExpired = 0;
        rpt->bufTmStart = 0;
        MvluReady(client, true);
    }
}

void mvlu_gi_start(RptCtrl* rpt)
{
    RptClient& c = rpt->client;
    if (rpt->pending) {
        SendPendingNow(rpt);
        mvl61850_rpt_service(rpt);
    }
    std::fill(c.reasons.begin(), c.reasons.end(), RPT_REASON_GI);
    int rc = MvluReady(&c, false);
    if (rc != 0) RptError(3514, "GI report could not be sent or queued: err=0x%X", static_cast<unsigned>(rc));
    mvl61850_rpt_service(rpt);
}

RptCtrl* mvlu_find_rpt_ctrl(SVariable* var, std::size_t element)
{
    const auto& list = mvl61850_rpt_list();
    for (RptCtrl* r : list)
        if (r->baseVar == var && element >= r->blockElement && element < r->blockElementEnd) return r;
    for (RptCtrl* r : list)
        if (!r->aliasName.empty() && var && r->aliasName == var->Name()) return r;
    if (RptEnv().edition == 1)
        for (RptCtrl* r : list)
            if (r->baseVar == var && r->extElement != 0 && element >= r->extElement && element < r->extElementEnd)
                return r;
    return nullptr;
}

// ---------------------------------------------------------------- leaves

namespace {

enum class Own { Own, Other, Free };

std::string AddressPart(const std::string& owner) { return owner.substr(0, owner.find(':')); }

// The ownership of a block for association conn. A block that is reserved
// but has no owning association (reserved by configuration, or kept for
// ResvTms after its owner's association ended) belongs only to the client
// at the address in Owner.
Own OwnerState(RptCtrl* rpt, int conn)
{
    RptClient& c = rpt->client;
    if (c.owner >= 0) return c.owner == conn ? Own::Own : Own::Other;
    if (c.attrs.Resv || c.attrs.ResvTms != 0) {
        if (c.attrs.Owner.empty()) return Own::Own;
        std::string mine;
        RptOwnerText(conn, mine);
        return AddressPart(mine) == AddressPart(c.attrs.Owner) ? Own::Own : Own::Other;
    }
    return Own::Free;
}

// Access check of a write of kind k: 0 allowed, else the DataAccessError.
int Check(RptCtrl* rpt, int conn, int k)
{
    RcbAttrs& a = rpt->A();
    Own s = OwnerState(rpt, conn);
    bool ok = false;
    switch (k) {
    case 1: ok = s != Own::Other; break;
    case 2: ok = s == Own::Own; break;
    case 4: ok = s == Own::Own; break;
    case 8: ok = !a.RptEna && s != Own::Other; break;
    case 16: ok = a.RptEna && s == Own::Own; break;
    default:
        ok = !a.RptEna && (rpt->Buffered() ? s != Own::Other : s == Own::Own);
        if (ok && rpt->Buffered() && a.ResvTms == 0) a.ResvTms = 60;
        break;
    }
    if (!ok) return s == Own::Own ? 2 : 3;
    if (rpt->client.owner < 0) {
        rpt->client.owner = conn;
        RptOwnerText(conn, a.Owner);
        if (a.ResvTms > 0) RptStopTimer(rpt, RPT_TIMER_RESV);
    }
    return 0;
}

// ---- memory forms of the leaves
void PutText(CLeafCall& c, const std::string& s)
{
    std::size_t cap = static_cast<std::size_t>(c.rt->dataSize);
    if (cap == 0) return;
    std::memset(c.data, 0, cap);
    std::memcpy(c.data, s.data(), std::min(s.size(), cap - 1));
}
void PutUnsigned(CLeafCall& c, std::uint64_t v)
{
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(c.rt->dataSize), 8);
    std::memcpy(c.data, &v, n);   // little-endian host
}
void PutBits(CLeafCall& c, const std::uint8_t* bits, std::size_t count)
{
    std::size_t bytes = (count + 7) / 8;
    if (c.rt->value < 0) {
        std::int16_t n = static_cast<std::int16_t>(count);
        std::memcpy(c.data, &n, 2);
        std::memcpy(c.data + 2, bits, std::min<std::size_t>(bytes, static_cast<std::size_t>(c.rt->dataSize) - 2));
    } else {
        std::memset(c.data, 0, static_cast<std::size_t>(c.rt->dataSize));
        std::memcpy(c.data, bits, std::min<std::size_t>(bytes, static_cast<std::size_t>(c.rt->dataSize)));
    }
}
void PutOctets8(CLeafCall& c, const std::uint8_t* v)
{
    if (c.rt->tag == RtTag::OctetString && c.rt->value < 0) {
        std::uint16_t n = 8;
        std::memcpy(c.data, &n, 2);
        std::memcpy(c.data + 2, v, 8);
    } else {
        std::memcpy(c.data, v, std::min<std::size_t>(8, static_cast<std::size_t>(c.rt->dataSize)));
    }
}

std::string GetText(const CLeafCall& c)
{
    std::size_t cap = static_cast<std::size_t>(c.rt->dataSize);
    const char* p = reinterpret_cast<const char*>(c.written);
    return std::string(p, strnlen(p, cap));
}
std::uint64_t GetUnsigned(const CLeafCall& c)
{
    std::uint64_t v = 0;
    std::memcpy(&v, c.written, std::min<std::size_t>(static_cast<std::size_t>(c.rt->dataSize), 8));
    return v;
}
std::int64_t GetSigned(const CLeafCall& c)
{
    switch (c.rt->dataSize) {
    case 1: return static_cast<std::int8_t>(c.written[0]);
    case 2: { std::int16_t v; std::memcpy(&v, c.written, 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, c.written, 4); return v; }
    default: { std::int64_t v = 0; std::memcpy(&v, c.written, 8); return v; }
    }
}
// The first bytes of a written bit string (count bits kept).
void GetBits(const CLeafCall& c, std::uint8_t* out, std::size_t maxBytes)
{
    std::memset(out, 0, maxBytes);
    if (c.rt->value < 0) {
        std::int16_t n = 0;
        std::memcpy(&n, c.written, 2);
        std::size_t bytes = std::min<std::size_t>((static_cast<std::size_t>(std::max<std::int16_t>(n, 0)) + 7) / 8, maxBytes);
        std::memcpy(out, c.written + 2, bytes);
        // Bits beyond the written count are zero.
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int16_t>(n, 0)); i < maxBytes * 8; ++i) BitSet(out, i, false);
    } else {
        std::memcpy(out, c.written, std::min<std::size_t>(maxBytes, static_cast<std::size_t>(c.rt->dataSize)));
    }
}
bool GetOctets8(const CLeafCall& c, std::uint8_t* out)
{
    if (c.rt->tag == RtTag::OctetString && c.rt->value < 0) {
        std::uint16_t n = 0;
        std::memcpy(&n, c.written, 2);
        if (n != 8) return false;
        std::memcpy(out, c.written + 2, 8);
        return true;
    }
    if (c.rt->dataSize != 8) return false;
    std::memcpy(out, c.written, 8);
    return true;
}

void Diag(const RptCtrl* rpt, int code)
{
    if (RptEnv().diagUpdate) RptEnv().diagUpdate(rpt->diagId, code, rpt);
}

void Done(CLeafCall& c, bool ok, int code = 0)
{
    c.errorCode = ok ? 0 : code;
    c.server->LeafDone(c, ok);
}

// Read leaves -----------------------------------------------------------

// A read leaf: the block of the leaf (else the read fails) and its attributes.
#define RD_BEGIN                                                   \
    RptCtrl* rpt = mvlu_find_rpt_ctrl(c.variable, c.element);      \
    if (!rpt) {                                                     \
        Done(c, false, 3);                                          \
        return;                                                     \
    }                                                               \
    RcbAttrs& a = rpt->A();                                         \
    (void)a;

void rd_rptid(CLeafCall& c) { RD_BEGIN PutText(c, a.RptID.empty() ? rpt->name : a.RptID); Done(c, true); }
void rd_rptena(CLeafCall& c) { RD_BEGIN c.data[0] = a.RptEna; Done(c, true); }
void rd_resv(CLeafCall& c) { RD_BEGIN c.data[0] = a.Resv; Done(c, true); }
void rd_datset(CLeafCall& c) { RD_BEGIN PutText(c, a.DatSet); Done(c, true); }
void rd_confrev(CLeafCall& c) { RD_BEGIN PutUnsigned(c, a.ConfRev); Done(c, true); }
void rd_optflds(CLeafCall& c) { RD_BEGIN PutBits(c, a.OptFlds, 10); Done(c, true); }
void rd_buftm(CLeafCall& c) { RD_BEGIN PutUnsigned(c, a.BufTm); Done(c, true); }
void rd_sqnum8(CLeafCall& c) { RD_BEGIN PutUnsigned(c, static_cast<std::uint8_t>(a.SqNum)); Done(c, true); }
void rd_sqnum16(CLeafCall& c) { RD_BEGIN PutUnsigned(c, a.SqNum); Done(c, true); }
void rd_trgops(CLeafCall& c) { RD_BEGIN PutBits(c, &a.TrgOps, 6); Done(c, true); }
void rd_intgpd(CLeafCall& c) { RD_BEGIN PutUnsigned(c, a.IntgPd); Done(c, true); }
void rd_false(CLeafCall& c) { RD_BEGIN c.data[0] = 0; Done(c, true); }
void rd_owner(CLeafCall& c)
{
    RD_BEGIN
    if (c.rt->tag == RtTag::OctetString) {
        // Owner as an octet string: the owner's IPv4 address bytes.
        std::size_t cap = static_cast<std::size_t>(c.rt->dataSize);
        std::memset(c.data, 0, cap);
        unsigned b[4] = {};
        std::uint8_t bytes[4] = {};
        std::size_t n = 0;
        if (std::sscanf(a.Owner.c_str(), "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]) == 4) {
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(b[i]);
            n = 4;
        }
        if (c.rt->value < 0) {
            std::uint16_t len = static_cast<std::uint16_t>(n);
            std::memcpy(c.data, &len, 2);
            std::memcpy(c.data + 2, bytes, std::min(n, cap - 2));
        } else {
            std::memcpy(c.data, bytes, std::min(n, cap));
        }
    } else {
        PutText(c, a.Owner);
    }
    Done(c, true);
}
// EntryID (at 0) or TimeOfEntry (at 8): enabled, the last sent entry's;
// disabled, the newest entry's; eight zero bytes when the ring is empty.
const std::uint8_t* EntryField(const RptCtrl* rpt, std::size_t at)
{
    static const std::uint8_t zero[8] = {};
    if (rpt->client.attrs.RptEna) return at == 0 ? rpt->buf.lastSentEntryID : rpt->buf.lastSentTimeOfEntry;
    if (rpt->buf.ring.Count() > 0) return rpt->buf.ring.At(rpt->buf.ring.Count()).data() + at;
    return zero;
}
void rd_entryid(CLeafCall& c)
{
    RD_BEGIN
    PutOctets8(c, EntryField(rpt, 0));
    Done(c, true);
}
void rd_timeofentry(CLeafCall& c)
{
    RD_BEGIN
    std::memcpy(c.data, EntryField(rpt, 8), std::min<std::size_t>(8, static_cast<std::size_t>(c.rt->dataSize)));
    Done(c, true);
}
void rd_resvtms(CLeafCall& c)
{
    RD_BEGIN
    std::int16_t v = a.ResvTms;
    std::memcpy(c.data, &v, std::min<std::size_t>(2, static_cast<std::size_t>(c.rt->dataSize)));
    Done(c, true);
}
void rd_maxout(CLeafCall& c) { RD_BEGIN PutUnsigned(c, a.MaxOutReports == 255 ? 1 : a.MaxOutReports); Done(c, true); }
void rd_memory(CLeafCall& c) { RD_BEGIN std::memcpy(c.data, &a.Memory, 4); Done(c, true); }
void rd_mem_allowed(CLeafCall& c) { RD_BEGIN PutUnsigned(c, rpt->buf.ring.Capacity()); Done(c, true); }
void rd_mem_inuse(CLeafCall& c) { RD_BEGIN PutUnsigned(c, rpt->buf.ring.Used()); Done(c, true); }
void rd_mem_count(CLeafCall& c) { RD_BEGIN PutUnsigned(c, rpt->buf.ring.Count()); Done(c, true); }

// Write leaves ----------------------------------------------------------

// A write leaf: the block (else code 3), its attributes and the association.
#define WR_BEGIN                 \
    RD_BEGIN                     \
    int conn = c.connection;

void Purge(RptCtrl* rpt)
{
    if (rpt->Buffered()) mvl61850_brcb_purge(rpt);
}

void ArmOrStopIntegrity(RptCtrl* rpt, std::uint32_t intgPd, std::uint8_t trgOps)
{
    if (rpt->dsNvl && intgPd != 0 && BitGet(&trgOps, TRG_INTEGRITY)) ArmIntegrity(rpt, intgPd);
    else if (rpt->Timer(RPT_TIMER_INTEGRITY) && rpt->Timer(RPT_TIMER_INTEGRITY)->IsRunning()) RptStopIntegrity(rpt);
}

void wr_rptid(CLeafCall& c)
{
    WR_BEGIN
    std::string v = GetText(c);
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (rpt->Buffered() && v != a.RptID) Purge(rpt);
    a.RptID = v;
    Diag(rpt, 1);
    Done(c, true);
}

void wr_rptena(CLeafCall& c)
{
    WR_BEGIN
    bool v = c.written[0] != 0;
    if (v && (!rpt->dsNvl || rpt->members.empty())) return Done(c, false, 8);
    if (!v && !a.RptEna) return Done(c, true);
    if (v && a.RptEna && rpt->client.owner == conn) return Done(c, true);
    if (int e = Check(rpt, conn, v ? 1 : 2)) return Done(c, false, e);
    if (v && !a.RptEna) {
        // A buffered block collects while disabled: a change still waiting
        // for its BufTm keeps its timer, else it would stay pending until
        // the block's next change.
        if (!(rpt->Buffered() && rpt->pending != 0)) {
            RptStopTimer(rpt, RPT_TIMER_BUFTM);
            rpt->bufTmStart = 0;
            rpt->bufTmExpired = 0;
        }
        if (rpt->Buffered()) {
            Diag(rpt, 2);
            Done(c, true);   // the answer goes before the resent entries
            mvl61850_brcb_enable(rpt);
            return;
        }
        a.RptEna = 1;
        a.Resv = 1;
        a.SqNum = 0;
        rpt->integrityExpired = 0;
        if (a.IntgPd != 0 && BitGet(&a.TrgOps, TRG_INTEGRITY)) ArmIntegrity(rpt, a.IntgPd);
    } else if (!v && a.RptEna) {
        a.RptEna = 0;
        if (rpt->Buffered()) {
            rpt->buf.resend = 0;
            a.MaxOutReports = 255;
        } else {
            mvl61850_clear_pending(rpt);
            if (a.IntgPd != 0 && BitGet(&a.TrgOps, TRG_INTEGRITY)) RptStopIntegrity(rpt);
        }
    }
    Diag(rpt, 2);
    Done(c, true);
}

void wr_resv(CLeafCall& c)
{
    WR_BEGIN
    bool v = c.written[0] != 0;
    if (!v && a.reservedByConfig) return Done(c, false, 11);
    if (!v && !a.Resv) return Done(c, true);
    if (int e = Check(rpt, conn, v ? 8 : 0)) return Done(c, false, e);
    a.Resv = v ? 1 : 0;
    if (!v) {
        rpt->client.owner = -1;
        a.Owner.clear();
        if (rpt->dsNvl && rpt->dsNvl->scope == Scope::Association) mvl61850_dataset_free(rpt);
    }
    Done(c, true);
}

void wr_datset(CLeafCall& c)
{
    WR_BEGIN
    std::string t = GetText(c);
    CVmd* vmd = RptEnv().vmd;
    SNamedVariableList* nvl = nullptr;
    if (t.size() > 129) return Done(c, false, 11);
    if (!t.empty()) {
        Scope scope = Scope::Domain;
        std::string dom, item;
        if (t[0] == '@') {
            scope = Scope::Association;
            item = t.substr(1);
        } else if (t[0] == '/') {
            scope = Scope::Vmd;
            item = t.substr(1);
        } else {
            std::size_t s = t.find('/');
            if (s != std::string::npos) {
                dom = t.substr(0, s);
                item = t.substr(s + 1);
            }
        }
        if (item.empty() || (scope == Scope::Association && rpt->Buffered())) return Done(c, false, 11);
        const SAssociationObjects* aa = nullptr;
        if (scope == Scope::Association)
            if (const auto* sc = RptEnv().server->Connection(conn)) aa = &sc->aaObjects;
        const SDomain* d = scope == Scope::Domain ? vmd->FindDomain(dom) : nullptr;
        if (scope == Scope::Domain && !d) return Done(c, false, 11);
        nvl = vmd->FindList(scope, d, item, aa);
        if (!nvl) return Done(c, false, 11);
    }
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (t == a.DatSet) return Done(c, true);
    bool had = rpt->dsNvl != nullptr;
    bool ok = true, bindFailed = false;
    int code = 0;
    mvl61850_dataset_free(rpt);
    if (nvl) {
        if (mvl61850_dataset_bind(rpt, nvl) != 0) {
            a.DatSet.clear();
            RptStopIntegrity(rpt);
            ok = false;
            bindFailed = true;
            code = 11;
        } else if (RptEnv().linkDataSet && RptEnv().linkDataSet(rpt) != 0) {
            mvl61850_dataset_free(rpt);
            ok = false;
            code = 1;
        } else {
            rpt->linked = 1;
            if (rpt->Buffered()) {
                rpt->buf.bufferWhileDisabled = 1;
                if (a.IntgPd != 0 && BitGet(&a.TrgOps, TRG_INTEGRITY)) ArmIntegrity(rpt, a.IntgPd);
            }
        }
    }
    if (!bindFailed || had) ++a.ConfRev;
    Purge(rpt);
    if (ok) Diag(rpt, 3);
    Done(c, ok, code);
}

void wr_optflds(CLeafCall& c)
{
    WR_BEGIN
    std::uint8_t v[2];
    GetBits(c, v, 2);
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    BitSet(v, OPT_RESERVED, false);
    BitSet(v, OPT_SEGMENT, false);
    v[1] &= 0xC0;
    if (!rpt->Buffered()) {
        BitSet(v, OPT_BUFOVFL, false);
        BitSet(v, OPT_ENTRYID, false);
    }
    a.OptFlds[0] = v[0];
    a.OptFlds[1] = v[1];
    Diag(rpt, 4);
    Done(c, true);
}

void wr_buftm(CLeafCall& c)
{
    WR_BEGIN
    std::uint64_t v = GetUnsigned(c);
    if (v > kMaxBufTm) return Done(c, false, 11);
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (rpt->Buffered() && v != a.BufTm) Purge(rpt);
    a.BufTm = static_cast<std::uint32_t>(v);
    Diag(rpt, 5);
    Done(c, true);
}

void wr_trgops(CLeafCall& c)
{
    WR_BEGIN
    std::uint8_t v = 0;
    GetBits(c, &v, 1);
    v = static_cast<std::uint8_t>(v & 0x7C);
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (rpt->Buffered()) {
        if (v != a.TrgOps) Purge(rpt);
        bool newly = BitGet(&v, TRG_INTEGRITY) && !BitGet(&a.TrgOps, TRG_INTEGRITY);
        if (rpt->dsNvl && a.IntgPd != 0 && newly) ArmIntegrity(rpt, a.IntgPd);
        else if (!BitGet(&v, TRG_INTEGRITY) && rpt->Timer(RPT_TIMER_INTEGRITY) &&
                 rpt->Timer(RPT_TIMER_INTEGRITY)->IsRunning())
            RptStopIntegrity(rpt);
    }
    a.TrgOps = v;
    Diag(rpt, 6);
    Done(c, true);
}

void wr_intgpd(CLeafCall& c)
{
    WR_BEGIN
    std::uint64_t v = GetUnsigned(c);
    if (v != 0 && v < 1000) return Done(c, false, 11);
    if (v > 0xFFFFFFFFu) return Done(c, false, 11);
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (rpt->Buffered() && v != a.IntgPd) {
        Purge(rpt);
        ArmOrStopIntegrity(rpt, static_cast<std::uint32_t>(v), a.TrgOps);
    }
    a.IntgPd = static_cast<std::uint32_t>(v);
    Diag(rpt, 7);
    Done(c, true);
}

void wr_gi(CLeafCall& c)
{
    WR_BEGIN
    bool v = c.written[0] != 0;
    if (int e = Check(rpt, conn, 16)) return Done(c, false, e);
    Done(c, true);   // the write answer goes before the GI report
    if (v && BitGet(&a.TrgOps, TRG_GI)) mvlu_gi_start(rpt);
}

void wr_purgebuf(CLeafCall& c)
{
    WR_BEGIN
    bool v = c.written[0] != 0;
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (v) Purge(rpt);
    Done(c, true);
}

void wr_entryid(CLeafCall& c)
{
    WR_BEGIN
    std::uint8_t v[8];
    if (!GetOctets8(c, v)) return Done(c, false, 11);
    if (int e = Check(rpt, conn, 0)) return Done(c, false, e);
    if (!rpt->Buffered()) return Done(c, false, 11);
    Done(c, mvl61850_brcb_seek(&rpt->client, v) == 0, 11);
}

void wr_resvtms(CLeafCall& c)
{
    WR_BEGIN
    std::int64_t v = GetSigned(c);
    if (v < 0 || v > 32767 || a.reservedByConfig) return Done(c, false, 11);
    if (v != 0 || a.ResvTms != 0) {
        if (int e = Check(rpt, conn, v >= 1 ? 8 : 0)) return Done(c, false, e);
    }
    a.ResvTms = static_cast<std::int16_t>(v);
    a.MaxOutReports = 255;
    if (v == 0) {
        rpt->client.owner = -1;
        a.Owner.clear();
        rpt->buf.resend = 0;
    }
    Done(c, true);
}

void wr_maxout(CLeafCall& c)
{
    WR_BEGIN
    std::uint64_t v = GetUnsigned(c);
    if (v >= 11) return Done(c, false, 11);
    if (int e = Check(rpt, conn, 4)) return Done(c, false, e);
    a.MaxOutReports = v == 1 ? 255 : static_cast<std::uint8_t>(v);
    Done(c, true);
    if (a.RptEna && v != 0 && rpt->buf.nextToSend != 0) mvl61850_rpt_service(rpt);
}

void no_wr(CLeafCall& c) { Done(c, false, 3); }

} // namespace

void mvlu_rpt_install_leaves(Server::CMmsServer& server, std::vector<Server::LeafFunction> read,
                             std::vector<Server::LeafFunction> write)
{
    if (read.size() < 27) read.resize(27);
    if (write.size() < 15) write.resize(15);
    const Server::LeafFunction rd[] = {rd_rptid, rd_rptena, rd_resv,   rd_datset,      rd_confrev, rd_optflds,
                                       rd_buftm, rd_sqnum8, rd_trgops, rd_intgpd,      rd_false,   rd_owner,
                                       rd_sqnum16, rd_false, rd_entryid, rd_timeofentry, rd_resvtms, rd_maxout,
                                       rd_memory, rd_mem_allowed, rd_mem_inuse, rd_mem_count};
    for (std::size_t i = 0; i < sizeof rd / sizeof rd[0]; ++i) read[5 + i] = rd[i];
    const Server::LeafFunction wr[] = {wr_rptid, wr_rptena,   wr_resv,     wr_datset,  no_wr,
                                       wr_optflds, wr_buftm,  wr_trgops,   wr_intgpd,  wr_gi,
                                       wr_purgebuf, wr_entryid, wr_resvtms, wr_maxout};
    for (std::size_t i = 0; i < sizeof wr / sizeof wr[0]; ++i) write[1 + i] = wr[i];
    server.SetReadLeaves(std::move(read));
    server.SetWriteLeaves(std::move(write));
}

} // namespace MmsReports

// Report building: the variables of one InformationReport "RPT" and the
// unbuffered send with segmentation at the association's PDU size.
#include "mvl61850_rpt.h"

#include "MmsDataCodec.h"
#include "Services.h"

#include <algorithm>
#include <cstring>

namespace MmsReports {

using namespace MmsKit;

namespace {

enum { T_BOOL = 0, T_INT8U = 1, T_INT16U = 2, T_INT32U = 3, T_BTIME6 = 5, T_OSTR8 = 6, T_BVSTR10 = 10,
       T_BSTR6 = 11, T_VSTR129 = 13 };

// Encodes `mem` (the memory form) as a value of a basic report type.
void Basic(CBerWriter& w, std::uint32_t typeId, const void* mem, std::size_t size)
{
    RtSpan type;
    if (RptEnv().types->GetType(typeId, type) != 0 || type.empty()) return;
    EncodeData(type, 0, static_cast<const std::uint8_t*>(mem), size, w);
}

void Text(CBerWriter& w, const RptCtrl* rpt, const std::string& s)
{
    char buf[130] = {};
    std::memcpy(buf, s.data(), std::min<std::size_t>(s.size(), 129));
    Basic(w, rpt->rtypIds[T_VSTR129], buf, sizeof buf);
}

void Unsigned(CBerWriter& w, const RptCtrl* rpt, int t, std::uint32_t v)
{
    std::uint8_t b1 = static_cast<std::uint8_t>(v);
    std::uint16_t b2 = static_cast<std::uint16_t>(v);
    if (t == T_INT8U) Basic(w, rpt->rtypIds[t], &b1, 1);
    else if (t == T_INT16U) Basic(w, rpt->rtypIds[t], &b2, 2);
    else Basic(w, rpt->rtypIds[t], &v, 4);
}

void Bool(CBerWriter& w, const RptCtrl* rpt, bool v)
{
    std::uint8_t b = v ? 1 : 0;
    Basic(w, rpt->rtypIds[T_BOOL], &b, 1);
}

} // namespace

std::size_t mvl61850_fit(RptCtrl* rpt, int conn, std::size_t start, const std::vector<std::size_t>& lengths)
{
    std::size_t n = rpt->members.size();
    long budget = static_cast<long>(RptEnv().server->MaxPduSize(conn)) - static_cast<long>(n / 8) - 334;
    std::size_t end = start;
    for (; end < n; ++end) {
        if (lengths[end] == 0) continue;
        budget -= static_cast<long>(lengths[end]) + 135;
        if (budget < 0) break;
    }
    return end;
}

int mvl61850_send_segment(RptCtrl* rpt, int conn, const SRptSegment& seg)
{
    RcbAttrs& a = rpt->A();
    std::size_t n = rpt->members.size();
    Mms::SVariableAccess va;
    va.isListName = true;
    va.listName = {Mms::Scope::Vmd, "", "RPT"};
    std::uint8_t opt[2] = {a.OptFlds[0], a.OptFlds[1]};
    BitSet(opt, OPT_SEGMENT, seg.segmented);
    if (!seg.entryId) {
        BitSet(opt, OPT_BUFOVFL, false);
        BitSet(opt, OPT_ENTRYID, false);
    }
    auto included = [&](std::size_t m) { return m >= seg.start && m < seg.end && seg.data[m] != nullptr; };
    return RptEnv().server->SendInformationReport(conn, va, [&](CBerWriter& w) {
        Text(w, rpt, a.RptID.empty() ? rpt->name : a.RptID);
        std::uint8_t bv[4] = {10, 0, opt[0], opt[1]};
        std::int16_t count = 10;
        std::memcpy(bv, &count, 2);
        Basic(w, rpt->rtypIds[T_BVSTR10], bv, sizeof bv);
        if (BitGet(opt, OPT_SQNUM)) Unsigned(w, rpt, seg.sqNum16 ? T_INT16U : T_INT8U, seg.sqNum);
        if (BitGet(opt, OPT_TIMESTAMP)) Basic(w, rpt->rtypIds[T_BTIME6], seg.timeOfEntry, 8);
        if (BitGet(opt, OPT_DATSET)) Text(w, rpt, a.DatSet);
        if (seg.entryId && BitGet(opt, OPT_BUFOVFL)) Bool(w, rpt, seg.bufOvfl);
        if (seg.entryId && BitGet(opt, OPT_ENTRYID)) Basic(w, rpt->rtypIds[T_OSTR8], seg.entryId, 8);
        if (BitGet(opt, OPT_CONFREV)) Unsigned(w, rpt, T_INT32U, a.ConfRev);
        if (seg.segmented) {
            Unsigned(w, rpt, T_INT16U, seg.subSeqNum);
            Bool(w, rpt, seg.moreFollows);
        }
        std::vector<std::uint8_t> incl((n + 7) / 8, 0);
        for (std::size_t m = 0; m < n; ++m) BitSet(incl.data(), m, included(m));
        Basic(w, rpt->inclusionType, incl.data(), incl.size());
        if (BitGet(opt, OPT_DATAREF))
            for (std::size_t m = 0; m < n; ++m)
                if (included(m)) Text(w, rpt, rpt->members[m].reference);
        for (std::size_t m = 0; m < n; ++m) {
            if (!included(m)) continue;
            const RptMember& mem = rpt->members[m];
            EncodeData(mem.var->type, mem.element, seg.data[m], mem.size, w, -static_cast<std::int32_t>(mem.offset));
        }
        if (BitGet(opt, OPT_REASON))
            for (std::size_t m = 0; m < n; ++m)
                if (included(m)) Basic(w, rpt->rtypIds[T_BSTR6], &seg.reasons[m], 1);
    });
}

int mvl61850_urcb_send(RptClient* client, bool full)
{
    RptCtrl* rpt = client->rpt;
    RcbAttrs& a = client->attrs;
    std::size_t n = rpt->members.size();
    int conn = client->owner;
    RptTimeOfEntry(a.TimeOfEntry);
    if (full)
        for (std::size_t m = 0; m < n; ++m) BitSet(client->changedMask.data(), m, true);
    std::vector<std::size_t> lengths(n, 0);
    SRptSegment seg;
    seg.sqNum = static_cast<std::uint8_t>(a.SqNum);
    seg.timeOfEntry = a.TimeOfEntry;
    seg.data.assign(n, nullptr);
    seg.reasons = client->reasons.data();
    for (std::size_t m = 0; m < n; ++m) {
        if (!BitGet(client->changedMask.data(), m) || client->reasons[m] == 0) continue;
        const RptMember& mem = rpt->members[m];
        seg.data[m] = mem.var->data + mem.offset;
        lengths[m] = EncodedDataLength(mem.var->type, mem.element, seg.data[m], mem.size,
                                       -static_cast<std::int32_t>(mem.offset));
        if (lengths[m] == 0) RptLog("ERROR (MMS_REPORTS) - Cannot calculate ASN.1 length for Unbuffered Report.");
    }
    int err = 0;
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = mvl61850_fit(rpt, conn, start, lengths);
        if (end == start) {
            RptError(2786, "MMS PDU size too small to fit ANY variables in IEC-61850 Report. Report not sent.");
            err = 1;
            break;
        }
        seg.segmented = start > 0 || end < n;
        seg.moreFollows = end < n;
        seg.start = start;
        seg.end = end;
        if (mvl61850_send_segment(rpt, conn, seg) != 0) {
            RptError(2787, "Sending IEC-61850 Unbuffered Report failed: err=0x%X", 1u);
            err = 1;
        }
        start = end;
        ++seg.subSeqNum;
    }
    a.SqNum = static_cast<std::uint8_t>(a.SqNum + 1);
    mvl61850_clear_pending(rpt);
    if (err) RptError(2788, "Report Build failed: err=0x%X", static_cast<unsigned>(err));
    return err;
}

} // namespace MmsReports

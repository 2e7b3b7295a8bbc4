#include "IsoLink.h"

#include "Cotp.h"
#include "Tpkt.h"

#include <algorithm>

namespace MmsKit::Iso {

namespace {

bool IsOid(const std::vector<std::uint8_t>& a, std::span<const std::uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Encodes with the BER writer into a growing vector: a counting pass gives
// the size, the second pass writes.
template <typename F>
int EncodeInto(std::vector<std::uint8_t>& buf, F&& encode)
{
    CBerWriter counter;
    encode(counter);
    if (!counter.Ok()) return -1;
    buf.resize(counter.Size());
    CBerWriter w(buf);
    encode(w);
    return w.Ok() ? 0 : -1;
}

template <typename F>
int SessionInto(std::vector<std::uint8_t>& out, std::size_t maxSize, F&& encode)
{
    out.resize(maxSize);
    COctetWriter w(out);
    if (encode(w) != 0) return -1;
    out.resize(w.Size());
    return 0;
}

IsoStatus Fail(IsoIndication& out, IsoStatus st, const char* why)
{
    out.why = why;
    return st;
}

IsoStatus UnwrapAcse(IsoIndication& out)
{
    BerStatus st = DecodeAcse(out.pres.userData, out.acse);
    if (st != BerStatus::Ok) return Fail(out, IsoStatus::BadAcse, BerStatusText(st));
    out.mms = out.acse.userData;
    return IsoStatus::Ok;
}

} // namespace

IsoStatus UnwrapTsdu(Bytes tsdu, IsoIndication& out)
{
    out = IsoIndication{};
    if (DecodeSession(tsdu, out.session) != SessionStatus::Ok)
        return Fail(out, IsoStatus::BadSession, "malformed session SPDU");
    const SessionPdu& s = out.session;
    BerStatus st = BerStatus::Ok;
    switch (s.kind) {
    case SessionKind::Connect:
        out.event = IsoEvent::ConnectRequest;
        st = DecodePresConnect(s.userData, out.pres);
        if (st != BerStatus::Ok) return Fail(out, IsoStatus::BadPresentation, BerStatusText(st));
        if (UnwrapAcse(out) != IsoStatus::Ok) return IsoStatus::BadAcse;
        if (out.acse.kind != AcseKind::Aarq) return Fail(out, IsoStatus::BadAcse, "CP without AARQ");
        return IsoStatus::Ok;
    case SessionKind::Accept:
        st = DecodePresAccept(s.userData, out.pres);
        if (st != BerStatus::Ok) return Fail(out, IsoStatus::BadPresentation, BerStatusText(st));
        if (out.pres.kind == PresKind::Refuse) {
            out.event = IsoEvent::ConnectReject;
            return IsoStatus::Ok;
        }
        if (UnwrapAcse(out) != IsoStatus::Ok) return IsoStatus::BadAcse;
        if (out.acse.kind != AcseKind::Aare) return Fail(out, IsoStatus::BadAcse, "CPA without AARE");
        out.event = out.acse.result == kAcseAccepted ? IsoEvent::ConnectAccept : IsoEvent::ConnectReject;
        return IsoStatus::Ok;
    case SessionKind::Refuse:
        out.event = IsoEvent::ConnectReject;
        // A refusal by the presentation provider carries its CPR.
        if (s.reason == kSessionRefuseByUserWithData && !s.userData.empty() &&
            DecodePresAccept(s.userData, out.pres) != BerStatus::Ok)
            return Fail(out, IsoStatus::BadPresentation, "RF with an unreadable CPR");
        return IsoStatus::Ok;
    case SessionKind::Data:
        out.event = IsoEvent::Data;
        st = DecodePresData(s.userData, out.pres);
        if (st != BerStatus::Ok) return Fail(out, IsoStatus::BadPresentation, BerStatusText(st));
        out.mms = out.pres.userData;
        return IsoStatus::Ok;
    case SessionKind::Finish:
    case SessionKind::Disconnect:
        out.event = s.kind == SessionKind::Finish ? IsoEvent::ReleaseRequest : IsoEvent::ReleaseResponse;
        if (s.userData.empty()) return IsoStatus::Ok;
        st = DecodePresData(s.userData, out.pres);
        if (st != BerStatus::Ok) return Fail(out, IsoStatus::BadPresentation, BerStatusText(st));
        return UnwrapAcse(out);
    case SessionKind::Abort:
    case SessionKind::AbortAccept:
        out.event = IsoEvent::Abort;
        if (!s.userData.empty() && DecodePresAbort(s.userData, out.pres) == BerStatus::Ok &&
            !out.pres.userData.empty())
            DecodeAcse(out.pres.userData, out.acse);
        return IsoStatus::Ok;
    }
    return Fail(out, IsoStatus::BadSession, "unknown session SPDU");
}

IsoContexts NegotiateContexts(const PresPdu& cp)
{
    IsoContexts c;
    for (const PresContext& p : cp.contexts) {
        bool ok = p.berOffered;
        if (ok && IsOid(p.abstractSyntax, kOidAcse) && c.acse == 0) {
            c.acse = p.id;
        } else if (ok && IsOid(p.abstractSyntax, kOidMms) && c.mms == 0) {
            c.mms = p.id;
        } else {
            ok = false;
        }
        c.results.push_back(ok ? kPresAcceptance : kPresProviderRejection);
    }
    return c;
}

int WrapConnectRequest(const IsoAddress& local, const IsoAddress& remote, Bytes initiate,
                       std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> aarq, cp;
    if (EncodeInto(aarq, [&](CBerWriter& w) { EncodeAarq(w, remote.ae, local.ae, kMmsContextId, initiate); }) != 0)
        return -1;
    PresPdu p;
    p.callingSel = local.psel;
    p.calledSel = remote.psel;
    p.contexts.push_back({kAcseContextId, {std::begin(kOidAcse), std::end(kOidAcse)}, true});
    p.contexts.push_back({kMmsContextId, {std::begin(kOidMms), std::end(kOidMms)}, true});
    if (EncodeInto(cp, [&](CBerWriter& w) { EncodePresConnect(w, p, kAcseContextId, aarq); }) != 0) return -1;
    SessionConnect sc{local.ssel, remote.ssel};
    return SessionInto(out, cp.size() + 64,
                       [&](COctetWriter& w) { return EncodeSessionConnect(w, kSpduConnect, sc, cp); });
}

static int WrapAare(const IsoAddress& local, const IsoContexts& ctx, int result, Bytes mms,
                    std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> aare, cpa;
    if (EncodeInto(aare, [&](CBerWriter& w) {
            EncodeAare(w, result, result == kAcseAccepted ? kAcseDiagNull : kAcseDiagNoReason, local.ae, ctx.mms,
                       mms);
        }) != 0)
        return -1;
    if (EncodeInto(cpa, [&](CBerWriter& w) { EncodePresAccept(w, local.psel, ctx.results, ctx.acse, aare); }) != 0)
        return -1;
    SessionConnect sc{{}, local.ssel};
    return SessionInto(out, cpa.size() + 64,
                       [&](COctetWriter& w) { return EncodeSessionConnect(w, kSpduAccept, sc, cpa); });
}

int WrapConnectAccept(const IsoAddress& local, const IsoContexts& ctx, Bytes initiateResponse,
                      std::vector<std::uint8_t>& out)
{
    return WrapAare(local, ctx, kAcseAccepted, initiateResponse, out);
}

int WrapConnectReject(const IsoAddress& local, const IsoContexts& ctx, Bytes initiateError,
                      std::vector<std::uint8_t>& out)
{
    return WrapAare(local, ctx, kAcseRejectedPermanent, initiateError, out);
}

int WrapSessionRefuse(std::uint8_t reason, std::vector<std::uint8_t>& out)
{
    return SessionInto(out, 16, [&](COctetWriter& w) { return EncodeSessionRefuse(w, reason); });
}

int WrapPresentationRefuse(int providerReason, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> cpr;
    if (EncodeInto(cpr, [&](CBerWriter& w) { EncodePresRefuse(w, providerReason); }) != 0) return -1;
    return SessionInto(out, cpr.size() + 16, [&](COctetWriter& w) {
        return EncodeSessionRefuse(w, kSessionRefuseByUserWithData, cpr);
    });
}

int WrapData(std::int64_t mmsContext, Bytes mms, std::vector<std::uint8_t>& out)
{
    // Session header first, then the presentation PPDU written in place.
    CBerWriter counter;
    EncodePresData(counter, mmsContext, mms);
    if (!counter.Ok()) return -1;
    out.resize(kSessionDataHeaderSize + counter.Size());
    COctetWriter sw(out);
    if (EncodeSessionData(sw, {}) != 0) return -1;
    CBerWriter w(std::span<std::uint8_t>(out).subspan(kSessionDataHeaderSize));
    EncodePresData(w, mmsContext, mms);
    return w.Ok() ? 0 : -1;
}

static int WrapRelease(std::uint8_t spdu, std::int64_t acseContext, bool request, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> acse, pres;
    if (EncodeInto(acse, [&](CBerWriter& w) { request ? EncodeRlrq(w, 0) : EncodeRlre(w, 0); }) != 0) return -1;
    if (EncodeInto(pres, [&](CBerWriter& w) { EncodePresData(w, acseContext, acse); }) != 0) return -1;
    return SessionInto(out, pres.size() + 16,
                       [&](COctetWriter& w) { return EncodeSessionRelease(w, spdu, pres); });
}

int WrapReleaseRequest(std::int64_t acseContext, std::vector<std::uint8_t>& out)
{
    return WrapRelease(kSpduFinish, acseContext, true, out);
}

int WrapReleaseResponse(std::int64_t acseContext, std::vector<std::uint8_t>& out)
{
    return WrapRelease(kSpduDisconnect, acseContext, false, out);
}

int WrapUserAbort(std::int64_t acseContext, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> acse, pres;
    if (EncodeInto(acse, [&](CBerWriter& w) { EncodeAbrt(w, kAcseAbortUser); }) != 0) return -1;
    if (EncodeInto(pres, [&](CBerWriter& w) { EncodePresUserAbort(w, acseContext, acse); }) != 0) return -1;
    return SessionInto(out, pres.size() + 16, [&](COctetWriter& w) {
        return EncodeSessionAbort(w, kSessionAbortRelease | kSessionAbortUser, pres);
    });
}

int WrapProviderAbort(int reason, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> pres;
    if (EncodeInto(pres, [&](CBerWriter& w) { EncodePresProviderAbort(w, reason); }) != 0) return -1;
    return SessionInto(out, pres.size() + 16, [&](COctetWriter& w) {
        return EncodeSessionAbort(w, kSessionAbortRelease | kSessionAbortProtocolError, pres);
    });
}

void SegmentTsdu(Bytes tsdu, std::uint32_t tpduSize, std::vector<std::uint8_t>& out)
{
    const std::size_t dtHeader = 3;
    std::size_t chunk = tpduSize > dtHeader ? tpduSize - dtHeader : 1;
    std::size_t pos = 0;
    do {
        std::size_t n = std::min(chunk, tsdu.size() - pos);
        bool last = pos + n == tsdu.size();
        std::size_t at = out.size();
        out.resize(at + kTpktHeaderSize + dtHeader + n);
        COctetWriter w(std::span<std::uint8_t>(out).subspan(at));
        EncodeTpktHeader(w, dtHeader + n);
        EncodeCotpDtHeader(w, last);
        w.Put(tsdu.subspan(pos, n));
        pos += n;
    } while (pos < tsdu.size());
}

} // namespace MmsKit::Iso

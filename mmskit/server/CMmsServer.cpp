#include "CMmsServer.h"

#include "SPendingAccess.h"
#include "Tpkt.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <utility>

namespace MmsKit::Server {

using namespace MmsKit::Iso;

void IServerUser::Indication(CMmsServer& server, CIndication& ind) { server.RespondDefault(ind); }

CMmsServer::CMmsServer(SServerConfig config, ITransportPort& transport, ITimerPort& timer, IMemoryPort& memory,
                       CVmd& vmd, CTypeRegistry& types, IServerUser& user)
    : m_config(std::move(config)), m_transport(transport), m_timer(timer), m_memory(memory), m_vmd(vmd),
      m_types(types), m_user(user)
{
    if (m_config.maxTpduSize > kCotpMaxTpduSize) m_config.maxTpduSize = kCotpMaxTpduSize;
    m_config.initiate.localDetail = m_config.maxPduSize;
    // One record beyond the association limit, so that one more connection
    // can be refused with a proper COTP disconnect instead of a bare close.
    m_conns.resize(m_config.maxAssociations + 1);
    if (m_config.mutexPort) {
        m_globalMutex = m_config.mutexPort->Create();
        m_transportMutex = m_config.mutexPort->Create();
    }
}

void CMmsServer::SConnDeleter::operator()(CServerConnection* c) const
{
    c->~CServerConnection();
    memory->Free(MemContext::Connection, c);
}

CMmsServer::~CMmsServer() = default;

bool CMmsServer::Service()
{
    bool worked = m_transport.Event(*this) != 0;
    if (GrantConnects()) worked = true;
    // Connection timers: a connection that has not sent its connection
    // request, or then its Initiate, in time is closed, so that idle sockets
    // cannot hold the association records. The clock is read only when a
    // connection is still in its handshake.
    std::uint32_t now = 0;
    bool haveNow = false;
    for (auto& c : m_conns) {
        if (!c || (c->state != ConnState::WaitCr && c->state != ConnState::WaitConnect)) continue;
        if (!haveNow) {
            now = m_timer.NowMs();
            haveNow = true;
        }
        if (c->state == ConnState::WaitCr && !c->crWaiting && now - c->createdMs > m_config.connectRequestTimeoutMs) {
            Log("MMS kit: connection %d closed: no connection request within %u ms", c->id,
                m_config.connectRequestTimeoutMs);
            CloseTransport(*c);
            worked = true;
        } else if (c->state == ConnState::WaitConnect && now - c->connectedMs > m_config.initiateTimeoutMs) {
            Log("MMS kit: connection %d closed: no association within %u ms", c->id, m_config.initiateTimeoutMs);
            CloseTransport(*c);
            worked = true;
        }
    }
    return worked;
}

CServerConnection* CMmsServer::OldestUnassociated(bool waitConnectOnly)
{
    CServerConnection* oldest = nullptr;
    std::uint32_t now = m_timer.NowMs();
    const std::uint32_t step = m_config.handshakeStepMs;
    for (auto& c : m_conns) {
        if (!c) continue;
        // A connection that has sent nothing for a step has not begun its
        // handshake.
        bool stalled = (c->state == ConnState::WaitConnect && now - c->connectedMs >= step) ||
                       (!waitConnectOnly && c->state == ConnState::WaitCr && !c->crWaiting &&
                        (now - c->createdMs >= step || m_transport.PeerGone(c->handle)));
        if (!stalled) continue;
        // One whose client has already gone goes first.
        if (m_transport.PeerGone(c->handle)) return c.get();
        if (!oldest || now - c->createdMs > now - oldest->createdMs) oldest = c.get();
    }
    return oldest;
}

bool CMmsServer::GrantConnects()
{
    bool worked = false;
    // Read once, and only for a request that waits for a record.
    std::uint32_t now = 0;
    bool haveNow = false;
    for (;;) {
        CServerConnection* next = nullptr;
        std::size_t active = 0;
        for (auto& c : m_conns) {
            if (!c) continue;
            if (c->state == ConnState::WaitCr && c->crWaiting) {
                if (!next || c->crOrder < next->crOrder) next = c.get();
            } else if (c->state != ConnState::WaitCr && c->state != ConnState::Closing) {
                ++active;
            }
        }
        if (!next) return worked;
        if (m_transport.PeerGone(next->handle)) {
            CloseTransport(*next);
            worked = true;
            continue;
        }
        if (active >= m_config.maxAssociations) {
            // Records held by connections that stopped before their
            // Initiate give way to the waiting request, the oldest first.
            if (CServerConnection* victim = OldestUnassociated(true)) {
                Displace(*victim);
                --active;
            }
        }
        if (active >= m_config.maxAssociations && !haveNow) {
            now = m_timer.NowMs();
            haveNow = true;
        }
        if (active < m_config.maxAssociations) {
            AnswerCr(*next, true, 0);
        } else if (now - next->crSinceMs >= m_config.connectWaitMs) {
            // No association record came free in time: refuse at the
            // transport level.
            AnswerCr(*next, false, kCotpDrCongestion);
        } else {
            return worked;
        }
        worked = true;
    }
}

void CMmsServer::AnswerCr(CServerConnection& c, bool accept, std::uint8_t refusal)
{
    c.crWaiting = false;
    std::vector<std::uint8_t> out(128);
    COctetWriter w(std::span<std::uint8_t>(out).subspan(kTpktHeaderSize));
    if (!accept) {
        EncodeCotpDr(w, c.peerRef, c.srcRef, refusal);
        ++m_counters.refused;
        ++m_counters.listed[kConnRefused];
    } else {
        CotpConnect cc;
        cc.dstRef = c.peerRef;
        cc.srcRef = c.srcRef;
        c.tpduSize = CotpNegotiateSize(c.cr.tpduSize, m_config.maxTpduSize);
        cc.tpduSize = c.tpduSize;
        cc.callingTsap = std::move(c.cr.callingTsap);
        cc.calledTsap = m_config.local.tsel;
        EncodeCotpConnect(w, kCotpCc, cc);
        c.state = ConnState::WaitConnect;
        c.connectedMs = m_timer.NowMs();
    }
    COctetWriter h(out);
    EncodeTpktHeader(h, w.Size());
    m_transport.Send(c.handle, std::span<const std::uint8_t>(out.data(), kTpktHeaderSize + w.Size()));
    if (!accept) CloseTransport(c);
    else UpdateFlow(c);
}

void CMmsServer::Displace(CServerConnection& c)
{
    Log("MMS kit: connection %d closed: its record goes to a newer connection", c.id);
    CloseTransport(c);
}

const char* const CMmsServer::kListedCounterNames[CMmsServer::kListedCount] = {
    "callingConn", "calledConn", "connRefused", "concludeIn", "concludeOut", "abortIn", "abortOut", "rejectIn",
    "rejectOut", "serverStatus", "serverGetNames", "serverIdentify", "serverRead", "serverWrite",
    "serverGetVarAttr", "serverDefNvl", "serverGetNvlAttr", "serverDelNvl", "serverGetDomAttr", "serverReadJou",
    "serverInitJou", "serverJouStatus", "serverGetCapList", "serverFopen", "serverFread", "serverFclose",
    "serverFdir", "serverInfoRpt", "serverErrorResp", "serverCancel", "serverUstatus"};

void CMmsServer::ForEachSlot(
    const std::function<void(int, ESlotState, std::uint32_t, std::uint16_t)>& visit) const
{
    const std::size_t slots = std::max(m_conns.size(), m_config.maxAssociations);
    for (std::size_t i = 0; i < slots; ++i) {
        const CServerConnection* c = i < m_conns.size() ? m_conns[i].get() : nullptr;
        if (!c) visit(static_cast<int>(i), ESlotState::Free, 0, 0);
        else
            visit(static_cast<int>(i), c->state == ConnState::Closing ? ESlotState::Closed : ESlotState::InUse,
                  c->peerAddress, c->peerPort);
    }
}

void CMmsServer::CountService(std::uint32_t service)
{
    namespace S = Mms::Service;
    static const std::pair<std::uint32_t, EListed> kByService[] = {
        {S::kStatus, kServerStatus},
        {S::kGetNameList, kServerGetNames},
        {S::kIdentify, kServerIdentify},
        {S::kRead, kServerRead},
        {S::kWrite, kServerWrite},
        {S::kGetVariableAccessAttributes, kServerGetVarAttr},
        {S::kDefineNamedVariableList, kServerDefNvl},
        {S::kGetNamedVariableListAttributes, kServerGetNvlAttr},
        {S::kDeleteNamedVariableList, kServerDelNvl},
        {S::kGetDomainAttributes, kServerGetDomAttr},
        {S::kReadJournal, kServerReadJou},
        {S::kInitializeJournal, kServerInitJou},
        {S::kReportJournalStatus, kServerJouStatus},
        {S::kGetCapabilityList, kServerGetCapList},
        {S::kFileOpen, kServerFopen},
        {S::kFileRead, kServerFread},
        {S::kFileClose, kServerFclose},
        {S::kFileDirectory, kServerFdir},
    };
    for (const auto& [number, counter] : kByService)
        if (number == service) {
            ++m_counters.listed[counter];
            return;
        }
}

int CMmsServer::OnConnect(ConnHandle handle, std::uint32_t peerAddress, std::uint16_t peerPort)
{
    // Records: one per association, three times as many for connections in
    // their handshake or whose request waits for an association, and four
    // more, so that a connection beyond them can still be refused with a
    // proper COTP disconnect. Records whose transport is closing wait for
    // their end and do not count; there are at most as many of those as
    // live ones.
    const std::size_t live = 4 * m_config.maxAssociations + 4;
    std::size_t inUse = static_cast<std::size_t>(std::count_if(
        m_conns.begin(), m_conns.end(), [](const auto& c) { return c && c->state != ConnState::Closing; }));
    if (inUse >= live) {
        // Every record is taken: the oldest connection that has stopped in
        // its handshake makes room; associated ones, waiting requests and
        // those still progressing are never displaced.
        CServerConnection* victim = OldestUnassociated(false);
        if (!victim) return -1;
        Displace(*victim);
    }
    std::size_t slot = 0;
    while (slot < m_conns.size() && m_conns[slot]) ++slot;
    if (slot == m_conns.size()) {
        if (m_conns.size() >= 2 * live) return -1;
        m_conns.emplace_back();
    }
    void* mem = m_memory.Alloc(MemContext::Connection, sizeof(CServerConnection));
    if (!mem) {
        Log("MMS kit: no memory for a connection record");
        return -1;
    }
    m_conns[slot] = std::unique_ptr<CServerConnection, SConnDeleter>(
        new (mem) CServerConnection(static_cast<int>(slot), handle, peerAddress, peerPort, m_vmd.Limits(),
                                    m_timer.NowMs()),
        SConnDeleter{&m_memory});
    static std::uint32_t generation = 0;
    m_conns[slot]->generation = ++generation;
    m_conns[slot]->srcRef = static_cast<std::uint16_t>(0x4000 + slot);
    return static_cast<int>(slot);
}

void CMmsServer::OnTpkt(int conn, std::span<const std::uint8_t> tpkt)
{
    CServerConnection* c = Connection(conn);
    if (!c || c->state == ConnState::Closing) return;
    if ((c->state == ConnState::WaitCr || c->state == ConnState::WaitConnect) && m_transport.PeerGone(c->handle)) {
        // A client that has closed in its handshake gives its record back
        // at once; what it sent is not served.
        CloseTransport(*c);
        return;
    }
    Bytes tpdu;
    std::size_t used = 0;
    if (DecodeTpkt(tpkt, tpdu, used, m_config.maxTpduSize + kTpktHeaderSize) != TpktStatus::Ok ||
        used != tpkt.size()) {
        CloseTransport(*c);
        return;
    }
    HandleCotp(*c, tpdu);
    if (c->state != ConnState::Closing) UpdateFlow(*c);
}

void CMmsServer::UpdateFlow(const CServerConnection& c)
{
    const bool up = c.state == ConnState::Associated || c.state == ConnState::Releasing;
    const auto limit = static_cast<std::size_t>(
        up ? c.negotiated.maxServOutstandingCalled : m_config.initiate.maxServOutstandingCalled);
    m_transport.SetHeld(c.handle, c.outstanding, limit < 1 ? 1 : limit);
}

void CMmsServer::OnDisconnect(int conn)
{
    CServerConnection* c = Connection(conn);
    if (!c) return;
    GiveUpDecision(*c);
    EndAssociation(*c);
    Free(conn);
}

int CMmsServer::AssociateDecided(int conn, int decision)
{
    CServerConnection* c = Connection(conn);
    if (!c || c->state != ConnState::WaitAssociate) return -1;
    AnswerConnect(*c, decision == 0, Mms::InitiateError::kOther);
    if (c->state != ConnState::Closing) UpdateFlow(*c);
    return 0;
}

void CMmsServer::GiveUpDecision(CServerConnection& c)
{
    if (c.state != ConnState::WaitAssociate) return;
    c.state = ConnState::WaitConnect;
    m_user.AssociateGivenUp(*this, c.id);
}

CServerConnection* CMmsServer::Connection(int conn)
{
    if (conn < 0 || static_cast<std::size_t>(conn) >= m_conns.size()) return nullptr;
    return m_conns[static_cast<std::size_t>(conn)].get();
}

const CServerConnection* CMmsServer::Connection(int conn) const
{
    if (conn < 0 || static_cast<std::size_t>(conn) >= m_conns.size()) return nullptr;
    return m_conns[static_cast<std::size_t>(conn)].get();
}

bool CMmsServer::IsAssociated(int conn) const
{
    const CServerConnection* c = Connection(conn);
    return c && c->state == ConnState::Associated;
}

std::size_t CMmsServer::AssociationCount() const
{
    return static_cast<std::size_t>(std::count_if(m_conns.begin(), m_conns.end(), [](const auto& c) {
        return c && (c->state == ConnState::Associated || c->state == ConnState::Releasing);
    }));
}

std::int32_t CMmsServer::MaxPduSize(int conn) const
{
    return IsAssociated(conn) ? Connection(conn)->negotiated.localDetail : 0;
}

std::size_t CMmsServer::FreeSendBuffers(int conn) const
{
    const CServerConnection* c = Connection(conn);
    if (!c || c->state != ConnState::Associated) return 0;
    std::size_t pending = m_transport.PendingSends(c->handle);
    return pending >= m_config.sendBuffersPerConnection ? 0 : m_config.sendBuffersPerConnection - pending;
}

void CMmsServer::HandleCotp(CServerConnection& c, std::span<const std::uint8_t> tpdu)
{
    CotpPdu pdu;
    CotpStatus st = DecodeCotp(tpdu, pdu);
    std::vector<std::uint8_t> out;
    if (pdu.kind != CotpKind::Dt || st != CotpStatus::Ok) out.resize(128);
    if (st != CotpStatus::Ok) {
        // ISO 8073 class 0: an invalid TPDU is answered with ER and the
        // connection is released. A refused CR names its sender's reference.
        std::uint16_t peer = pdu.kind == CotpKind::Cr && c.state == ConnState::WaitCr ? pdu.connect.srcRef : c.peerRef;
        Log("MMS kit: connection %d: invalid TPDU (ER cause %u)", c.id, static_cast<unsigned>(CotpRejectCause(st)));
        COctetWriter w(std::span<std::uint8_t>(out).subspan(kTpktHeaderSize));
        EncodeCotpEr(w, peer, CotpRejectCause(st), tpdu);
        COctetWriter h(out);
        EncodeTpktHeader(h, w.Size());
        m_transport.Send(c.handle, std::span<const std::uint8_t>(out.data(), kTpktHeaderSize + w.Size()));
        CloseTransport(c);
        return;
    }
    switch (pdu.kind) {
    case CotpKind::Cr: {
        if (c.state != ConnState::WaitCr || c.crWaiting) {
            CloseTransport(c);
            return;
        }
        c.peerRef = pdu.connect.srcRef;
        // The transport selector is part of the server's address: a CR for
        // another is refused at once (one that names none is taken).
        if (!pdu.connect.calledTsap.empty() && pdu.connect.calledTsap != m_config.local.tsel) {
            Log("MMS kit: connection %d: CR for another transport selector refused", c.id);
            AnswerCr(c, false, kCotpDrAddressUnknown);
            return;
        }
        c.cr = std::move(pdu.connect);
        c.crWaiting = true;
        c.crSinceMs = m_timer.NowMs();
        c.crOrder = ++m_crOrder;
        GrantConnects();
        return;
    }
    case CotpKind::Dt: {
        if (c.state == ConnState::WaitCr) {
            CloseTransport(c);
            return;
        }
        CCotpReassembly::Result r = c.reassembly.Add(pdu.userData, pdu.eot);
        if (r == CCotpReassembly::Result::TooLong) {
            ProviderAbort(c, "TSDU too long");
            return;
        }
        if (r == CCotpReassembly::Result::Complete) {
            // Handling may end the connection; keep the TSDU out of its
            // record, which takes the spare buffer's room in exchange.
            CScratch tsdu(m_rxScratch);
            (*tsdu).swap(const_cast<std::vector<std::uint8_t>&>(c.reassembly.Tsdu()));
            c.reassembly.Reset();
            HandleTsdu(c, *tsdu);
        }
        return;
    }
    case CotpKind::Dr:
    case CotpKind::Er:
    case CotpKind::Cc:
        CloseTransport(c);
        return;
    }
}

void CMmsServer::HandleTsdu(CServerConnection& c, std::span<const std::uint8_t> tsdu)
{
    IsoIndication ind;
    IsoStatus st = UnwrapTsdu(tsdu, ind);
    if (st != IsoStatus::Ok) {
        ProviderAbort(c, ind.why.c_str());
        return;
    }
    switch (ind.event) {
    case IsoEvent::ConnectRequest:
        if (c.state != ConnState::WaitConnect) {
            ProviderAbort(c, "second connect");
            return;
        }
        HandleConnect(c, ind);
        return;
    case IsoEvent::Data:
        if (c.state != ConnState::Associated && c.state != ConnState::Releasing) {
            ProviderAbort(c, "data before association");
            return;
        }
        if (ind.pres.userContext != c.contexts.mms) {
            ProviderAbort(c, "data on unknown presentation context");
            return;
        }
        if (c.state == ConnState::Associated && ind.mms.size() > static_cast<std::size_t>(c.negotiated.localDetail)) {
            // Larger than the PDU size agreed at Initiate (ISO 9506-2, 8.2.1).
            SendReject(c, false, 0, Mms::RejectKind::kPduError, Mms::RejectCode::kInvalidPdu);
            return;
        }
        HandleMms(c, ind.mms);
        return;
    case IsoEvent::ReleaseRequest: {
        std::vector<std::uint8_t> tsduOut;
        if (WrapReleaseResponse(c.contexts.acse, tsduOut) == 0) SendTsdu(c, tsduOut);
        EndAssociation(c);
        CloseTransport(c);
        return;
    }
    case IsoEvent::Abort:
        ++m_counters.aborted;
        ++m_counters.listed[kAbortIn];
        EndAssociation(c);
        CloseTransport(c);
        return;
    default:
        ProviderAbort(c, "unexpected session SPDU");
        return;
    }
}

void CMmsServer::HandleConnect(CServerConnection& c, const IsoIndication& ind)
{
    // The session and presentation selectors are part of the server's
    // address as the transport selector is: a connect for others is refused
    // by the layer it names (a selector left out is not checked).
    const bool session = !ind.session.calledSsel.empty() && ind.session.calledSsel != m_config.local.ssel;
    if (session || (!ind.pres.calledSel.empty() && ind.pres.calledSel != m_config.local.psel)) {
        Log("MMS kit: connection %d: connect for another %s selector refused", c.id,
            session ? "session" : "presentation");
        ++m_counters.refused;
        ++m_counters.listed[kConnRefused];
        std::vector<std::uint8_t> refusal;
        if ((session ? WrapSessionRefuse(kSessionRefuseSselUnknown, refusal)
                     : WrapPresentationRefuse(kPresReasonCalledAddressUnknown, refusal)) == 0)
            SendTsdu(c, refusal);
        CloseTransport(c);
        return;
    }
    c.contexts = NegotiateContexts(ind.pres);
    Mms::SMmsPdu pdu;
    Mms::SInitiateParams request;
    bool good = c.contexts.acse != 0 && c.contexts.mms != 0 && ind.acse.mmsContext &&
                Mms::DecodePdu(ind.mms, pdu) == BerStatus::Ok && pdu.kind == Mms::PduKind::InitiateRequest &&
                Mms::DecodeInitiate(pdu.body, request) == BerStatus::Ok;
    // A proposal the server can never serve is refused before the program
    // is asked, with the initiate error that names the parameter.
    int refusal = good ? Mms::InitiateRefusal(request, m_config.minPduSize) : Mms::InitiateError::kOther;
    if (good && refusal >= 0) {
        Log("MMS kit: connection %d: Initiate refused (initiate error %d): version %d, PDU size %d", c.id, refusal,
            static_cast<int>(request.versionNumber), static_cast<int>(request.localDetail));
        good = false;
    }
    if (!good) {
        AnswerConnect(c, false, refusal >= 0 ? refusal : Mms::InitiateError::kOther);
        return;
    }
    c.proposed = request;
    SAssociateInfo info{c.peerAddress, c.peerPort, ind.acse.calling, ind.acse.called, request};
    const int decision = m_user.AssociateInd(*this, c.id, info);
    if (decision == IServerUser::kDecideLater) {
        c.state = ConnState::WaitAssociate;
        return;
    }
    AnswerConnect(c, decision == 0, Mms::InitiateError::kOther);
}

void CMmsServer::AnswerConnect(CServerConnection& c, bool accept, int refusal)
{
    // Out of the wait first: a failed send below closes the connection,
    // which must not count as giving the decision up.
    c.state = ConnState::WaitConnect;
    std::vector<std::uint8_t> mms, tsdu;
    if (!accept) {
        ++m_counters.refused;
        ++m_counters.listed[kConnRefused];
        if (c.contexts.acse == 0) {
            if (WrapSessionRefuse(kSessionRefuseByUser, tsdu) == 0) SendTsdu(c, tsdu);
        } else {
            Mms::SServiceError e{Mms::ErrorClass::kInitiate, refusal, {}};
            Mms::EncodeToVector(mms, [&](CBerWriter& w) { Mms::EncodeInitiateError(w, e); });
            if (WrapConnectReject(m_config.local, c.contexts, mms, tsdu) == 0) SendTsdu(c, tsdu);
        }
        CloseTransport(c);
        return;
    }
    c.negotiated = Mms::NegotiateInitiate(c.proposed, m_config.initiate);
    Mms::EncodeToVector(mms, [&](CBerWriter& w) { Mms::EncodeInitiateResponse(w, c.negotiated); });
    if (WrapConnectAccept(m_config.local, c.contexts, mms, tsdu) != 0) {
        ProviderAbort(c, "accept does not encode");
        return;
    }
    c.state = ConnState::Associated;
    ++m_counters.accepted;
    ++m_counters.listed[kCalledConn];
    SendTsdu(c, tsdu);
}

void CMmsServer::HandleMms(CServerConnection& c, std::span<const std::uint8_t> data)
{
    Mms::SMmsPdu pdu;
    BerStatus st = Mms::DecodePdu(data, pdu);
    if (st != BerStatus::Ok) {
        int kind = pdu.kind == Mms::PduKind::ConfirmedRequest && pdu.hasInvokeId ? Mms::RejectKind::kConfirmedRequest
                                                                                 : Mms::RejectKind::kPduError;
        int code = kind == Mms::RejectKind::kConfirmedRequest
                       ? (st == BerStatus::TooDeep ? Mms::RejectCode::kMaxRecursionExceeded
                                                   : Mms::RejectCode::kInvalidArgument)
                       : Mms::RejectCode::kInvalidPdu;
        SendReject(c, pdu.hasInvokeId, pdu.invokeId, kind, code);
        return;
    }
    switch (pdu.kind) {
    case Mms::PduKind::ConfirmedRequest:
        if (c.state != ConnState::Associated) {
            SendReject(c, true, pdu.invokeId, Mms::RejectKind::kConfirmedRequest, Mms::RejectCode::kOther);
            return;
        }
        if (c.outstanding >= static_cast<std::size_t>(c.negotiated.maxServOutstandingCalled)) {
            SendReject(c, true, pdu.invokeId, Mms::RejectKind::kConfirmedRequest,
                       Mms::RejectCode::kMaxServOutstandingExceeded);
            return;
        }
        ++m_counters.requests;
        CountService(pdu.service);
        HandleConfirmed(c, pdu);
        return;
    case Mms::PduKind::Unconfirmed: {
        Mms::SInformationReport report;
        if (Mms::DecodeInformationReport(pdu, report) == BerStatus::Ok)
            m_user.InformationReportInd(*this, c.id, report);
        else
            SendReject(c, false, 0, Mms::RejectKind::kUnconfirmed, 0);
        return;
    }
    case Mms::PduKind::ConcludeRequest: {
        ++m_counters.listed[kConcludeIn];
        bool refuse = c.outstanding != 0 || PendingIndications(c.id) != 0 || !m_user.ConcludeInd(*this, c.id);
        SendPdu(c, [&](CBerWriter& w) {
            if (refuse) Mms::EncodeConcludeError(w, {Mms::ErrorClass::kConclude, 1, {}});
            else Mms::EncodeConcludeResponse(w);
        });
        if (!refuse) c.state = ConnState::Releasing;
        return;
    }
    case Mms::PduKind::CancelRequest:
        ++m_counters.listed[kServerCancel];
        // Requests are answered as they complete; none can be cancelled.
        SendPdu(c, [&](CBerWriter& w) {
            Mms::EncodeCancelError(w, pdu.invokeId, {Mms::ErrorClass::kCancel, 2, {}});
        });
        return;
    default:
        SendReject(c, pdu.hasInvokeId, pdu.invokeId, Mms::RejectKind::kPduError, Mms::RejectCode::kUnknownPduType);
        return;
    }
}

template <typename F>
int CMmsServer::SendPdu(CServerConnection& c, F&& encode)
{
    CBerWriter counter;
    encode(counter);
    if (!counter.Ok()) return -1;
    CScratch pdu(m_pduScratch);
    (*pdu).resize(counter.Size());
    CBerWriter w(*pdu);
    encode(w);
    if (!w.Ok()) return -1;
    if (c.state == ConnState::Associated && (*pdu).size() > static_cast<std::size_t>(c.negotiated.localDetail))
        return -1;
    CScratch tsdu(m_tsduScratch);
    if (WrapData(c.contexts.mms, *pdu, *tsdu) != 0) return -1;
    SendTsdu(c, *tsdu);
    return 0;
}

void CMmsServer::SendTsdu(CServerConnection& c, const std::vector<std::uint8_t>& tsdu)
{
    CScratch out(m_tpktScratch);
    (*out).reserve(tsdu.size() + 16);
    SegmentTsdu(tsdu, c.tpduSize, *out);
    // Each TPKT goes to the port as its own buffer (one TPDU per send).
    COctetReader r(*out);
    while (!r.AtEnd()) {
        Bytes rest = r.Rest();
        std::size_t len = static_cast<std::size_t>((rest[2] << 8) | rest[3]);
        Bytes one;
        r.Take(len, one);
        if (m_transport.Send(c.handle, one) != 0) {
            CloseTransport(c);
            return;
        }
    }
}

int CMmsServer::SendResponse(int conn, std::uint32_t invokeId, const std::function<void(CBerWriter&)>& body)
{
    CServerConnection* c = Connection(conn);
    if (!c || (c->state != ConnState::Associated && c->state != ConnState::Releasing)) return -1;
    if (SendPdu(*c, [&](CBerWriter& w) { Mms::EncodeConfirmedResponse(w, invokeId, body); }) != 0) {
        // Too large for the negotiated PDU size: tell the client instead.
        SendError(*c, invokeId, Mms::ErrorClass::kResource, 0);
        return -1;
    }
    return 0;
}

void CMmsServer::SendError(CServerConnection& c, std::uint32_t invokeId, int cls, int code)
{
    ++m_counters.listed[kServerErrorResp];
    SendPdu(c, [&](CBerWriter& w) { Mms::EncodeConfirmedError(w, invokeId, {cls, code, {}}); });
}

void CMmsServer::SendReject(CServerConnection& c, bool hasId, std::uint32_t id, int kind, int code)
{
    ++m_counters.rejects;
    ++m_counters.listed[kRejectOut];
    std::optional<std::uint32_t> invoke;
    if (hasId) invoke = id;
    SendPdu(c, [&](CBerWriter& w) { Mms::EncodeReject(w, invoke, kind, code); });
}

int CMmsServer::SendInformationReport(int conn, const Mms::SVariableAccess& access,
                                      const std::function<void(CBerWriter&)>& results)
{
    CServerConnection* c = Connection(conn);
    if (!c || c->state != ConnState::Associated) return -1;
    ++m_counters.reports;
    ++m_counters.listed[kServerInfoRpt];
    return SendPdu(*c, [&](CBerWriter& w) { Mms::EncodeInformationReport(w, access, results); });
}

void CMmsServer::ProviderAbort(CServerConnection& c, const char* why)
{
    Log("MMS kit: connection %d aborted: %s", c.id, why ? why : "");
    ++m_counters.aborted;
    ++m_counters.listed[kAbortOut];
    std::vector<std::uint8_t> tsdu;
    if (c.state != ConnState::WaitCr && WrapProviderAbort(kPresAbortInvalidPpduParameter, tsdu) == 0)
        SendTsdu(c, tsdu);
    EndAssociation(c);
    CloseTransport(c);
}

void CMmsServer::Abort(int conn)
{
    CServerConnection* c = Connection(conn);
    if (!c) return;
    std::vector<std::uint8_t> tsdu;
    if (c->state == ConnState::Associated && WrapUserAbort(c->contexts.acse, tsdu) == 0) SendTsdu(*c, tsdu);
    EndAssociation(*c);
    CloseTransport(*c);
}

void CMmsServer::CloseTransport(CServerConnection& c)
{
    if (c.state == ConnState::Closing) return;
    GiveUpDecision(c);
    EndAssociation(c);
    c.state = ConnState::Closing;
    m_transport.Close(c.handle);
}

void CMmsServer::EndAssociation(CServerConnection& c)
{
    bool wasAssociated = c.state == ConnState::Associated || c.state == ConnState::Releasing;
    if (!wasAssociated) return;
    c.state = ConnState::WaitConnect;
    // Pending work of the association: leaf calls complete into nothing,
    // indications are dropped except file indications, which their holder
    // still answers (the answer is then discarded).
    for (auto& p : m_accesses)
        if (p && p->conn == c.id && p->generation == c.generation) p->orphaned = true;
    for (auto it = m_indications.begin(); it != m_indications.end();) {
        CIndication& ind = **it;
        if (ind.m_conn == c.id && ind.m_generation == c.generation) {
            if (ind.IsFileService()) {
                ind.m_orphaned = true;
                ++it;
                continue;
            }
            it = m_indications.erase(it);
            continue;
        }
        ++it;
    }
    c.outstanding = 0;
    UpdateFlow(c);
    m_control.AssociationLost(c.id);
    for (auto& hook : m_lostHooks) hook(c.id);
    m_user.DisconnectInd(*this, c.id);
}

void CMmsServer::Free(int conn)
{
    if (CServerConnection* c = Connection(conn)) {
        for (auto& ind : m_indications)
            if (ind->m_conn == conn && ind->m_generation == c->generation) ind->m_orphaned = true;
        m_conns[static_cast<std::size_t>(conn)].reset();
    }
}

void CMmsServer::Log(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (m_config.log) m_config.log(line);
    else std::fprintf(stderr, "%s\n", line);
}

std::size_t CMmsServer::PendingIndications(int conn) const
{
    const CServerConnection* c = Connection(conn);
    if (!c) return 0;
    return static_cast<std::size_t>(std::count_if(m_indications.begin(), m_indications.end(), [&](const auto& i) {
        return i->m_conn == conn && i->m_generation == c->generation && !i->m_orphaned;
    }));
}

} // namespace MmsKit::Server

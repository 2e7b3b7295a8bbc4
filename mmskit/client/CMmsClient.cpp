#include "CMmsClient.h"

#include "Cotp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace MmsKit::Client {

using namespace MmsKit::Iso;
using namespace MmsKit::Mms;

namespace {
int NowMs()
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}
} // namespace

CMmsClient::CMmsClient(SClientConfig config) : m_config(std::move(config)) {}

CMmsClient::~CMmsClient() { Drop(); }

int CMmsClient::Fail(const std::string& why)
{
    m_error = why;
    return -1;
}

void CMmsClient::Drop()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_recvTimeoutMs = -1;
    m_framer = CTpktFramer();
    m_reassembly.Reset();
}

int CMmsClient::SendRawTpkt(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return Fail("send failed");
        if (m_onWire) m_onWire(true, bytes.subspan(done, static_cast<std::size_t>(n)));
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int CMmsClient::SendTsdu(const std::vector<std::uint8_t>& tsdu)
{
    std::vector<std::uint8_t> out;
    SegmentTsdu(tsdu, m_tpduSize, out);
    return SendRawTpkt(out);
}

// One whole TSDU: TPKTs read and COTP DTs joined.
int CMmsClient::ReceiveTsdu(std::vector<std::uint8_t>& tsdu, int ms)
{
    if (m_fd < 0) return Fail("not connected");
    int deadline = NowMs() + ms;
    for (;;) {
        std::vector<std::uint8_t> tpkt;
        TpktStatus st = m_framer.Next(tpkt);
        if (st == TpktStatus::Ok) {
            CotpPdu pdu;
            Bytes tpdu(tpkt.data() + kTpktHeaderSize, tpkt.size() - kTpktHeaderSize);
            if (DecodeCotp(tpdu, pdu) != CotpStatus::Ok) return Fail("bad COTP TPDU");
            if (pdu.kind == CotpKind::Dr || pdu.kind == CotpKind::Er) {
                Drop();
                m_disconnectReason = pdu.kind == CotpKind::Dr ? pdu.reason : -1;
                return Fail(pdu.kind == CotpKind::Dr ? "transport disconnected (DR)" : "transport error (ER)");
            }
            if (pdu.kind == CotpKind::Cc) {
                m_tpduSize = pdu.connect.tpduSize ? pdu.connect.tpduSize : 128;
                m_responding.tsel = pdu.connect.calledTsap;
                tsdu.clear();
                return 0;
            }
            if (pdu.kind != CotpKind::Dt) return Fail("unexpected TPDU");
            auto r = m_reassembly.Add(pdu.userData, pdu.eot);
            if (r == CCotpReassembly::Result::TooLong) return Fail("TSDU too long");
            if (r == CCotpReassembly::Result::Complete) {
                tsdu = m_reassembly.Tsdu();
                return 0;
            }
            continue;
        }
        if (st != TpktStatus::Incomplete) return Fail("bad TPKT");
        int left = deadline - NowMs();
        if (left <= 0) return Fail("timeout");
        // Blocking receive with the socket's time-out (one call per wait).
        // The socket keeps the caller's whole budget as its time-out, so that
        // it is set once, not per receive; the deadline above bounds the wait.
        if (ms != m_recvTimeoutMs) {
            timeval tv{ms / 1000, (ms % 1000) * 1000};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            m_recvTimeoutMs = ms;
        }
        std::uint8_t buf[8192];
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) {
            Drop();
            return Fail("connection closed by peer");
        }
        if (m_onWire) m_onWire(false, std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
        m_framer.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
    }
}

int CMmsClient::ReceiveIso(IsoIndication& ind, std::vector<std::uint8_t>& storage, int ms)
{
    if (ReceiveTsdu(storage, ms) != 0) return -1;
    if (UnwrapTsdu(storage, ind) != IsoStatus::Ok) return Fail("bad ISO PDU: " + ind.why);
    return 0;
}

int CMmsClient::Connect(const std::string& address, std::uint16_t port, const std::string& bindAddress)
{
    Drop();
    m_responding = Iso::IsoAddress{{}, {}, {}, {}};
    m_disconnectReason = -1;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return Fail("socket failed");
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!bindAddress.empty()) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        ::inet_pton(AF_INET, bindAddress.c_str(), &b.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&b), sizeof b);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return Fail("bad address " + address);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        Drop();
        return Fail(std::string("connect failed: ") + std::strerror(errno));
    }
    // COTP CR/CC
    CotpConnect cr;
    cr.srcRef = 0x0001;
    cr.tpduSize = m_config.tpduSize;
    cr.callingTsap = m_config.local.tsel;
    cr.calledTsap = m_config.remote.tsel;
    std::vector<std::uint8_t> out(64);
    COctetWriter w(std::span<std::uint8_t>(out).subspan(kTpktHeaderSize));
    EncodeCotpConnect(w, kCotpCr, cr);
    COctetWriter h(out);
    EncodeTpktHeader(h, w.Size());
    if (SendRawTpkt(std::span<const std::uint8_t>(out.data(), kTpktHeaderSize + w.Size())) != 0) return -1;
    std::vector<std::uint8_t> tsdu;
    if (ReceiveTsdu(tsdu, m_config.timeoutMs) != 0) return -1;
    // Session CN with CP, AARQ and Initiate.
    std::vector<std::uint8_t> initiate;
    EncodeToVector(initiate, [&](CBerWriter& bw) { EncodeInitiateRequest(bw, m_config.initiate); });
    if (WrapConnectRequest(m_config.local, m_config.remote, initiate, tsdu) != 0) return Fail("CN does not encode");
    if (SendTsdu(tsdu) != 0) return -1;
    IsoIndication ind;
    std::vector<std::uint8_t> storage;
    if (ReceiveIso(ind, storage, m_config.timeoutMs) != 0) return -1;
    SMmsPdu pdu;
    if (ind.event != IsoEvent::ConnectAccept) {
        Drop();
        // The refusal's Initiate-Error, when it has one, says which parameter.
        if (ind.event == IsoEvent::ConnectReject && DecodePdu(ind.mms, pdu) == BerStatus::Ok &&
            pdu.kind == PduKind::InitiateError) {
            m_serviceError = pdu.error;
            return Fail("association refused: initiate error " + std::to_string(pdu.error.code));
        }
        if (ind.pres.kind == PresKind::Refuse)
            return Fail("association refused: presentation provider reason " + std::to_string(ind.pres.reason));
        if (ind.session.kind == SessionKind::Refuse)
            return Fail("association refused: session reason " + std::to_string(ind.session.reason));
        return Fail("association refused");
    }
    m_responding.ssel = ind.session.calledSsel;
    m_responding.psel = ind.pres.calledSel;
    m_responding.ae = ind.acse.called;
    if (DecodePdu(ind.mms, pdu) != BerStatus::Ok || pdu.kind != PduKind::InitiateResponse ||
        DecodeInitiate(pdu.body, m_negotiated) != BerStatus::Ok) {
        Drop();
        return Fail("bad Initiate response");
    }
    return 0;
}

int CMmsClient::Confirmed(const Body& body, std::vector<std::uint8_t>& storage, SMmsPdu& answer)
{
    if (m_fd < 0) return Fail("not connected");
    std::uint32_t id = ++m_invokeId;
    std::vector<std::uint8_t> pdu, tsdu;
    if (EncodeToVector(pdu, [&](CBerWriter& w) { EncodeConfirmedRequest(w, id, body); }) != BerStatus::Ok)
        return Fail("request does not encode");
    if (WrapData(kMmsContextId, pdu, tsdu) != 0 || SendTsdu(tsdu) != 0) return Fail("send failed");
    for (;;) {
        IsoIndication ind;
        if (ReceiveIso(ind, storage, m_config.timeoutMs) != 0) return -1;
        if (ind.event != IsoEvent::Data) {
            Drop();
            return Fail("association ended");
        }
        if (DecodePdu(ind.mms, answer) != BerStatus::Ok) return Fail("bad MMS PDU");
        if (answer.kind == PduKind::Unconfirmed) {
            SInformationReport r;
            if (m_onReport && DecodeInformationReport(answer, r) == BerStatus::Ok) m_onReport(r);
            continue;
        }
        if (answer.kind == PduKind::Reject) {
            m_rejectCode = answer.rejectCode;
            return Fail("request rejected, reason " + std::to_string(answer.rejectKind) + "/" +
                        std::to_string(answer.rejectCode));
        }
        if (!answer.hasInvokeId || answer.invokeId != id) return Fail("answer to another request");
        if (answer.kind == PduKind::ConfirmedError) {
            m_serviceError = answer.error;
            return Fail("service error class " + std::to_string(answer.error.errorClass) + " code " +
                        std::to_string(answer.error.code));
        }
        if (answer.kind != PduKind::ConfirmedResponse) return Fail("unexpected PDU");
        return 0;
    }
}

template <typename F>
int CMmsClient::Call(const Body& body, F&& decode)
{
    std::vector<std::uint8_t> storage;
    SMmsPdu answer;
    if (Confirmed(body, storage, answer) != 0) return -1;
    if (decode(answer) != BerStatus::Ok) return Fail("response does not decode");
    return 0;
}

int CMmsClient::WaitReport(int ms)
{
    IsoIndication ind;
    std::vector<std::uint8_t> storage;
    if (ReceiveIso(ind, storage, ms) != 0) return -1;
    SMmsPdu pdu;
    SInformationReport r;
    if (ind.event != IsoEvent::Data || DecodePdu(ind.mms, pdu) != BerStatus::Ok ||
        pdu.kind != PduKind::Unconfirmed || DecodeInformationReport(pdu, r) != BerStatus::Ok)
        return Fail("not an InformationReport");
    if (m_onReport) m_onReport(r);
    return 0;
}

int CMmsClient::Release()
{
    if (m_fd < 0) return Fail("not connected");
    std::vector<std::uint8_t> pdu, tsdu, storage;
    EncodeToVector(pdu, [](CBerWriter& w) { EncodeConcludeRequest(w); });
    WrapData(kMmsContextId, pdu, tsdu);
    if (SendTsdu(tsdu) != 0) return -1;
    IsoIndication ind;
    if (ReceiveIso(ind, storage, m_config.timeoutMs) != 0) return -1;
    SMmsPdu answer;
    if (DecodePdu(ind.mms, answer) != BerStatus::Ok) return Fail("bad conclude answer");
    if (answer.kind == PduKind::ConcludeError) {
        m_serviceError = answer.error;
        return Fail("conclude refused");
    }
    WrapReleaseRequest(kAcseContextId, tsdu);
    if (SendTsdu(tsdu) != 0) return -1;
    int rc = ReceiveIso(ind, storage, m_config.timeoutMs);
    Drop();
    if (rc != 0) return -1;
    return ind.event == IsoEvent::ReleaseResponse ? 0 : Fail("no release response");
}

void CMmsClient::Abort()
{
    if (m_fd < 0) return;
    std::vector<std::uint8_t> tsdu;
    if (WrapUserAbort(kAcseContextId, tsdu) == 0) SendTsdu(tsdu);
    Drop();
}

int CMmsClient::SendRawPdu(std::span<const std::uint8_t> pdu, std::vector<std::uint8_t>& answer)
{
    std::vector<std::uint8_t> tsdu, storage;
    if (WrapData(kMmsContextId, pdu, tsdu) != 0 || SendTsdu(tsdu) != 0) return Fail("send failed");
    IsoIndication ind;
    if (ReceiveIso(ind, storage, m_config.timeoutMs) != 0) return -1;
    if (ind.event != IsoEvent::Data) return Fail("association ended");
    answer.assign(ind.mms.begin(), ind.mms.end());
    return 0;
}

int CMmsClient::Identify(SIdentifyResponse& out)
{
    return Call([](CBerWriter& w) { EncodeIdentifyRequest(w); },
                [&](const SMmsPdu& p) { return DecodeIdentifyResponse(p, out); });
}

int CMmsClient::Status(SStatusResponse& out)
{
    return Call([](CBerWriter& w) { EncodeStatusRequest(w, false); },
                [&](const SMmsPdu& p) { return DecodeStatusResponse(p, out); });
}

int CMmsClient::GetNameList(const SGetNameListRequest& req, SGetNameListResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeGetNameListRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeGetNameListResponse(p, out); });
}

int CMmsClient::GetAllNames(SGetNameListRequest req, std::vector<std::string>& out)
{
    out.clear();
    for (int guard = 0; guard < 10000; ++guard) {
        SGetNameListResponse r;
        if (GetNameList(req, r) != 0) return -1;
        out.insert(out.end(), r.names.begin(), r.names.end());
        if (!r.moreFollows || r.names.empty()) return 0;
        req.continueAfter = r.names.back();
    }
    return Fail("name list does not end");
}

int CMmsClient::Read(const SReadRequest& req, SReadResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeReadRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeReadResponse(p, out); });
}

int CMmsClient::Read(const SObjectName& name, SAccessResult& out)
{
    SReadRequest req;
    req.access.variables.push_back({name, {}});
    SReadResponse resp;
    if (Read(req, resp) != 0) return -1;
    if (resp.results.size() != 1) return Fail("wrong number of results");
    out = resp.results[0];
    return 0;
}

int CMmsClient::Write(const SWriteRequest& req, std::vector<SWriteResult>& out)
{
    return Call([&](CBerWriter& w) { EncodeWriteRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeWriteResponse(p, out); });
}

int CMmsClient::Write(const SObjectName& name, const SMmsData& value, SWriteResult& out)
{
    SWriteRequest req;
    req.access.variables.push_back({name, {}});
    req.data.push_back(value);
    std::vector<SWriteResult> r;
    if (Write(req, r) != 0) return -1;
    if (r.size() != 1) return Fail("wrong number of results");
    out = r[0];
    return 0;
}

int CMmsClient::GetVariableAccessAttributes(const SObjectName& name, SGetVarAttrResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeGetVarAttrRequest(w, name); },
                [&](const SMmsPdu& p) { return DecodeGetVarAttrResponse(p, out); });
}

int CMmsClient::DefineNamedVariableList(const SDefineNvlRequest& req)
{
    return Call([&](CBerWriter& w) { EncodeDefineNvlRequest(w, req); },
                [](const SMmsPdu&) { return BerStatus::Ok; });
}

int CMmsClient::GetNamedVariableListAttributes(const SObjectName& name, SNvlAttributes& out)
{
    return Call([&](CBerWriter& w) { EncodeGetNvlAttrRequest(w, name); },
                [&](const SMmsPdu& p) { return DecodeGetNvlAttrResponse(p, out); });
}

int CMmsClient::DeleteNamedVariableList(const SDeleteNvlRequest& req, SDeleteNvlResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeDeleteNvlRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeDeleteNvlResponse(p, out); });
}

int CMmsClient::GetDomainAttributes(const std::string& domain, SDomainAttributes& out)
{
    return Call([&](CBerWriter& w) { EncodeGetDomainAttrRequest(w, domain); },
                [&](const SMmsPdu& p) { return DecodeGetDomainAttrResponse(p, out); });
}

int CMmsClient::ReadJournal(const SReadJournalRequest& req, SReadJournalResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeReadJournalRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeReadJournalResponse(p, out); });
}

int CMmsClient::InitializeJournal(const SObjectName& journal, std::uint32_t& deleted)
{
    return Call([&](CBerWriter& w) { EncodeInitializeJournalRequest(w, journal); },
                [&](const SMmsPdu& p) { return DecodeInitializeJournalResponse(p, deleted); });
}

int CMmsClient::ReportJournalStatus(const SObjectName& journal, SJournalStatus& out)
{
    return Call([&](CBerWriter& w) { EncodeReportJournalStatusRequest(w, journal); },
                [&](const SMmsPdu& p) { return DecodeReportJournalStatusResponse(p, out); });
}

int CMmsClient::GetCapabilityList(SCapabilityList& out)
{
    return Call([](CBerWriter& w) { EncodeGetCapabilityListRequest(w, std::nullopt); },
                [&](const SMmsPdu& p) { return DecodeGetCapabilityListResponse(p, out); });
}

int CMmsClient::FileOpen(const std::string& name, SFileOpenResponse& out)
{
    SFileOpenRequest req{name, 0};
    return Call([&](CBerWriter& w) { EncodeFileOpenRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeFileOpenResponse(p, out); });
}

int CMmsClient::FileRead(std::int32_t frsm, SFileReadResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeFileReadRequest(w, frsm); },
                [&](const SMmsPdu& p) { return DecodeFileReadResponse(p, out); });
}

int CMmsClient::FileClose(std::int32_t frsm)
{
    return Call([&](CBerWriter& w) { EncodeFileCloseRequest(w, frsm); },
                [](const SMmsPdu&) { return BerStatus::Ok; });
}

int CMmsClient::FileDirectory(const SFileDirectoryRequest& req, SFileDirectoryResponse& out)
{
    return Call([&](CBerWriter& w) { EncodeFileDirectoryRequest(w, req); },
                [&](const SMmsPdu& p) { return DecodeFileDirectoryResponse(p, out); });
}

int CMmsClient::GetFile(const std::string& name, std::vector<std::uint8_t>& data)
{
    data.clear();
    SFileOpenResponse open;
    if (FileOpen(name, open) != 0) return -1;
    for (int guard = 0; guard < 1000000; ++guard) {
        SFileReadResponse r;
        if (FileRead(open.frsmId, r) != 0) return -1;
        data.insert(data.end(), r.data.begin(), r.data.end());
        if (!r.moreFollows) break;
    }
    return FileClose(open.frsmId);
}

} // namespace MmsKit::Client

// MMS client over TCP (RFC 1006) with the kit's codecs, for tests, tools
// and benchmarks. Blocking: each service sends one request and waits for
// its answer (InformationReports that arrive meanwhile go to the report
// callback). Results: 0 success; -1 failure with LastError() saying why.
#pragma once

#include "Cotp.h"
#include "Initiate.h"
#include "IsoLink.h"
#include "Services.h"
#include "Tpkt.h"

#include <functional>
#include <string>

namespace MmsKit::Client {

struct SClientConfig {
    std::uint32_t tpduSize = 8192;
    int timeoutMs = 5000;
    Iso::IsoAddress local;
    Iso::IsoAddress remote;
    Mms::SInitiateParams initiate;
};

class CMmsClient {
public:
    explicit CMmsClient(SClientConfig config = {});
    ~CMmsClient();

    int Connect(const std::string& address, std::uint16_t port, const std::string& bindAddress = "");
    // Conclude, then ACSE release; the socket is closed either way.
    int Release();
    // ACSE abort and close.
    void Abort();
    // Plain TCP close without any goodbye.
    void Drop();
    bool Connected() const { return m_fd >= 0; }
    // The socket (-1 when closed), for callers that look at it themselves.
    int Descriptor() const { return m_fd; }

    const std::string& LastError() const { return m_error; }
    const Mms::SServiceError& LastServiceError() const { return m_serviceError; }
    int LastRejectCode() const { return m_rejectCode; }
    // The reason of the transport's DR that ended the last connection, -1
    // for none (ISO 8073: 1 congestion at the TSAP, 3 address unknown ...).
    int LastDisconnectReason() const { return m_disconnectReason; }
    const Mms::SInitiateParams& Negotiated() const { return m_negotiated; }
    std::uint32_t NegotiatedTpduSize() const { return m_tpduSize; }
    // The server's side of the last association: the transport selector
    // of its CC, the session selector of its AC, the presentation selector
    // of its CPA and the responding AP title and AE qualifier of its AARE
    // (each empty or absent when not given).
    const Iso::IsoAddress& Responding() const { return m_responding; }
    std::uint32_t LastInvokeId() const { return m_invokeId; }

    void OnReport(std::function<void(const Mms::SInformationReport&)> f) { m_onReport = std::move(f); }
    // Sees every byte sent (sent true) and received on the socket, as it
    // goes: captures of exchanges.
    void OnWire(std::function<void(bool sent, std::span<const std::uint8_t>)> f) { m_onWire = std::move(f); }
    // Waits up to ms for one InformationReport (delivered to the callback). 0 or -1.
    int WaitReport(int ms);

    int Identify(Mms::SIdentifyResponse& out);
    int Status(Mms::SStatusResponse& out);
    int GetNameList(const Mms::SGetNameListRequest& req, Mms::SGetNameListResponse& out);
    // All names, following moreFollows with continueAfter.
    int GetAllNames(Mms::SGetNameListRequest req, std::vector<std::string>& out);
    int Read(const Mms::SReadRequest& req, Mms::SReadResponse& out);
    int Read(const Mms::SObjectName& name, Mms::SAccessResult& out);
    int Write(const Mms::SWriteRequest& req, std::vector<Mms::SWriteResult>& out);
    int Write(const Mms::SObjectName& name, const Mms::SMmsData& value, Mms::SWriteResult& out);
    int GetVariableAccessAttributes(const Mms::SObjectName& name, Mms::SGetVarAttrResponse& out);
    int DefineNamedVariableList(const Mms::SDefineNvlRequest& req);
    int GetNamedVariableListAttributes(const Mms::SObjectName& name, Mms::SNvlAttributes& out);
    int DeleteNamedVariableList(const Mms::SDeleteNvlRequest& req, Mms::SDeleteNvlResponse& out);
    int GetDomainAttributes(const std::string& domain, Mms::SDomainAttributes& out);
    int ReadJournal(const Mms::SReadJournalRequest& req, Mms::SReadJournalResponse& out);
    int InitializeJournal(const Mms::SObjectName& journal, std::uint32_t& deleted);
    int ReportJournalStatus(const Mms::SObjectName& journal, Mms::SJournalStatus& out);
    int GetCapabilityList(Mms::SCapabilityList& out);
    int FileOpen(const std::string& name, Mms::SFileOpenResponse& out);
    int FileRead(std::int32_t frsm, Mms::SFileReadResponse& out);
    int FileClose(std::int32_t frsm);
    int FileDirectory(const Mms::SFileDirectoryRequest& req, Mms::SFileDirectoryResponse& out);
    // Whole file: open, read until no more follows, close.
    int GetFile(const std::string& name, std::vector<std::uint8_t>& data);

    // Sends raw bytes as one MMS PDU (tests of the server's error paths) and
    // waits for the next PDU, handed out undecoded.
    int SendRawPdu(std::span<const std::uint8_t> pdu, std::vector<std::uint8_t>& answer);
    // Sends raw TPKT bytes as they are.
    int SendRawTpkt(std::span<const std::uint8_t> bytes);

private:
    using Body = std::function<void(CBerWriter&)>;
    int Confirmed(const Body& body, std::vector<std::uint8_t>& pduOut, Mms::SMmsPdu& answer);
    template <typename F>
    int Call(const Body& body, F&& decode);
    int SendTsdu(const std::vector<std::uint8_t>& tsdu);
    int ReceiveTsdu(std::vector<std::uint8_t>& tsdu, int ms);
    int ReceiveIso(Iso::IsoIndication& ind, std::vector<std::uint8_t>& storage, int ms);
    int Fail(const std::string& why);

    SClientConfig m_config;
    int m_fd = -1;
    std::uint32_t m_tpduSize = 128;
    std::uint32_t m_invokeId = 0;
    Mms::SInitiateParams m_negotiated;
    Iso::IsoAddress m_responding;
    Iso::CTpktFramer m_framer;
    Iso::CCotpReassembly m_reassembly{65536 + 1024};
    std::string m_error;
    Mms::SServiceError m_serviceError;
    int m_rejectCode = -1;
    int m_disconnectReason = -1;
    int m_recvTimeoutMs = -1;
    std::function<void(const Mms::SInformationReport&)> m_onReport;
    std::function<void(bool, std::span<const std::uint8_t>)> m_onWire;
};

} // namespace MmsKit::Client

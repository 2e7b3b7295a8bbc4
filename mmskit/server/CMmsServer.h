// The MMS server engine: ISO association handling over the transport port,
// MMS request dispatch, the kit's own answers from the VMD store, user
// indications, leaf read/write functions and InformationReport sending.
//
// Single-task: every entry except the mutex port runs on the task that
// calls Service() ("tIEC8"). Results: 0 success, -1 (or the error named)
// failure.
#pragma once

#include "CControlModel.h"
#include "CIndication.h"
#include "CLeafCall.h"
#include "CServerConnection.h"
#include "Ports.h"

#include "CVmd.h"
#include "Initiate.h"
#include "IsoLink.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MmsKit::Server {

// The kit's product code, printed with its version at the server start.
inline constexpr const char* kProductCode = "DARU MMS kit";

struct SServerConfig {
    std::size_t maxAssociations = 4;
    std::uint32_t maxTpduSize = 8192;
    std::int32_t maxPduSize = 65536;
    // Smallest maximum PDU size a client may propose: below it not every
    // response fits (a name list page with one name of 64 characters, a
    // data access error), and the Initiate is refused.
    std::int32_t minPduSize = 128;
    // Time a TCP connection may take to send its connection request (COTP
    // CR), and then, separately, its Initiate. Kept short: a connection that
    // has not associated holds a record only this long. (The program's
    // decision on an Initiate it takes later is bounded by the program.)
    std::uint32_t connectRequestTimeoutMs = 2000;
    std::uint32_t initiateTimeoutMs = 3000;
    // A connection that has not sent its Initiate this long after its CC has
    // stopped progressing: when records run out its record goes to a newer
    // connection (as does at once one that has sent nothing yet). One whose
    // handshake is still progressing, or whose Initiate waits for the
    // program, is never pushed out.
    std::uint32_t handshakeStepMs = 500;
    // A connection request that finds every association taken waits this
    // long for one to come free, in the order the requests came, and is
    // then refused (COTP DR): a client is not refused for arriving a moment
    // before another one leaves.
    std::uint32_t connectWaitMs = 1000;
    std::size_t sendBuffersPerConnection = 8;
    Iso::IsoAddress local;
    Mms::SInitiateParams initiate;      // our side of the Initiate negotiation
    std::string vendor = "MMS kit";
    std::string model = "MMSKIT";
    std::string revision = "1.0";
    // Optional: the kit's global and transport mutexes are made through it
    // (the transport port sends and frees records under the transport mutex).
    IMutexPort* mutexPort = nullptr;
    // Lines about dropped connections and refused PDUs (the program's MMS
    // trace); standard error when not set.
    std::function<void(const char* line)> log;
};

struct SAssociateInfo {
    std::uint32_t peerAddress = 0;      // IPv4, host order
    std::uint16_t peerPort = 0;
    Iso::AeTitle calling;
    Iso::AeTitle called;
    Mms::SInitiateParams request;
};

// The program's side: association decisions and indications. Default
// implementations give the kit's own behaviour.
class IServerUser {
public:
    // AssociateInd's answer when the program decides later.
    static constexpr int kDecideLater = 2;
    virtual ~IServerUser() = default;
    // 0 accepts the association, 1 refuses it; kDecideLater: the program
    // decides later with CMmsServer::AssociateDecided, and the connection
    // waits for it while the others are served.
    virtual int AssociateInd(CMmsServer&, int /*conn*/, const SAssociateInfo&) { return 0; }
    // A connection whose Initiate waited for the program's decision has
    // ended first (TCP loss, abort, a PDU out of turn); its decision is no
    // longer taken.
    virtual void AssociateGivenUp(CMmsServer&, int /*conn*/) {}
    // After the association has ended (release, abort or TCP loss).
    virtual void DisconnectInd(CMmsServer&, int /*conn*/) {}
    // A confirmed request the program may answer (see CIndication.h); the
    // default is the kit's own answer.
    virtual void Indication(CMmsServer& server, CIndication& ind);
    // Conclude: true accepts, false refuses (conclude error 9/1).
    virtual bool ConcludeInd(CMmsServer&, int /*conn*/) { return true; }
    virtual void InformationReportInd(CMmsServer&, int /*conn*/, const Mms::SInformationReport&) {}
};

// Read and write leaf functions, by the index held in the runtime element.
using LeafFunction = void (*)(CLeafCall& call);

class CMmsServer {
public:
    CMmsServer(SServerConfig config, ITransportPort& transport, ITimerPort& timer, IMemoryPort& memory,
               CVmd& vmd, CTypeRegistry& types, IServerUser& user);
    ~CMmsServer();
    CMmsServer(const CMmsServer&) = delete;
    CMmsServer& operator=(const CMmsServer&) = delete;

    const SServerConfig& Config() const { return m_config; }
    CVmd& Vmd() { return m_vmd; }
    CTypeRegistry& Types() { return m_types; }

    // One pass of the service routine: the transport port's events, the
    // connection timers and pending work. True when something was done;
    // callers run it until it returns false.
    bool Service();

    // ---- transport port side
    // A new TCP connection: the kit connection id, or -1 when no record is
    // free (the port then closes the socket).
    int OnConnect(ConnHandle handle, std::uint32_t peerAddress, std::uint16_t peerPort);
    void OnTpkt(int conn, std::span<const std::uint8_t> tpkt);
    void OnDisconnect(int conn);

    // The program's decision on an Initiate it took later (0 accepts, 1
    // refuses): 0, or -1 when no connection waits for one under this id.
    int AssociateDecided(int conn, int decision);

    // ---- leaf functions
    void SetReadLeaves(std::vector<LeafFunction> table) { m_readLeaves = std::move(table); }
    void SetWriteLeaves(std::vector<LeafFunction> table) { m_writeLeaves = std::move(table); }
    const std::vector<LeafFunction>& ReadLeaves() const { return m_readLeaves; }
    const std::vector<LeafFunction>& WriteLeaves() const { return m_writeLeaves; }
    // Completes one leaf; exactly once per leaf call. The MMS response goes
    // out when the last leaf of its request is done.
    void LeafDone(CLeafCall& call, bool success);

    // ---- indications (CIndication.h)
    int RespondDefault(CIndication& ind);
    int RespondError(CIndication& ind, int errorClass, int code);
    int RespondStatus(CIndication& ind, const Mms::SStatusResponse& r);
    int RespondIdentify(CIndication& ind, const Mms::SIdentifyResponse& r);
    int RespondCapabilityList(CIndication& ind, const Mms::SCapabilityList& r);
    int RespondInitializeJournal(CIndication& ind, std::uint32_t deleted);
    int RespondReportJournalStatus(CIndication& ind, const Mms::SJournalStatus& r);
    int RespondFileOpen(CIndication& ind, const Mms::SFileOpenResponse& r);
    int RespondFileRead(CIndication& ind, std::span<const std::uint8_t> data, bool moreFollows);
    int RespondFileClose(CIndication& ind);
    int RespondFileDirectory(CIndication& ind, const Mms::SFileDirectoryResponse& r);
    // Pending indications of a connection (Conclude refuses while any).
    std::size_t PendingIndications(int conn) const;

    // ---- reports and association queries
    // Sends an InformationReport; `results` writes the listOfAccessResult
    // items. 0, or -1 when the association is not up or the PDU does not fit.
    int SendInformationReport(int conn, const Mms::SVariableAccess& access,
                              const std::function<void(CBerWriter&)>& results);
    std::size_t FreeSendBuffers(int conn) const;
    std::int32_t MaxPduSize(int conn) const;          // negotiated; 0 when not associated
    bool IsAssociated(int conn) const;
    std::size_t AssociationCount() const;
    const CServerConnection* Connection(int conn) const;
    CServerConnection* Connection(int conn);
    // Called with the connection id when an association ends.
    void AddAssociationLostHook(std::function<void(int)> hook) { m_lostHooks.push_back(std::move(hook)); }
    // Tells whether a control block of the program uses a named variable
    // list; such a list is not deleted (DeleteNamedVariableList answers
    // object-access-denied).
    void SetListInUse(std::function<bool(const SNamedVariableList&)> inUse) { m_listInUse = std::move(inUse); }
    // Select records of the control model (cleared when an association ends).
    CControlModel& ControlModel() { return m_control; }

    // Reads every member of a named variable list through the read leaves,
    // without an association (the GOOSE publisher's data-set scan): perMember
    // gets each member's variable, element, shift and success once all
    // leaves are done, then done() is called. 0, or -1 when a member does
    // not resolve.
    using ScanMember = std::function<void(SVariable*, std::size_t element, std::int32_t shift, bool ok)>;
    int ScanDataSet(const SNamedVariableList& list, ScanMember perMember, std::function<void()> done);

    // Ends an association with an ACSE abort and closes the transport.
    void Abort(int conn);

    // Mutexes made through the mutex port (null without one). The engine
    // itself runs on one task; these serialise the transport port's tasks.
    void* GlobalMutex() const { return m_globalMutex; }
    void* TransportMutex() const { return m_transportMutex; }

    // Counters for diagnosis: the totals below, and the connection and
    // service counters the diagnosis lists one a line (names in
    // kListedCounterNames, in that order).
    enum EListed : std::size_t {
        kCallingConn, kCalledConn, kConnRefused, kConcludeIn, kConcludeOut, kAbortIn, kAbortOut, kRejectIn,
        kRejectOut, kServerStatus, kServerGetNames, kServerIdentify, kServerRead, kServerWrite, kServerGetVarAttr,
        kServerDefNvl, kServerGetNvlAttr, kServerDelNvl, kServerGetDomAttr, kServerReadJou, kServerInitJou,
        kServerJouStatus, kServerGetCapList, kServerFopen, kServerFread, kServerFclose, kServerFdir,
        kServerInfoRpt, kServerErrorResp, kServerCancel, kServerUstatus, kListedCount
    };
    static const char* const kListedCounterNames[kListedCount];
    struct SCounters {
        std::uint32_t accepted = 0, refused = 0, aborted = 0, rejects = 0, requests = 0, reports = 0;
        std::uint32_t listed[kListedCount] = {};
    };
    const SCounters& Counters() const { return m_counters; }

    // The connection records, slot by slot (at least as many as the
    // association limit): free, in use, or closed and waiting for the end of
    // its transport; with the peer's address and port (host order).
    enum class ESlotState { Free, InUse, Closed };
    void ForEachSlot(const std::function<void(int slot, ESlotState state, std::uint32_t address,
                                              std::uint16_t port)>& visit) const;

private:
    friend class CIndication;
    struct SPendingAccess;

    // Borrows one of the server's buffers, emptied, and gives it back with
    // its room at the end of the scope. A use nested meanwhile (a send while
    // a request is handled) finds it lent and works in a buffer of its own.
    class CScratch {
    public:
        explicit CScratch(std::vector<std::uint8_t>& home) : m_home(home)
        {
            m_buffer.swap(home);
            m_buffer.clear();
        }
        ~CScratch()
        {
            m_buffer.clear();
            m_home.swap(m_buffer);
        }
        CScratch(const CScratch&) = delete;
        CScratch& operator=(const CScratch&) = delete;
        std::vector<std::uint8_t>& operator*() { return m_buffer; }

    private:
        std::vector<std::uint8_t>& m_home;
        std::vector<std::uint8_t> m_buffer;
    };

    void HandleCotp(CServerConnection& c, std::span<const std::uint8_t> tpdu);
    void HandleTsdu(CServerConnection& c, std::span<const std::uint8_t> tsdu);
    void HandleConnect(CServerConnection& c, const Iso::IsoIndication& ind);
    // Answers the Initiate: accepted, or refused with the initiate error.
    void AnswerConnect(CServerConnection& c, bool accept, int refusal);
    // A connection leaving WaitAssociate without a decision: the program is told.
    void GiveUpDecision(CServerConnection& c);
    void HandleMms(CServerConnection& c, std::span<const std::uint8_t> pdu);
    void HandleConfirmed(CServerConnection& c, const Mms::SMmsPdu& pdu);
    void CountService(std::uint32_t service);
    void HandleRead(CServerConnection& c, const Mms::SMmsPdu& pdu);
    void HandleWrite(CServerConnection& c, const Mms::SMmsPdu& pdu);
    void FinishAccess(SPendingAccess& p);
    void SendTsdu(CServerConnection& c, const std::vector<std::uint8_t>& tsdu);
    template <typename F>
    int SendPdu(CServerConnection& c, F&& encode);
    int SendResponse(int conn, std::uint32_t invokeId, const std::function<void(CBerWriter&)>& body);
    void SendError(CServerConnection& c, std::uint32_t invokeId, int cls, int code);
    void SendReject(CServerConnection& c, bool hasId, std::uint32_t id, int kind, int code);
    void ProviderAbort(CServerConnection& c, const char* why);
    void CloseTransport(CServerConnection& c);
    void EndAssociation(CServerConnection& c);
    void Free(int conn);
    // Tells the transport port what the association holds (flow control).
    void UpdateFlow(const CServerConnection& c);
    // The oldest connection that holds a record without having associated
    // and is not progressing (one that has sent no CR yet, unless
    // `waitConnectOnly`, or that has waited for its Initiate longer than the
    // handshake step); null when there is none.
    CServerConnection* OldestUnassociated(bool waitConnectOnly);
    void Displace(CServerConnection& c);
    // Answers the waiting connection requests in their order while
    // associations are free (taking those of stalled handshakes), and
    // refuses those that have waited too long; true when it answered one.
    bool GrantConnects();
    // Accepts a waiting CR, or refuses it with the given COTP reason.
    void AnswerCr(CServerConnection& c, bool accept, std::uint8_t refusal);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    CIndication* NewIndication(CServerConnection& c, const Mms::SMmsPdu& pdu);
    void FinishIndication(CIndication& ind);

    // Kit's own answers (ServerObjects.cpp, ServerNames.cpp).
    int DefaultGetNameList(CIndication& ind);
    int DefaultGetVarAttr(CIndication& ind);
    int DefaultGetDomainAttr(CIndication& ind);
    int DefaultDefineNvl(CIndication& ind);
    int DefaultGetNvlAttr(CIndication& ind);
    int DefaultDeleteNvl(CIndication& ind);
    int DefaultReadJournal(CIndication& ind);
    int DefaultInitializeJournal(CIndication& ind);
    int DefaultReportJournalStatus(CIndication& ind);

    SServerConfig m_config;
    ITransportPort& m_transport;
    ITimerPort& m_timer;
    IMemoryPort& m_memory;
    CVmd& m_vmd;
    CTypeRegistry& m_types;
    IServerUser& m_user;
    // Connection records come from the memory port.
    struct SConnDeleter {
        IMemoryPort* memory = nullptr;
        void operator()(CServerConnection* c) const;
    };
    std::vector<std::unique_ptr<CServerConnection, SConnDeleter>> m_conns;   // slot = id
    std::uint64_t m_crOrder = 0;   // arrival order of the connection requests that wait
    void* m_globalMutex = nullptr;
    void* m_transportMutex = nullptr;
    std::vector<std::unique_ptr<CIndication>> m_indications;
    std::vector<std::unique_ptr<SPendingAccess>> m_accesses;
    std::vector<LeafFunction> m_readLeaves, m_writeLeaves;
    std::vector<std::function<void(int)>> m_lostHooks;
    std::function<bool(const SNamedVariableList&)> m_listInUse;
    CControlModel m_control;
    // Buffers of the send and receive path, lent to one use at a time
    // (CScratch) and given back with their room: a request and its response
    // take no memory from the heap once the sizes have been seen.
    std::vector<std::uint8_t> m_pduScratch, m_tsduScratch, m_tpktScratch, m_rxScratch;
    SCounters m_counters;
};

} // namespace MmsKit::Server

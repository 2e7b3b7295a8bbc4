#pragma once
// The module's end of the ComLink: one TCP connection to the main board's
// ACSI server (port 50016), with the connect handshake, the write task
// "tCliWrite" that sends the calls whose 4-byte request ids it takes from the
// queue "QClWrite", and the read task "tCliRead", the only reader of the
// socket, which pairs answers with their calls, hands internal reports and
// command terminations to their sinks and releases the file-transfer calls.
//
// Pairing: every call in flight has a slot in a fixed table (key = request
// id, with the time stamp, connection handle and service code of its
// telegram). A call that finds no free slot is refused with service error
// 13 before anything is sent. A call leaves its slot exactly once: by its
// answer, by a failure of the link, or by its caller giving up; whoever
// takes it out finishes it, so a caller that timed out never sees a
// response that a late answer is still filling.
//
// Link failures: a short send, an end of stream, a receive error or an
// announced length above kMaxTelegramSize end every call in flight with
// service error 12; the read task closes the socket, connects again after a
// back-off (doubling from minRetryMs to maxRetryMs) and repeats the
// handshake. Each handshake wait and each file-transfer wait is bounded.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "C_CallBackFunction.h"
#include "CReceiveBuffer.h"
#include "ComBase.h"
#include "ComLinkTelegram.h"
#include "ComOs.h"
#include "CMessagePort.h"

namespace KOR_COM::SCSM {

class CComLinkCall;

// Told once per accepted asynchronous call, in "tCliRead" or "tCliWrite".
class IComLinkSink {
public:
    virtual ~IComLinkSink() = default;
    virtual void OnCallDone(CComLinkCall& call) = 0;
};

// Receives internal reports (type 260); runs in "tCliRead".
class IReportSink {
public:
    virtual ~IReportSink() = default;
    virtual void OnReport(const SReportTelegram& header, const uint8_t* telegram, uint32_t length) = 0;
};

// Receives command terminations (type 261): body starts at offset 22.
class ICmdTermSink {
public:
    virtual ~ICmdTermSink() = default;
    virtual void OnCommandTermination(uint16_t serviceCode, const uint8_t* telegram, uint32_t length) = 0;
};

// One call on the ComLink. The caller owns it, and the request and response
// objects it names, until the call is done.
class CComLinkCall {
public:
    CComLinkCall(uint32_t serviceCode, int32_t sessionId, const IBodyWriter* request, IBodyReader* response)
        : m_ServiceCode(serviceCode), m_SessionId(sessionId), m_Request(request), m_Response(response) {}
    CComLinkCall(const CComLinkCall&) = delete;
    CComLinkCall& operator=(const CComLinkCall&) = delete;

    uint32_t m_ServiceCode;
    int32_t m_SessionId;
    const IBodyWriter* m_Request;
    IBodyReader* m_Response;
    IComLinkSink* m_Sink = nullptr;  // null: a synchronous call

    // Outcome set by the link: 0 when the answer was read into the response;
    // otherwise the service error, with m_Negative 1.
    int32_t m_ServiceError = 0;
    int32_t m_Negative = 0;
    uint32_t m_RequestId = 0;  // the key of the call on the ComLink
    uint16_t m_AnswerType = 0;

private:
    friend class Clink_SCSM;
    ComMessages::CComEvent m_Done;
};

// The module's SCSM (GetInstance) registers at the ComBase at its first
// Start under id 2 ("SCSM") with the dispatcher (id 3) as its partner: once
// both are registered it is told once and keeps the dispatcher's
// submission interface. Instances that tests and tools make do not
// register, since the ComBase keeps the registered object for good.
class Clink_SCSM : public KOR_COM::Types::CObserverBase {
public:
    static constexpr uint16_t kServerPort = 50016;
    static constexpr int32_t kRegistrationId = 2;
    static constexpr int32_t kPartnerId = 3;

    struct SSettings {
        std::string serverAddress;       // empty: the main board's comlink address of the IP configuration
        uint16_t serverPort = kServerPort;
        std::string localAddress;        // empty: any
        int handshakeTimeoutMs = 5000;   // wait for the connect reply
        int sendTimeoutMs = 5000;        // a telegram that does not go out in this time is a short send
        int minRetryMs = 100;
        int maxRetryMs = 5000;
        uint32_t maxInFlight = 256;      // pairing slots
        int fileCallTimeoutMs = 10000;   // GetFileStart and GetFileEnd replies
        // A post that finds "QClWrite" full waits this long for room, then
        // the call fails (service error 11); while the queue stays full
        // after such a failure, further posts fail at once. So no caller
        // (the MMS main task among them) waits without a bound for a main
        // board that has stopped taking telegrams.
        int postTimeoutMs = 1000;
        uint32_t fileSlots = 32;         // waiting file calls and registered callbacks
    };

    Clink_SCSM();
    ~Clink_SCSM();
    Clink_SCSM(const Clink_SCSM&) = delete;
    Clink_SCSM& operator=(const Clink_SCSM&) = delete;

    static Clink_SCSM& GetInstance();
    static uint16_t GetServerPort() { return kServerPort; }

    // Settings take effect at Start.
    void Configure(const SSettings& settings) { m_Settings = settings; }
    const SSettings& GetSettings() const { return m_Settings; }

    // Opens "QClWrite", starts both tasks and waits for the first handshake
    // up to handshakeTimeoutMs. 0 when the link is up, -1 otherwise (the
    // read task keeps trying). Calling it again while running answers
    // whether the link is up.
    int Start();
    // Ends both tasks and every call in flight (tests and tools).
    void Stop();

    // Queues an asynchronous call (m_Sink set) or one that Call waits for.
    // 0 when queued; 1 when refused, with the service error in the call:
    // 11 link not started, 13 no pairing slot.
    int Submit(CComLinkCall& call);
    // Sends and waits up to timeoutMs for the answer. 0 when the answer was
    // read; otherwise the call's service error (12 on time-out or link
    // failure), or -1 for a negative call whose service error is 0 (a
    // result-only answer whose byte is 0). The call's response is never
    // touched after this returns.
    int Call(CComLinkCall& call, int timeoutMs);
    // Takes a queued or sent call back; after it returns true the link no
    // longer touches the call. False: the call is being finished and its
    // sink is called (a synchronous call's Call returns after that).
    bool Cancel(CComLinkCall& call);

    bool IsConnected() const { return m_Connected.load(); }
    bool WaitConnected(int timeoutMs);
    uint16_t GetConnectionHandle() const { return m_ConnectionHandle.load(); }
    uint32_t GetConnectCount() const { return m_ConnectCount.load(); }
    uint32_t GetInFlightCount();

    // The ComBase's notification that the dispatcher has registered.
    void Notify(int32_t, int32_t) override { OnPartnerRegistered(); }
    // Keeps the dispatcher's submission interface (ComBase::GetDispatcherObserver).
    void OnPartnerRegistered();
    // The dispatcher's submission interface once the ComBase told of it; null before.
    IEC61850::IServiceAccess* GetDispatcherAccess() const { return m_DispatcherAccess.load(); }
    bool IsRegisteredAtComBase() const { return m_Registered.load(); }

    void SetReportSink(IReportSink* sink) { m_ReportSink.store(sink); }
    void SetCmdTermSink(ICmdTermSink* sink) { m_CmdTermSink.store(sink); }

    // File transfer (the functions AcsiGetFileStart and AcsiGetFileEnd).
    // GetFileStart: the main board's result, 12 when nothing or not all was
    // sent or no reply came within fileCallTimeoutMs. The callback stays
    // registered until UnregisterFileCallback.
    uint32_t GetFileStart(int32_t sessionId, const char* fileName, uint16_t record, uint32_t mode,
                          FirmwareBase::C_CallBackFunction* callback, uint32_t sequence);
    // GetFileEnd: 1 when the reply's status is 1, else 0. A name longer
    // than 256 characters is refused (0, nothing sent).
    int GetFileEnd(int32_t sessionId, const char* fileName, uint16_t record);
    void UnregisterFileCallback(FirmwareBase::C_CallBackFunction* callback);

private:
    enum EState : uint8_t { eFree = 0, eQueued, eSent };
    struct SSlot {
        EState state = eFree;
        uint32_t id = 0;
        CComLinkCall* call = nullptr;
        uint32_t timeLow = 0, timeHigh = 0;
        uint16_t handle = 0;
    };
    struct SFileWait {
        uint32_t handle = 0;  // 0 = free
        ComMessages::CComEvent* event = nullptr;
        uint32_t result = 0;
    };
    struct SCallbackEntry {
        uint32_t handle = 0;  // 0 = free
        FirmwareBase::C_CallBackFunction* callback = nullptr;
    };

    static void WriteEntry(void* self);
    static void ReadEntry(void* self);
    void WriteLoop();
    void ReadLoop();
    bool ConnectAndHandshake();
    std::string ServerAddress();
    bool ReceiveExact(uint8_t* buffer, uint32_t length, int idleLimitMs);
    bool SendTelegram(const std::vector<uint8_t>& telegram);
    void BreakLink();
    void LinkLost();
    void HandleTelegram(const std::vector<uint8_t>& telegram);
    void HandleAnswer(const SLinkHeader& header, const std::vector<uint8_t>& telegram);
    void HandleFileReply(uint16_t type, const std::vector<uint8_t>& telegram);
    // Takes the call out of its slot (caller holds m_TableLock).
    CComLinkCall* TakeSlot(SSlot& slot);
    static void SetFailure(CComLinkCall& call, int32_t serviceError);
    void Finish(CComLinkCall& call, int32_t serviceError);
    void FailAll(int32_t serviceError);

    uint32_t NextHandle(uint32_t index);
    uint32_t OpenFileWait(ComMessages::CComEvent& event);
    bool CloseFileWait(uint32_t handle, uint32_t& result);
    uint32_t RegisterCallback(FirmwareBase::C_CallBackFunction* callback);
    bool FinishFileCall(uint32_t handle, uint32_t result);

    SSettings m_Settings;
    General::CMessagePort m_Queue;
    ComMessages::CComSocket m_Socket;
    CReceiveBuffer m_Received;  // read task only
    ComMessages::CComMutex m_SendLock;   // whole telegrams; also guards m_Socket's life
    ComMessages::CComMutex m_TableLock;  // m_Slots
    ComMessages::CComMutex m_FileLock;   // m_FileWaits, m_Callbacks
    std::vector<SSlot> m_Slots;
    std::vector<SFileWait> m_FileWaits;
    std::vector<SCallbackEntry> m_Callbacks;
    uint32_t m_HandleGeneration = 0;
    std::atomic<uint32_t> m_NextRequestId{1};
    std::atomic<bool> m_ConnectFailureShown{false};
    std::atomic<bool> m_Running{false};
    bool m_ModuleInstance = false;  // the singleton: the one that registers
    std::atomic<bool> m_Registered{false};
    std::atomic<IEC61850::IServiceAccess*> m_DispatcherAccess{nullptr};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Connected{false};
    std::atomic<bool> m_Broken{false};
    std::atomic<bool> m_QueueStuck{false};   // the last post found no room within its bound
    std::atomic<uint16_t> m_ConnectionHandle{0};
    std::atomic<uint32_t> m_ConnectCount{0};
    std::atomic<IReportSink*> m_ReportSink{nullptr};
    std::atomic<ICmdTermSink*> m_CmdTermSink{nullptr};
    ComMessages::CComEvent m_ConnectedEvent;
    ComMessages::CComEvent m_WriteStopped;
    ComMessages::CComEvent m_ReadStopped;
};

}  // namespace KOR_COM::SCSM

// The file-transfer calls of the front ends (see Clink_SCSM).
uint32_t AcsiGetFileStart(int32_t sessionId, const char* fileName, uint16_t record, uint32_t mode,
                          FirmwareBase::C_CallBackFunction* callback, uint32_t sequence);
int AcsiGetFileEnd(int32_t sessionId, const char* fileName, uint16_t record, uint32_t unused);

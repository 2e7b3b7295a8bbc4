#pragma once
// The main board's ComLink ACSI server (TCP, port 50016 by default): takes
// one module connection at a time, answers the connect handshake, answers
// ACSI request telegrams through a table of handlers by service code (a
// code without handler gets the result-only answer with the default
// service error), sends internal reports and command terminations, and
// serves the COMTRADE file-transfer telegrams from a directory.
//
// Failure switches for tests: delay an answer, drop it, refuse the call
// with a result-only answer, answer late (after the given time, while later
// requests are served), answer with another time stamp, or close the
// connection when the request arrives. A switch applies to the given number
// of requests (-1: all until changed).
//
// Any task may call the public functions; sends are serialised.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CReceiveBuffer.h"
#include "ComLinkTelegram.h"
#include "ComOs.h"

namespace MainBoard {

class CAcsiServer {
public:
    struct SRequest {
        KOR_COM::SCSM::SAcsiHeader header;
        std::vector<uint8_t> telegram;  // the whole request telegram
    };
    // Fills the answer type and body; false refuses the call with the
    // service error given (result-only answer).
    using THandler = std::function<bool(const SRequest& request, uint16_t& answerType, std::vector<uint8_t>& body,
                                        uint8_t& serviceError)>;

    enum EFault { eNone = 0, eDelay, eDrop, eRefuse, eLate, eWrongTimeStamp, eClose };
    struct SFault {
        EFault kind = eNone;
        int ms = 0;            // eDelay, eLate
        uint8_t error = 0;     // eRefuse
        int count = -1;        // requests it applies to, -1 all
    };

    CAcsiServer() = default;
    ~CAcsiServer();
    CAcsiServer(const CAcsiServer&) = delete;
    CAcsiServer& operator=(const CAcsiServer&) = delete;

    bool Start(const std::string& address, uint16_t port = 50016);
    void Stop();

    void SetHandler(uint16_t serviceCode, THandler handler);
    void SetDefaultError(uint8_t error) { m_DefaultError = error; }
    void SetFault(const SFault& fault);
    // The handle given to the next connection (then counted up).
    void SetConnectionHandle(uint16_t handle) { m_NextHandle = handle; }
    // Connect handshake switches: no reply at all, or a reply with another key.
    void SetHandshakeSilent(bool on) { m_HandshakeSilent = on; }
    void SetHandshakeWrongKey(bool on) { m_HandshakeWrongKey = on; }

    // The switches as text commands (command line, script or standard
    // input of the main-board program), one per line:
    //   fault none | fault delay <ms> [n] | fault drop [n] | fault refuse <error> [n]
    //   fault late <ms> [n] | fault wrongtime [n] | fault close [n]
    //   close | stall <ms> | handshake normal|silent|wrongkey | error <default error>
    // False, with the reason in reply, for a line it does not understand.
    bool ApplyCommand(const std::string& line, std::string& reply);

    bool WaitConnected(int timeoutMs);
    bool IsConnected();
    uint32_t GetHandshakeCount();
    // Closes the module's connection now.
    void CloseConnection();
    // Stops reading from the connection for the given time (the module's
    // sends then back up).
    void Stall(int ms) { m_StallUntil = ComMessages::MonotonicMs() + static_cast<uint64_t>(ms); }

    // Internal report (type 260) and command termination (type 261).
    bool SendReport(uint16_t serviceCode, uint16_t optionFields, const std::vector<uint8_t>& rcbReference,
                    const std::vector<uint8_t>& body);
    bool SendCommandTermination(uint16_t serviceCode, const std::vector<uint8_t>& body);
    // From a request handler: the command termination goes out right after
    // the answer to that request, as a relay sends it once the command has
    // run, never before the answer.
    void SendCommandTerminationAfterAnswer(uint16_t serviceCode, const std::vector<uint8_t>& body);
    bool SendRaw(const std::vector<uint8_t>& telegram);

    // Telegrams received from the module, oldest first (connect requests
    // included); WaitTelegram takes the first of the type.
    bool WaitTelegram(uint16_t type, std::vector<uint8_t>& out, int timeoutMs);
    // How many telegrams arrived since the start (taken ones included).
    uint32_t GetReceivedCount();

    // File transfer: record N is the files "<sourceDir>/rec<N>.cfg" and
    // ".dat"; GetFileStart answers 2 (creation running), copies them into
    // publishDir under the record's name and reports them as
    // "<publishPrefix>/<name>.cfg" and ".dat" with result 1 (3 when a file
    // is missing). GetFileEnd removes the published copies and answers
    // status 1.
    void SetFileDirectories(const std::string& sourceDir, const std::string& publishDir,
                            const std::string& publishPrefix);
    void SetFileReplies(bool on) { m_FileReplies = on; }
    // The 8-character name of fault record N in the record directory and of
    // its converted files: "rec" and N in five digits.
    static std::string RecordName(uint16_t number);

private:
    struct SDeferred {
        uint64_t due;
        std::vector<uint8_t> telegram;
    };
    static void ServeEntry(void* self);
    static void LateEntry(void* self);
    void ServeLoop();
    void LateLoop();
    void Serve(ComMessages::CComSocket& connection);
    bool ReceiveExact(ComMessages::CComSocket& connection, uint8_t* buffer, size_t length);
    // false: close the connection
    bool HandleTelegram(const std::vector<uint8_t>& telegram);
    bool HandleRequest(const std::vector<uint8_t>& telegram);
    void HandleGetFileStart(const std::vector<uint8_t>& telegram);
    void HandleGetFileEnd(const std::vector<uint8_t>& telegram);
    void Defer(int ms, std::vector<uint8_t> telegram);
    bool TakeFault(SFault& out);

    ComMessages::CComSocket m_Listener;
    ComMessages::CComSocket* m_Connection = nullptr;
    KOR_COM::SCSM::CReceiveBuffer m_Unread;  // serve task only
    ComMessages::CComMutex m_Lock;  // everything below but the sockets
    ComMessages::CComMutex m_SendLock;
    ComMessages::CComEvent m_Arrived;
    ComMessages::CComEvent m_ServeStopped;
    ComMessages::CComEvent m_LateStopped;
    std::map<uint16_t, THandler> m_Handlers;
    std::deque<std::vector<uint8_t>> m_Received;
    std::deque<SDeferred> m_Deferred;
    std::vector<std::vector<uint8_t>> m_AfterAnswer;  // serve task only
    SFault m_Fault;
    uint8_t m_DefaultError = 1;
    uint16_t m_NextHandle = 0x0101;
    uint32_t m_Handshakes = 0;
    uint32_t m_ReceivedCount = 0;
    bool m_HandshakeSilent = false;
    bool m_HandshakeWrongKey = false;
    bool m_FileReplies = true;
    std::string m_SourceDir, m_PublishDir, m_PublishPrefix;
    volatile bool m_Stop = false;
    volatile bool m_Running = false;
    volatile bool m_CloseRequested = false;
    std::atomic<uint64_t> m_StallUntil{0};
};

}  // namespace MainBoard

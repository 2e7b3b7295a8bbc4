#pragma once
// The main board's end of the ComMessages channel: listens on TCP 11222,
// takes the module's connection and talks to the module's trace tunnel
// (browse and read/write the diagnosis tree, trace control) while it
// collects the module's unsolicited messages (error reports, trace
// session notifications).
//
// Requests are answered in the order sent; each call waits at most its
// time-out for the reply. Any task may call; calls are serialised.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CComMessageHeader.h"
#include "ComOs.h"
#include "TraceTunnelMessages.h"

namespace MainBoard {

class CMainBoardComServer {
public:
    static constexpr uint8_t kTraceTunnelType = 2;

    CMainBoardComServer() = default;
    ~CMainBoardComServer();
    CMainBoardComServer(const CMainBoardComServer&) = delete;
    CMainBoardComServer& operator=(const CMainBoardComServer&) = delete;

    // Listens and starts the receive task; false when the port cannot be bound.
    bool Start(const std::string& address, uint16_t port = 11222);
    void Stop();
    bool WaitConnected(int timeoutMs);
    bool IsConnected();
    // Drops the module's connection (the module reconnects by itself).
    void Disconnect();

    struct SNode { bool failed = true; int32_t varCount = 0; int32_t nodeCount = 0; };
    struct SSubnode { bool failed = true; std::string name; int16_t subnodes = 0, vars = 0, first = 0, second = 0; };
    struct SVar {
        bool failed = true;
        std::string name, value, firstText, secondText;
        int32_t type = 0, access = 0;
        int16_t p1Low = 0, p1High = 0, p2Low = 0, p2High = 0;
    };
    struct SValues { bool failed = true; std::vector<std::string> values; };
    struct SBrowseEntry { std::string path; SVar var; };

    bool GetNode(const std::string& path, bool diagnosisOnly, SNode& out, int timeoutMs = 3000);
    bool CopySubnode(SSubnode& out, int timeoutMs = 3000);
    bool CopyVar(SVar& out, int timeoutMs = 3000);
    bool GetVar(const std::string& path, const std::string& name, SValues& out, int timeoutMs = 3000);
    bool GetNodeValues(const std::string& path, SValues& out, int timeoutMs = 3000);
    bool SetVar(const std::string& path, const std::string& name, const std::string& value, bool& failed,
                int timeoutMs = 3000);
    // Sends a frame as it is (tests of malformed or unexpected messages).
    bool SendRaw(uint8_t handlerType, uint8_t messageId, int8_t slot, const std::vector<uint8_t>& body);
    // Trace control: commands 0, 1, 3, 4 have no answer; 2 answers the state.
    bool SendTraceCommand(int32_t command);
    bool GetTraceState(int32_t& state, int timeoutMs = 3000);

    // Walks the whole tree below path (1, then 3 and 5 as the counts say)
    // and collects every variable with its folder path.
    bool Browse(const std::string& path, bool diagnosisOnly, std::vector<SBrowseEntry>& out, int depth = 8);

    // Unsolicited messages of the module, oldest first.
    bool WaitError(ComMessages::CErrorTextMsg& out, int timeoutMs);
    bool WaitErrorWithId(int32_t errorId, ComMessages::CErrorTextMsg& out, int timeoutMs);
    bool WaitTraceNotification(int32_t& command, int timeoutMs);

    uint32_t GetAcceptCount() const { return m_AcceptCount; }

    // Messages of one handler type go to this function (in the receive
    // task) in place of the reply and unsolicited queues.
    using THandlerHook = std::function<void(const ComMessages::CComMessageHeader& header,
                                            const std::vector<uint8_t>& body)>;
    void SetHandlerHook(uint8_t handlerType, THandlerHook hook);

private:
    static void ListenEntry(void* self);
    void ListenLoop();
    void ReceiveLoop(ComMessages::CComSocket& connection);
    bool SendRequest(ComMessages::CComMessage& request);
    // Waits for the reply with the message id; the body is copied out.
    bool WaitReply(uint8_t messageId, std::vector<uint8_t>& body, int timeoutMs);
    template <class TResp>
    bool Exchange(ComMessages::CComMessage& request, TResp& response, int timeoutMs);

    struct SReceived {
        ComMessages::CComMessageHeader header;
        std::vector<uint8_t> body;
    };

    ComMessages::CComSocket m_Listener;
    ComMessages::CComSocket* m_Connection = nullptr;
    ComMessages::CComMutex m_Lock;        // received queues and the connection pointer
    ComMessages::CComMutex m_CallLock;    // one request at a time
    ComMessages::CComMutex m_SendLock;
    ComMessages::CComEvent m_Arrived;
    ComMessages::CComEvent m_Stopped;
    std::deque<SReceived> m_Replies;
    std::deque<SReceived> m_Unsolicited;
    std::map<uint8_t, THandlerHook> m_Hooks;
    volatile bool m_Stop = false;
    volatile bool m_Running = false;
    uint32_t m_AcceptCount = 0;
    int8_t m_NextSlot = 1;
};

} // namespace MainBoard

#pragma once
// The dispatcher task "comTunnel": owns the TCP connection to the main board
// (port 11222), connects and reconnects, reads each message header and hands
// the message to the handler registered for its handler type, and finishes
// pending asynchronous sends.
//
// After a failed connect the dispatcher tries again by itself, with a delay
// that doubles from 100 ms up to 5 s; a released connection or Wake() makes
// it try at once.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CComConnection.h"
#include "CComMessageHeader.h"
#include "ComOs.h"

namespace ComMessages {

class CComMessage;
class CComMessageHandler;

class CComDispatcher {
public:
    static constexpr uint32_t kMainBoard = 4;
    static constexpr uint16_t kDefaultPort = 11222;
    static constexpr int kMinRetryMs = 100;
    static constexpr int kMaxRetryMs = 5000;

    CComDispatcher();
    ~CComDispatcher();
    CComDispatcher(const CComDispatcher&) = delete;
    CComDispatcher& operator=(const CComDispatcher&) = delete;

    // The process's dispatcher.
    static CComDispatcher& GetInstance();

    // Address of the main board and the local address to bind (tests and the
    // simulation host give each side its own loopback address).
    void SetPeer(const std::string& address, uint16_t port = kDefaultPort);
    void SetLocalAddress(const std::string& address);
    // The module's own location, written into every outgoing header.
    void SetLocation(uint32_t location) { m_Location = location; }
    uint32_t GetLocation() const { return m_Location; }

    // Gives the handler the next handler type (1, 2, ...) and registers it.
    bool RegisterHandler(CComMessageHandler& handler);
    CComMessageHandler* FindHandler(uint8_t handlerType);
    bool IsRegistered(const CComMessageHandler& handler) const
    {
        return std::find(m_Handlers.begin(), m_Handlers.end(), &handler) != m_Handlers.end();
    }
    // Takes the next handler type without a handler (a handler that this
    // build does not have keeps its place in the numbering).
    uint8_t ReserveHandlerType() { return m_NextHandlerType == 0 ? 0 : m_NextHandlerType++; }
    // Registers the handler under a type reserved before (a type below the
    // next one that no handler holds). False for any other type.
    bool RegisterReservedHandler(CComMessageHandler& handler, uint8_t handlerType);
    bool IsInitialized() const { return m_Initialized.load(); }

    // Starts the task. With wait, returns after the first connection attempt
    // and answers whether it connected; without, answers true.
    bool Initialize(bool wait);
    // Ends the task and closes the connection (tests and tools only).
    void Shutdown();

    bool Send(uint32_t counterPart, CComMessage& message);
    bool IsConnected(uint32_t counterPart) const;
    // A handler has read its body: the dispatcher reads the next header.
    void ReleaseConnection(CComConnection& connection);
    // Makes a waiting dispatcher try to connect at once.
    void Wake();

    uint32_t GetConnectCount() const { return m_ConnectCount.load(); }

private:
    static void TaskEntry(void* self);
    void Run();
    bool TryConnect();
    bool ReadHeader(CComMessageHeader& header);
    void ConnectionLost();

    std::vector<CComMessageHandler*> m_Handlers;
    uint8_t m_NextHandlerType = 1;
    uint32_t m_Location = 5;
    std::string m_PeerAddress = "127.0.0.2";
    uint16_t m_PeerPort = kDefaultPort;
    std::string m_LocalAddress;

    CComEvent m_StartEvent;
    CComPipe m_Pipe;
    std::atomic<bool> m_ConnectedOnce{false};
    std::atomic<bool> m_Initialized{false};
    std::atomic<bool> m_FirstAttemptDone{false};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Running{false};
    std::atomic<uint32_t> m_ConnectCount{0};
    std::atomic<bool> m_Send3107Reported{false};
    CComEvent m_Stopped;
    CComConnection m_Connection;
    int m_RetryMs = kMinRetryMs;
};

} // namespace ComMessages

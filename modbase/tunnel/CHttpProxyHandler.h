#pragma once
// CHttpProxyHandler: the ComMessages handler of the HTTPS tunnel (type 1,
// task "httpProxyH"), and the table of open client connections that it
// shares with the proxy task "httpProxy" (CHttpProxy).
//
// The main board's data for a client is written to the client's socket
// without waiting: what the socket does not take at once stays in the
// connection's output queue, which the proxy task sends on when the socket is
// writable. A client whose queue would pass its limit (it stopped reading)
// is closed and the main board told, so no client can hold up this task and
// with it the whole ComMessages channel.
//
// Every operation on the table takes the handler's lock, which the holder
// may take again; any task may call.
#include <cstdint>
#include <vector>

#include "CComMessageHandler.h"
#include "CHttpProxyMessages.h"
#include "CSocket.h"

namespace ComMessages {

class CHttpProxy;

struct CHttpConnection {
    uint32_t m_Id = 0;            // never 0
    General::CSocket m_Socket;    // the client, non-blocking
    uint32_t m_CounterPart = 4;   // the main board
    std::vector<uint8_t> m_Output;   // bytes for the client not yet sent
    size_t m_OutputSent = 0;         // of m_Output
    uint64_t m_LastActivityMs = 0;   // last byte in either direction
    uint64_t m_OpenedMs = 0;         // accepted
    bool m_ClientSpoke = false;      // the client has sent at least one byte

    size_t Queued() const { return m_Output.size() - m_OutputSent; }
};

class CHttpProxyHandler : public TComMessageHandler<CHttpProxyHandler> {
public:
    // Limits of the tunnel (settings with these defaults).
    struct SLimits {
        uint32_t maxConnections = 16;
        uint32_t maxQueuedPerClient = 256 * 1024;   // bytes
        uint32_t idleTimeoutMs = 120000;            // no byte either way
        // A client that has sent nothing this long after its connection is
        // closed: silent connections must not hold the places of clients.
        uint32_t silentTimeoutMs = 5000;
    };

    CHttpProxyHandler();
    ~CHttpProxyHandler() override;

    const char* GetTaskName() const override { return "httpProxyH"; }
    void Dispatch(CComMessage& message) override;
    void OnConnectionLost() override;
    CComMessage* CreateMessage(const CComMessageHeader& header) override;

    // Error ids of the tunnel's own limits, one for each, so that the main
    // board can tell them apart (the listen, accept and send failures have
    // theirs from 3141 to 3153).
    static constexpr int kErrorClientRefused = 3149;   // all places taken
    static constexpr int kErrorClientSilent = 3144;    // nothing sent within silentTimeoutMs
    static constexpr int kErrorClientIdle = 3159;      // no byte either way within idleTimeoutMs
    static constexpr int kErrorClientStalled = 3140;   // does not take its data (maxQueuedPerClient)

    // At most kMaxConnections connections, whatever the setting.
    static constexpr uint32_t kMaxConnections = 64;
    void SetLimits(const SLimits& limits)
    {
        m_Limits = limits;
        if (m_Limits.maxConnections > kMaxConnections)
            m_Limits.maxConnections = kMaxConnections;
    }
    const SLimits& GetLimits() const { return m_Limits; }
    void SetProxy(CHttpProxy* proxy) { m_Proxy = proxy; }

    // Connection table (under the lock). Create answers null when memory
    // fails or the table is full.
    CHttpConnection* CreateConnection();
    void RemoveConnection(uint32_t id, bool sendStop);
    CHttpConnection* FindConnection(uint32_t id, int* index = nullptr);
    size_t GetConnectionCount();

    // Queues bytes for the client and sends what the socket takes now;
    // false when the client's queue would pass its limit or the socket failed.
    bool WriteToClient(CHttpConnection& connection, const uint8_t* data, size_t size);
    // Sends on what is queued for the client; false when the socket failed.
    bool FlushToClient(CHttpConnection& connection);

    // Sends a message of the tunnel to the main board (type of this handler).
    bool SendToMainBoard(CHttpProxyMsg& message);

    CComMutex& Lock() { return m_Lock; }
    std::vector<CHttpConnection*>& Connections() { return m_Connections; }

private:
    void WakeProxy();

    CComMutex m_Lock;
    std::vector<CHttpConnection*> m_Connections;
    uint32_t m_NextId = 1;
    SLimits m_Limits;
    CHttpProxy* m_Proxy = nullptr;
    // The fixed messages of the receiving side.
    CHttpDataMsg m_DataMsg;
    CHttpStopMsg m_StopMsg;
};

} // namespace ComMessages

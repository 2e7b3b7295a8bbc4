#pragma once
// CHttpProxy: the task "httpProxy" of the HTTPS tunnel. It listens on TCP
// port 443 (any address, backlog 5; the host moves the port when it may not
// bind it), accepts clients, tells the main board of each new connection and
// carries what a client sends to the main board, at most 16384 bytes per
// read, as data messages of handler type 1. It also sends on the bytes
// queued for clients and closes connections that stay idle.
//
// The task waits only in select (with the time-out of the next idle
// connection); the handler wakes it through the pipe "/pipe/HttpProxy" when
// the set of connections or queued output changed.
#include <cstdint>

#include "ComOs.h"
#include "CSocket.h"

namespace ComMessages {

class CComDispatcher;
class CHttpProxyHandler;

class CHttpProxy {
public:
    static constexpr uint16_t kPort = 443;

    static CHttpProxy& GetInstance();

    // Starts the handler and the task; with wait, answers whether the task
    // listens (after it tried). Later calls answer the listening flag.
    bool Initialize(CComDispatcher& dispatcher, bool wait);
    bool Initialize(bool wait);
    // Ends the task (tests only; the module never stops it).
    void Shutdown();

    void SetPort(uint16_t port) { m_Port = port; }
    bool IsListening() const { return m_Listening; }
    // Makes the task rebuild its descriptor sets.
    void Wake() { m_Pipe.Signal(); }

private:
    static void TaskEntry(void* self);
    void Run();
    void Accept(CHttpProxyHandler& handler);
    void ServeConnections(CHttpProxyHandler& handler, const bool* readable, const bool* writable, int count,
                          const uint32_t* ids);
    int CloseIdleConnections(CHttpProxyHandler& handler);

    CComEvent m_Started;
    CComEvent m_Stopped;
    CComPipe m_Pipe;
    General::CSocket m_Listener;
    uint16_t m_Port = kPort;
    volatile bool m_Listening = false;
    volatile bool m_Initialized = false;
    volatile bool m_Running = false;
    volatile bool m_Stop = false;
};

} // namespace ComMessages

#include "CHttpProxy.h"

#include <vector>

#include "CComDispatcher.h"
#include "CHttpProxyHandler.h"
#include "CallError.h"

namespace ComMessages {

namespace {
// Longest wait in select without an idle connection to watch.
constexpr int kMaxWaitMs = 1000;
} // namespace

CHttpProxy& CHttpProxy::GetInstance()
{
    static CHttpProxy* proxy = new CHttpProxy();
    return *proxy;
}

bool CHttpProxy::Initialize(bool wait) { return Initialize(CComDispatcher::GetInstance(), wait); }

bool CHttpProxy::Initialize(CComDispatcher& dispatcher, bool wait)
{
    if (m_Initialized)
        return m_Listening;
    m_Initialized = true;
    if (!m_Pipe.Create("/pipe/HttpProxy")) {
        CallError(3143, 0, 100, nullptr);
        return false;
    }
    CHttpProxyHandler& handler = CHttpProxyHandler::GetInstance();
    handler.SetProxy(this);
    if (!handler.Initialize(dispatcher)) {
        CallError(3145, 0, 100, nullptr);
        return false;
    }
    m_Stop = false;
    m_Running = true;
    // The task object of the task table's row "httpProxy".
    const ETaskStart started = StartTableTask("httpProxy", &CHttpProxy::TaskEntry, this);
    if (started != ETaskStart::kStarted) {
        m_Running = false;
        CallError(started == ETaskStart::kInitFailed ? 3146 : 3147, 0, 100, nullptr);
        return false;
    }
    if (!wait) {
        m_Listening = true;
        return true;
    }
    m_Started.Wait(-1);
    return m_Listening;
}

void CHttpProxy::Shutdown()
{
    if (m_Running) {
        m_Stop = true;
        m_Pipe.Signal();
        m_Stopped.Wait(5000);
    }
    if (m_Listener.GetState() != General::CSocket::kClosed)
        m_Listener.Close();
    CHttpProxyHandler::GetInstance().Shutdown();
    CHttpProxyHandler::GetInstance().OnConnectionLost();   // closes every client
    CHttpProxyHandler::GetInstance().SetProxy(nullptr);
    m_Pipe.Close();
    m_Initialized = false;
    m_Listening = false;
}

void CHttpProxy::TaskEntry(void* self) { static_cast<CHttpProxy*>(self)->Run(); }

void CHttpProxy::Accept(CHttpProxyHandler& handler)
{
    CComLockGuard lock(handler.Lock());
    CHttpConnection* connection = handler.CreateConnection();
    if (connection == nullptr) {
        // Full (or out of memory): take the client off the backlog and close it.
        General::CSocket refused;
        uint32_t address = 0;
        if (m_Listener.Accept(refused, &address))
            CallError(CHttpProxyHandler::kErrorClientRefused, 0, 100, "client refused, %u connections open",
                      static_cast<unsigned>(handler.GetConnectionCount()));
        return;
    }
    uint32_t address = 0;
    if (!m_Listener.Accept(connection->m_Socket, &address)) {
        CallError(3151, 0, 100, nullptr);
        handler.RemoveConnection(connection->m_Id, false);
        return;
    }
    // Non-blocking: neither a read nor a write to a client ever waits.
    connection->m_Socket.SetNonBlocking(true);
    connection->m_Socket.SetKeepAlive(true);
    CHttpConnectMsg connect(connection->m_Id, address);
    if (!handler.SendToMainBoard(connect)) {
        CallError(3150, 0, 100, nullptr);
        handler.RemoveConnection(connection->m_Id, false);
    }
}

void CHttpProxy::ServeConnections(CHttpProxyHandler& handler, const bool* readable, const bool* writable,
                                  int count, const uint32_t* ids)
{
    static CHttpDataMsg data;   // the task's one data message
    CComLockGuard lock(handler.Lock());
    for (int i = count - 1; i >= 0; --i) {
        CHttpConnection* connection = handler.FindConnection(ids[i]);
        if (connection == nullptr)
            continue;   // removed meanwhile
        if (readable[i]) {
            data.m_Data.resize(CHttpDataMsg::kMaxData);
            bool closed = false;
            const uint32_t n = connection->m_Socket.Receive(data.m_Data.data(), CHttpDataMsg::kMaxData, closed, false);
            data.m_Data.resize(n);
            data.m_ConnectionId = connection->m_Id;
            if (n > 0) {
                connection->m_LastActivityMs = MonotonicMs();
                connection->m_ClientSpoke = true;
                if (!handler.SendToMainBoard(data)) {
                    CallError(3152, 0, 100, nullptr);
                    handler.RemoveConnection(ids[i], false);
                    continue;
                }
            }
            if (closed) {
                handler.RemoveConnection(ids[i], true);
                continue;
            }
        }
        if (writable[i]) {
            if (connection->m_Socket.GetState() != General::CSocket::kConnected) {
                CallError(3153, 0, 100, nullptr);
                handler.RemoveConnection(ids[i], true);
            } else if (!handler.FlushToClient(*connection)) {
                handler.RemoveConnection(ids[i], true);
            }
        }
    }
}

int CHttpProxy::CloseIdleConnections(CHttpProxyHandler& handler)
{
    CComLockGuard lock(handler.Lock());
    const uint64_t now = MonotonicMs();
    const uint64_t idle = handler.GetLimits().idleTimeoutMs;
    const uint64_t silent = handler.GetLimits().silentTimeoutMs;
    uint64_t nextDue = now + kMaxWaitMs;
    std::vector<std::pair<uint32_t, bool>> expired;   // id, closed for silence
    for (CHttpConnection* c : handler.Connections()) {
        // A client that has not spoken yet has the short bound from its
        // connection, whatever the main board sent it meanwhile.
        const bool quiet = !c->m_ClientSpoke && silent < idle;
        const uint64_t due = quiet ? c->m_OpenedMs + silent : c->m_LastActivityMs + idle;
        if (due <= now)
            expired.push_back({c->m_Id, quiet});
        else if (due < nextDue)
            nextDue = due;
    }
    for (const auto& [id, quiet] : expired) {
        if (quiet)
            CallError(CHttpProxyHandler::kErrorClientSilent, 0, 100, "connection %u closed: nothing sent within %u ms",
                      static_cast<unsigned>(id), static_cast<unsigned>(silent));
        else
            CallError(CHttpProxyHandler::kErrorClientIdle, 0, 100, "connection %u closed: idle for %u ms",
                      static_cast<unsigned>(id), static_cast<unsigned>(idle));
        handler.RemoveConnection(id, true);
    }
    return static_cast<int>(nextDue - now) + 1;
}

void CHttpProxy::Run()
{
    CHttpProxyHandler& handler = CHttpProxyHandler::GetInstance();
    if (!m_Listener.Listen(m_Port, 5, 0)) {
        CallError(3148, 0, 100, nullptr);
        m_Started.Send();
        m_Running = false;
        m_Stopped.Send();
        return;
    }
    m_Listening = true;
    m_Started.Send();

    std::vector<int> readFds, writeFds;
    std::vector<uint32_t> ids;
    std::vector<bool> wantsWrite;
    while (!m_Stop) {
        const int waitMs = CloseIdleConnections(handler);
        readFds.assign({m_Pipe.GetFd(), m_Listener.GetDescriptor()});
        writeFds.clear();
        ids.clear();
        wantsWrite.clear();
        {
            CComLockGuard lock(handler.Lock());
            for (CHttpConnection* c : handler.Connections()) {
                ids.push_back(c->m_Id);
                readFds.push_back(c->m_Socket.GetDescriptor());
                wantsWrite.push_back(c->Queued() > 0);
                if (c->Queued() > 0)
                    writeFds.push_back(c->m_Socket.GetDescriptor());
            }
        }
        bool readyR[2 + 64] = {};
        bool readyW[64] = {};
        const int readCount = static_cast<int>(readFds.size()) < 66 ? static_cast<int>(readFds.size()) : 66;
        const int writeCount = static_cast<int>(writeFds.size()) < 64 ? static_cast<int>(writeFds.size()) : 64;
        const int ready = WaitDescriptors(readFds.data(), readCount, writeFds.data(), writeCount, waitMs, readyR, readyW);
        if (m_Stop)
            break;
        if (ready <= 0)
            continue;
        if (readyR[0])
            m_Pipe.Clear();
        if (readyR[1])
            Accept(handler);
        const int count = readCount - 2;
        bool readable[64] = {};
        bool writable[64] = {};
        for (int i = 0, w = 0; i < count; ++i) {
            readable[i] = readyR[2 + i];
            if (wantsWrite[static_cast<size_t>(i)] && w < writeCount)
                writable[i] = readyW[w++];
        }
        ServeConnections(handler, readable, writable, count, ids.data());
    }
    m_Running = false;
    m_Stopped.Send();
}

} // namespace ComMessages

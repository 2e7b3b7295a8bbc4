#include "CComDispatcher.h"

#include <algorithm>

#include "CComMessage.h"
#include "CComMessageHandler.h"
#include "ComReport.h"

namespace ComMessages {

CComDispatcher::CComDispatcher() = default;

CComDispatcher::~CComDispatcher() { Shutdown(); }

CComDispatcher& CComDispatcher::GetInstance()
{
    static CComDispatcher* dispatcher = new CComDispatcher();
    return *dispatcher;
}

void CComDispatcher::SetPeer(const std::string& address, uint16_t port)
{
    m_PeerAddress = address;
    m_PeerPort = port;
}

void CComDispatcher::SetLocalAddress(const std::string& address) { m_LocalAddress = address; }

bool CComDispatcher::RegisterHandler(CComMessageHandler& handler)
{
    if (std::find(m_Handlers.begin(), m_Handlers.end(), &handler) != m_Handlers.end())
        return true;
    if (m_NextHandlerType == 0)
        return false;   // 255 handlers: the 8-bit type space is used up
    handler.SetHandlerType(m_NextHandlerType++);
    auto at = std::lower_bound(m_Handlers.begin(), m_Handlers.end(), &handler,
                               [](CComMessageHandler* a, CComMessageHandler* b) {
                                   return a->GetHandlerType() < b->GetHandlerType();
                               });
    m_Handlers.insert(at, &handler);
    return true;
}

bool CComDispatcher::RegisterReservedHandler(CComMessageHandler& handler, uint8_t handlerType)
{
    if (std::find(m_Handlers.begin(), m_Handlers.end(), &handler) != m_Handlers.end())
        return handler.GetHandlerType() == handlerType;
    if (handlerType == 0 || (m_NextHandlerType != 0 && handlerType >= m_NextHandlerType))
        return false;
    for (CComMessageHandler* h : m_Handlers)
        if (h->GetHandlerType() == handlerType)
            return false;
    handler.SetHandlerType(handlerType);
    auto at = std::lower_bound(m_Handlers.begin(), m_Handlers.end(), &handler,
                               [](CComMessageHandler* a, CComMessageHandler* b) {
                                   return a->GetHandlerType() < b->GetHandlerType();
                               });
    m_Handlers.insert(at, &handler);
    return true;
}

CComMessageHandler* CComDispatcher::FindHandler(uint8_t handlerType)
{
    for (CComMessageHandler* h : m_Handlers)
        if (h->GetHandlerType() == handlerType)
            return h;
    CallError(3105, 0, 100, "handlerType=%d", handlerType);
    return nullptr;
}

bool CComDispatcher::Initialize(bool wait)
{
    if (m_Initialized.exchange(true))
        return m_ConnectedOnce.load();
    if (!m_Pipe.Create("/pipe/ComDispatcher")) {
        CallError(3100, 0, 100, nullptr);
        return false;
    }
    m_Stop = false;
    m_Running = true;
    // The task object of the task table's row "comTunnel".
    const ETaskStart started = StartTableTask("comTunnel", &CComDispatcher::TaskEntry, this);
    if (started != ETaskStart::kStarted) {
        m_Running = false;
        CallError(started == ETaskStart::kInitFailed ? 3103 : 3104, 0, 100, nullptr);
        return false;
    }
    if (!wait) {
        m_ConnectedOnce = true;
        return true;
    }
    while (!m_FirstAttemptDone.load())
        m_StartEvent.Wait(1000);
    return m_ConnectedOnce.load();
}

void CComDispatcher::Shutdown()
{
    if (!m_Running.load())
        return;
    m_Stop = true;
    m_Pipe.Signal();
    m_Stopped.Wait(5000);
    m_Connection.Close();
}

void CComDispatcher::TaskEntry(void* self) { static_cast<CComDispatcher*>(self)->Run(); }

bool CComDispatcher::IsConnected(uint32_t counterPart) const
{
    return counterPart == kMainBoard && m_Connection.IsConnected();
}

void CComDispatcher::Wake()
{
    m_RetryMs = kMinRetryMs;
    m_Pipe.Signal();
}

void CComDispatcher::ReleaseConnection(CComConnection& connection)
{
    connection.Socket().SetNonBlocking(false);
    connection.SetBusy(false);
    m_Pipe.Signal();
}

bool CComDispatcher::TryConnect()
{
    CComSocket& socket = m_Connection.Socket();
    if (socket.GetState() == CComSocket::eNone && !socket.Create()) {
        CallError(3111, 0, 100, nullptr);
        return false;
    }
    if (!m_LocalAddress.empty())
        socket.BindLocal(m_LocalAddress.c_str());
    if (!socket.Connect(m_PeerAddress.c_str(), m_PeerPort)) {
        socket.Close();
        return false;
    }
    socket.SetKeepAlive(true);
    socket.SetNoDelay(true);
    socket.SetNonBlocking(false);
    return true;
}

bool CComDispatcher::ReadHeader(CComMessageHeader& header)
{
    uint8_t bytes[CComMessageHeader::kSize];
    if (!m_Connection.Read(bytes, sizeof bytes)) {
        CallError(3098, 0, 100, "reason=%d", 2);
        return false;
    }
    if (!header.Decode(bytes, sizeof bytes)) {
        CallError(3098, 0, 100, "reason=%d", 3);
        return false;
    }
    return true;
}

void CComDispatcher::ConnectionLost()
{
    for (CComMessageHandler* h : m_Handlers)
        h->OnConnectionLost();
    m_Connection.Close();
}

void CComDispatcher::Run()
{
    bool lastConnectFailed = false;
    bool wasConnected = false;
    while (!m_Stop.load()) {
        if (wasConnected && !m_Connection.IsConnected() && !m_Connection.IsBusy()) {
            // A handler found the connection broken while reading a body.
            ConnectionLost();
        }
        wasConnected = m_Connection.IsConnected();
        int readFd = -1;
        int writeFd = -1;
        int waitMs = -1;
        if (!m_Connection.IsBusy()) {
            if (!m_Connection.IsConnected()) {
                if (TryConnect()) {
                    wasConnected = true;
                    m_ConnectedOnce = true;
                    ++m_ConnectCount;
                    m_RetryMs = kMinRetryMs;
                    lastConnectFailed = false;
                    for (CComMessageHandler* h : m_Handlers)
                        h->OnConnected();
                } else {
                    if (!lastConnectFailed)
                        CallError(3113, 0, 100, "connect to %s:%u failed, retrying", m_PeerAddress.c_str(),
                                  static_cast<unsigned>(m_PeerPort));
                    lastConnectFailed = true;
                }
                if (!m_FirstAttemptDone.exchange(true))
                    m_StartEvent.Send();
            }
            if (m_Connection.IsConnected()) {
                readFd = m_Connection.Socket().GetFd();
                if (m_Connection.HasPendingSend())
                    writeFd = readFd;
            } else {
                // Retry by itself, backing off while the main board stays away.
                waitMs = m_RetryMs;
                m_RetryMs = std::min(m_RetryMs * 2, kMaxRetryMs);
            }
        }
        const int pipeFd = m_Pipe.GetFd();
        int readFds[2];
        int readCount = 0;
        if (pipeFd >= 0)
            readFds[readCount++] = pipeFd;
        if (readFd >= 0)
            readFds[readCount++] = readFd;
        bool readReady[2] = {false, false};
        bool writeReady = false;
        // Without a pipe, poll so that a released connection is noticed.
        if (pipeFd < 0 && (waitMs < 0 || waitMs > 50))
            waitMs = 50;
        const int ready = WaitDescriptors(readFds, readCount, writeFd >= 0 ? &writeFd : nullptr,
                                          writeFd >= 0 ? 1 : 0, waitMs, readReady, &writeReady);
        if (m_Stop.load())
            break;
        if (ready <= 0)
            continue;
        if (pipeFd >= 0 && readReady[0])
            m_Pipe.Clear();
        if (m_Connection.IsBusy() || !m_Connection.IsConnected())
            continue;

        bool failed = false;
        const bool socketReadable = readFd >= 0 && readReady[readCount - 1];
        if (socketReadable) {
            CComMessageHeader header;
            if (!ReadHeader(header)) {
                CallError(3117, 0, 100, nullptr);
                failed = true;
            } else {
                CComMessageHandler* handler = nullptr;
                for (CComMessageHandler* h : m_Handlers)
                    if (h->GetHandlerType() == header.m_HandlerType)
                        handler = h;
                if (handler != nullptr) {
                    m_Connection.SetBusy(true);
                    if (!handler->PostMessage(header, m_Connection)) {
                        m_Connection.SetBusy(false);
                        CallError(3118, 0, 100, nullptr);
                        failed = true;
                    }
                } else if (header.m_BodyLength > CComConnection::kMaxBodyLength ||
                           !m_Connection.Skip(header.m_BodyLength)) {
                    CallError(3119, 0, 100, nullptr);
                    failed = true;
                } else {
                    // Nobody takes it (no handler of that type runs in this
                    // process): dropped, and said so as a handler does.
                    CallError(3128, 0, 100, "handlerType=%d messageId=%d",
                              static_cast<int>(header.m_HandlerType), static_cast<int>(header.m_MessageId));
                }
            }
        }
        if (!failed && writeReady && m_Connection.IsConnected() && !m_Connection.ContinueSend()) {
            CallError(3121, 0, 100, nullptr);
            failed = true;
        }
        if (failed) {
            ConnectionLost();
            wasConnected = false;
        }
    }
    m_Running = false;
    m_Stopped.Send();
}

bool CComDispatcher::Send(uint32_t counterPart, CComMessage& message)
{
    if (!m_Initialized.load()) {
        if (!m_Send3107Reported.exchange(true))
            CallError(3107, 0, 100, nullptr);
        return false;
    }
    if (counterPart == 5) {
        CallError(3108, 0, 100, "counterPart=%d", static_cast<int>(counterPart));
        return false;
    }
    if (counterPart != kMainBoard) {
        CallError(3110, 0, 100, "counterPart=%d", static_cast<int>(counterPart));
        return false;
    }
    message.Header().m_SenderLocation = m_Location;
    const bool wasConnected = m_Connection.IsConnected();
    const bool ok = m_Connection.Send(message);
    if (ok && m_Connection.HasPendingSend())
        m_Pipe.Signal();   // let the dispatcher finish the send
    else if (!ok && wasConnected && !m_Connection.IsConnected())
        m_Pipe.Signal();   // the send closed the socket: the dispatcher may wait on its old descriptor
    return ok;
}

} // namespace ComMessages

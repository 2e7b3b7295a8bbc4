#include "CHttpProxyHandler.h"

#include <algorithm>

#include "CComDispatcher.h"
#include "CHttpProxy.h"
#include "CallError.h"

namespace ComMessages {

CHttpProxyHandler::CHttpProxyHandler() = default;

CHttpProxyHandler::~CHttpProxyHandler()
{
    CComLockGuard lock(m_Lock);
    for (CHttpConnection* c : m_Connections)
        delete c;
    m_Connections.clear();
}

void CHttpProxyHandler::WakeProxy()
{
    if (m_Proxy != nullptr)
        m_Proxy->Wake();
}

CComMessage* CHttpProxyHandler::CreateMessage(const CComMessageHeader& header)
{
    switch (header.m_MessageId) {
    case eHttpData:
        m_DataMsg.Header() = header;
        return &m_DataMsg;
    case eHttpStop:
        m_StopMsg.Header() = header;
        return &m_StopMsg;
    default:
        return nullptr;
    }
}

CHttpConnection* CHttpProxyHandler::CreateConnection()
{
    CComLockGuard lock(m_Lock);
    if (m_Connections.size() >= m_Limits.maxConnections)
        return nullptr;
    // The next id that is neither 0 nor held by an open connection.
    uint32_t id = m_NextId;
    for (;;) {
        if (id != 0 && FindConnection(id) == nullptr)
            break;
        ++id;
    }
    m_NextId = id + 1;
    auto* connection = new CHttpConnection();
    if (connection == nullptr)
        return nullptr;
    connection->m_Id = id;
    connection->m_LastActivityMs = connection->m_OpenedMs = MonotonicMs();
    m_Connections.push_back(connection);
    return connection;
}

CHttpConnection* CHttpProxyHandler::FindConnection(uint32_t id, int* index)
{
    CComLockGuard lock(m_Lock);
    for (size_t i = 0; i < m_Connections.size(); ++i) {
        if (m_Connections[i]->m_Id == id) {
            if (index != nullptr)
                *index = static_cast<int>(i);
            return m_Connections[i];
        }
    }
    return nullptr;
}

size_t CHttpProxyHandler::GetConnectionCount()
{
    CComLockGuard lock(m_Lock);
    return m_Connections.size();
}

void CHttpProxyHandler::RemoveConnection(uint32_t id, bool sendStop)
{
    CComLockGuard lock(m_Lock);
    int index = -1;
    CHttpConnection* connection = FindConnection(id, &index);
    if (connection == nullptr)
        return;
    m_Connections.erase(m_Connections.begin() + index);
    if (sendStop) {
        CHttpStopMsg stop(id);
        SendToMainBoard(stop);
    }
    delete connection;   // closes the client's socket
}

bool CHttpProxyHandler::SendToMainBoard(CHttpProxyMsg& message)
{
    if (GetHandlerType() != 0)
        message.Header().m_HandlerType = GetHandlerType();
    CComDispatcher* dispatcher = GetDispatcher();
    return dispatcher != nullptr && dispatcher->Send(CComDispatcher::kMainBoard, message);
}

bool CHttpProxyHandler::FlushToClient(CHttpConnection& connection)
{
    CComLockGuard lock(m_Lock);
    while (connection.Queued() > 0) {
        uint32_t offset = static_cast<uint32_t>(connection.m_OutputSent);
        const uint32_t before = offset;
        if (connection.m_Socket.GetState() != General::CSocket::kConnected ||
            !connection.m_Socket.SendPart(connection.m_Output.data(), static_cast<uint32_t>(connection.m_Output.size()),
                                          offset))
            return false;
        connection.m_OutputSent = offset;
        if (offset == before)
            break;   // the socket takes nothing more now
        connection.m_LastActivityMs = MonotonicMs();
    }
    if (connection.Queued() == 0) {
        connection.m_Output.clear();
        connection.m_OutputSent = 0;
    } else if (connection.m_OutputSent > connection.m_Output.size() / 2) {
        connection.m_Output.erase(connection.m_Output.begin(),
                                  connection.m_Output.begin() + static_cast<long>(connection.m_OutputSent));
        connection.m_OutputSent = 0;
    }
    return true;
}

bool CHttpProxyHandler::WriteToClient(CHttpConnection& connection, const uint8_t* data, size_t size)
{
    CComLockGuard lock(m_Lock);
    if (connection.Queued() + size > m_Limits.maxQueuedPerClient)
        return false;
    connection.m_Output.insert(connection.m_Output.end(), data, data + size);
    connection.m_LastActivityMs = MonotonicMs();
    return FlushToClient(connection);
}

void CHttpProxyHandler::Dispatch(CComMessage& message)
{
    bool wake = true;
    if (message.GetMessageId() == eHttpData) {
        auto& data = static_cast<CHttpDataMsg&>(message);
        CComLockGuard lock(m_Lock);
        if (CHttpConnection* connection = FindConnection(data.m_ConnectionId)) {
            const size_t queuedBefore = connection->Queued();
            if (WriteToClient(*connection, data.m_Data.data(), data.m_Data.size())) {
                // Only newly queued output needs the proxy to watch the socket.
                wake = queuedBefore == 0 && connection->Queued() > 0;
            } else {
                CallError(kErrorClientStalled, 0, 100, "connection %u closed: the client does not take its data",
                          static_cast<unsigned>(data.m_ConnectionId));
                RemoveConnection(data.m_ConnectionId, true);
            }
        }
    } else if (message.GetMessageId() == eHttpStop) {
        RemoveConnection(static_cast<CHttpStopMsg&>(message).m_ConnectionId, false);
    } else {
        return;
    }
    if (wake)
        WakeProxy();
}

void CHttpProxyHandler::OnConnectionLost()
{
    // The main board forgets its side of every tunnel with the channel.
    CComLockGuard lock(m_Lock);
    if (m_Connections.empty())
        return;
    for (CHttpConnection* c : m_Connections)
        delete c;
    m_Connections.clear();
    WakeProxy();
}

} // namespace ComMessages

#include "CComConnection.h"

#include "CComMessage.h"
#include "ComReport.h"

namespace ComMessages {

bool CComConnection::QueueOrSend(const uint8_t* data, size_t n)
{
    // Keep the order: nothing goes out before what is already queued.
    if (m_Pending.empty()) {
        const long sent = m_Socket.SendSome(data, n);
        if (sent < 0)
            return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    if (n == 0)
        return true;
    if (m_Pending.size() + n > kMaxPending)
        return false;
    m_Pending.insert(m_Pending.end(), data, data + n);
    return true;
}

bool CComConnection::Send(CComMessage& message)
{
    if (!IsConnected())
        return false;
    CMsgWriter header, body;
    message.Header().m_BodyLength = message.GetSize();
    int reason = 0;
    int writeError = 0;
    {
        CComLockGuard lock(m_SendLock);
        const int32_t self = CurrentTaskId();
        if (m_SendingTask == self && self != 0)
            return false;   // an error report raised while this task sends
        m_SendingTask = self;
        if (!message.Header().Write(header) || header.Size() != CComMessageHeader::kSize) {
            writeError = 3080;
            reason = 1;
        } else if (!QueueOrSend(header.Bytes().data(), header.Size())) {
            reason = 1;
        } else if (!message.Write(body) || body.Size() != message.Header().m_BodyLength) {
            reason = 3;
        } else if (!QueueOrSend(body.Bytes().data(), body.Size())) {
            reason = 2;
        }
        if (reason != 0) {
            m_Socket.Close();
            m_Pending.clear();
        }
        m_SendingTask = 0;
    }
    // Reports go out after the send lock is given back: the report itself
    // may send (to the main board) from another task that waits for it.
    if (writeError != 0)
        CallError(writeError, 0, 100, nullptr);
    if (reason != 0) {
        CallError(3086, 0, 100, "reason=%d", reason);
        return false;
    }
    return true;
}

bool CComConnection::HasPendingSend()
{
    CComLockGuard lock(m_SendLock);
    return !m_Pending.empty();
}

bool CComConnection::ContinueSend()
{
    CComLockGuard lock(m_SendLock);
    if (m_Pending.empty())
        return true;
    const long sent = m_Socket.SendSome(m_Pending.data(), m_Pending.size());
    if (sent < 0) {
        m_Pending.clear();
        return false;
    }
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + sent);
    return true;
}

bool CComConnection::Read(void* buffer, size_t n)
{
    return n == 0 || m_Socket.ReceiveAll(buffer, n, kReadTimeoutMs);
}

bool CComConnection::Skip(size_t n)
{
    uint8_t chunk[512];
    while (n > 0) {
        const size_t part = n < sizeof chunk ? n : sizeof chunk;
        if (!m_Socket.ReceiveAll(chunk, part, kReadTimeoutMs))
            return false;
        n -= part;
    }
    return true;
}

void CComConnection::Close()
{
    CComLockGuard lock(m_SendLock);
    m_Socket.Close();
    m_Pending.clear();
}

} // namespace ComMessages

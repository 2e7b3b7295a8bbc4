#pragma once
// The connection to the main board: the TCP socket, its send lock and the
// asynchronous send queue.
//
// From the moment the dispatcher posts a header to a handler until the
// handler releases the connection, the handler task reads the body and the
// dispatcher leaves the socket alone (busy flag). Sends come from any task
// and are serialised by the send lock; a send the socket does not take at
// once is queued and finished by the dispatcher when the socket is writable.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ComOs.h"

namespace ComMessages {

class CComMessage;

class CComConnection {
public:
    // Largest body a received message may announce.
    static constexpr uint32_t kMaxBodyLength = 1u << 20;
    // Largest amount of unsent data kept for the asynchronous send.
    static constexpr size_t kMaxPending = 4u << 20;
    // Longest wait for the rest of a message once it has begun.
    static constexpr int kReadTimeoutMs = 5000;

    CComSocket& Socket() { return m_Socket; }
    bool IsConnected() const { return m_Socket.GetState() == CComSocket::eConnected; }
    bool IsBusy() const { return m_Busy.load(); }
    void SetBusy(bool busy) { m_Busy.store(busy); }

    // Writes header and body (two blocks). False when not connected, when a
    // send of the same task is already in progress, or when the socket failed
    // (the socket is then closed).
    bool Send(CComMessage& message);
    bool HasPendingSend();
    // Sends more of the queued data; false when the socket failed.
    bool ContinueSend();
    // Reads exactly n bytes of an announced body or header.
    bool Read(void* buffer, size_t n);
    // Reads and throws away n bytes.
    bool Skip(size_t n);
    void Close();

private:
    bool QueueOrSend(const uint8_t* data, size_t n);

    CComMutex m_SendLock;
    CComSocket m_Socket;
    std::vector<uint8_t> m_Pending;
    std::atomic<bool> m_Busy{false};
    int32_t m_SendingTask = 0;
};

} // namespace ComMessages

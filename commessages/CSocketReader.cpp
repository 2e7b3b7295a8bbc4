#include "CSocketReader.h"

#include "CSelector.h"
#include "CSocket.h"
#include "CallError.h"
#include "ComOs.h"

namespace ComMessages {

CSocketReader::CSocketReader(General::CSocket* socket)
    : m_Socket(nullptr), m_State(Streams::kNoChannel), m_Rest(0), m_TimeoutMs(kDefaultTimeoutMs)
{
    Attach(socket);
}

void CSocketReader::Attach(General::CSocket* socket)
{
    m_Socket = socket;
    m_Rest = 0;
    m_State = socket != nullptr ? Streams::kReady : Streams::kNoChannel;
}

bool CSocketReader::Fail()
{
    m_State = Streams::kFailed;
    m_Rest = 0;
    return false;
}

bool CSocketReader::IntendToRead(uint32_t byteCount)
{
    if (m_State != Streams::kReady) {
        CallError(3135, 0, 100, "m_State=%d", static_cast<int>(m_State));
        return Fail();
    }
    m_Rest = byteCount;
    // Nothing announced: the block is already complete.
    if (byteCount > 0)
        m_State = Streams::kReading;
    return true;
}

bool CSocketReader::ReadBytes(void* buffer, uint32_t count)
{
    if (m_State != Streams::kReading) {
        CallError(3135, 0, 100, "m_State=%d", static_cast<int>(m_State));
        return Fail();
    }
    if (count > m_Rest) {
        CallError(3136, 0, 100, "(size=%d)>(rest=%d)", static_cast<int>(count), static_cast<int>(m_Rest));
        return Fail();
    }
    if (count == 0)
        return true;
    if (buffer == nullptr) {
        AssertReport("buffer != NULL", "CSocketReader.cpp", "ComMessages::CSocketReader::ReadBytes", __LINE__);
        return Fail();
    }
    uint32_t received = 0;
    if (m_Socket == nullptr || !ReceiveExactly(static_cast<uint8_t*>(buffer), count, received)) {
        CallError(3137, 0, 100, "received=%d of %d", static_cast<int>(received), static_cast<int>(count));
        return Fail();
    }
    m_Rest -= count;
    if (m_Rest == 0)
        m_State = Streams::kReady;
    return true;
}

bool CSocketReader::ReceiveExactly(uint8_t* buffer, uint32_t count, uint32_t& received)
{
    received = 0;
    if (m_Socket->GetState() != General::CSocket::kConnected)
        return false;
    const uint64_t deadline = m_TimeoutMs < 0 ? 0 : MonotonicMs() + static_cast<uint64_t>(m_TimeoutMs);
    while (received < count) {
        int waitMs = -1;
        if (m_TimeoutMs >= 0) {
            const uint64_t now = MonotonicMs();
            if (now >= deadline)
                return false;
            waitMs = static_cast<int>(deadline - now);
        }
        General::CSelector selector(waitMs);
        selector.AddRead(*m_Socket);
        if (!selector.Wait())
            return false; // time-out or failed wait
        if (!selector.IsReadable(*m_Socket))
            continue; // interrupted: wait again within the same deadline
        bool peerClosed = false;
        const uint32_t n = m_Socket->Receive(buffer + received, count - received, peerClosed, false);
        received += n;
        if (n == 0)
            return false; // readable but nothing: the peer closed or the receive failed
    }
    return true;
}

} // namespace ComMessages

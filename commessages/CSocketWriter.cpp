#include "CSocketWriter.h"

#include "CSocket.h"
#include "CallError.h"
#include "MemIds.h"

namespace ComMessages {

CSocketWriter::CSocketWriter(General::CSocket* socket, uint32_t initialSize)
    : Streams::CBufferedStreamWriter(initialSize, MemConsumer::COM_TUNNEL, MemPool::FixedBlock_C), m_Socket(socket)
{
}

void CSocketWriter::Attach(General::CSocket* socket)
{
    m_Socket = socket;
    Reset();
}

bool CSocketWriter::Flush(const char* buffer, uint32_t size)
{
    if (m_Socket == nullptr) {
        CallError(3138, 0, 100, "no socket, size=%d", static_cast<int>(size));
        return false;
    }
    if (!m_Socket->SendAsync(buffer, size)) {
        CallError(3139, 0, 100, "size=%d socketState=%d", static_cast<int>(size),
                  static_cast<int>(m_Socket->GetState()));
        return false;
    }
    return true;
}

} // namespace ComMessages

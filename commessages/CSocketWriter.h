#pragma once
// ComMessages::CSocketWriter: collects one announced block (a header or a
// body) and hands it, once complete, to the asynchronous send of its socket.
// The send does not wait for the network: what the peer cannot take at once
// is queued in the socket and finished when it becomes writable.
//
// Without a socket a completed block is refused (error 3138); a send the
// socket refuses is reported as error 3139. In both cases the writer is left
// failed (4) until SetState or Reset.
#include <cstdint>

#include "CBufferedStreamWriter.h"

namespace General {
class CSocket;
}

namespace ComMessages {

class CSocketWriter : public Streams::CBufferedStreamWriter {
public:
    static constexpr uint32_t kInitialSize = 2048;

    explicit CSocketWriter(General::CSocket* socket = nullptr, uint32_t initialSize = kInitialSize);
    ~CSocketWriter() override = default;
    CSocketWriter(const CSocketWriter&) = delete;
    CSocketWriter& operator=(const CSocketWriter&) = delete;

    // Attaches a socket (null detaches) and makes the writer ready.
    void Attach(General::CSocket* socket);
    General::CSocket* GetSocket() const { return m_Socket; }

    // Hands size bytes to the socket's asynchronous send; true when taken.
    bool Flush(const char* buffer, uint32_t size);

protected:
    bool Transmit(const char* buffer, uint32_t size) override { return Flush(buffer, size); }

private:
    General::CSocket* m_Socket;
};

} // namespace ComMessages

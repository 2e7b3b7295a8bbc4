#pragma once
// ComMessages::CSocketReader: reads announced blocks (a header or a body)
// straight from a connected socket.
//
// States: 0 no socket, 3 idle, 1 reading an announced block, 4 failed.
// IntendToRead(n) in state 3 announces the next n bytes (0 announces nothing
// and leaves the reader idle); ReadBytes takes exactly the requested count
// from the socket, however the peer's segments split it, and the reader is
// idle again once the announced count is used up. Errors (each leaves the
// reader failed until SetState or Attach): 3135 wrong state, 3136 more than
// announced, 3137 the peer closed, the receive failed or the rest of a block
// did not arrive within the read time-out.
//
// The reader waits for readability itself before each receive, so it works
// on a socket in blocking or non-blocking mode.
#include <cstdint>

#include "StreamInterfaces.h"

namespace General {
class CSocket;
}

namespace ComMessages {

class CSocketReader : public Streams::CStreamReader {
public:
    // Longest wait for the next bytes of an announced block (ms).
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit CSocketReader(General::CSocket* socket = nullptr);
    ~CSocketReader() override = default;
    CSocketReader(const CSocketReader&) = delete;
    CSocketReader& operator=(const CSocketReader&) = delete;

    // Attaches a socket (idle, 3) or detaches it (null: 0).
    void Attach(General::CSocket* socket);
    General::CSocket* GetSocket() const { return m_Socket; }
    // -1 waits for ever.
    void SetTimeoutMs(int ms) { m_TimeoutMs = ms; }
    int GetTimeoutMs() const { return m_TimeoutMs; }

    void SetState(int32_t state) override { m_State = state; }
    int32_t GetState() const override { return m_State; }
    bool IntendToRead(uint32_t byteCount) override;
    bool ReadBytes(void* buffer, uint32_t count) override;

    // Bytes of the announced block not yet read.
    uint32_t GetRest() const { return m_Rest; }

private:
    bool ReceiveExactly(uint8_t* buffer, uint32_t count, uint32_t& received);
    bool Fail();

    General::CSocket* m_Socket;
    int32_t m_State;
    uint32_t m_Rest;
    int m_TimeoutMs;
};

} // namespace ComMessages

// Ports through which the MMS server engine reaches memory, time, mutexes
// and the network. The program supplies them; the kit calls nothing else.
// All calls come from the task that runs CMmsServer::Service ("tIEC8"),
// except the mutex port, which any task may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace MmsKit::Server {

using ConnHandle = std::uintptr_t;   // the transport port's connection record

// Memory contexts the kit passes with every allocation.
enum class MemContext : int { General = 0, Connection = 1, Pdu = 2, Indication = 3 };

class IMemoryPort {
public:
    virtual ~IMemoryPort() = default;
    // Null when no memory is left; the kit then refuses the work.
    virtual void* Alloc(MemContext ctx, std::size_t size) = 0;
    virtual void Free(MemContext ctx, void* block) = 0;
};

class ITimerPort {
public:
    virtual ~ITimerPort() = default;
    // Millisecond tick, wrapping at 2^32.
    virtual std::uint32_t NowMs() = 0;
};

class IMutexPort {
public:
    virtual ~IMutexPort() = default;
    virtual void* Create() = 0;                                  // null on failure
    virtual int Take(void* mutex, std::int32_t timeoutMs) = 0;   // 0 taken, 1 failed; -1 ms waits
    virtual int Give(void* mutex) = 0;                           // 0 given, 1 failed
};

class CMmsServer;

// Network provider. Event() is called repeatedly by the service routine; it
// hands each connection event and each received TPKT to the server
// (CMmsServer::OnConnect / OnTpkt / OnDisconnect) and returns 1 when it
// handled one, 0 when idle.
class ITransportPort {
public:
    virtual ~ITransportPort() = default;
    virtual int Event(CMmsServer& server) = 0;
    // Queues one TPKT for sending: 0, or 1 on failure.
    virtual int Send(ConnHandle conn, std::span<const std::uint8_t> tpkt) = 0;
    // Closes the connection; a final OnDisconnect follows from Event().
    virtual int Close(ConnHandle conn) = 0;
    // Sends queued but not yet on the socket (free send buffers = limit - this).
    virtual std::size_t PendingSends(ConnHandle) { return 0; }
    // Flow control: the association's confirmed requests not yet answered
    // (held) and how many it may hold (its negotiated outstanding limit),
    // told at every change. A port may stop reading the connection while
    // held, its answers not yet sent and its input not yet handed over
    // reach the limit.
    virtual void SetHeld(ConnHandle, std::size_t /*held*/, std::size_t /*limit*/) {}
    // True once the peer is known to have closed (its final disconnect may
    // still be on its way): a handshake of it is not served any more.
    virtual bool PeerGone(ConnHandle) { return false; }
};

} // namespace MmsKit::Server

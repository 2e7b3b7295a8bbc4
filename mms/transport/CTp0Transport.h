// The MMS kit's network provider on the module's platform: one listening
// TCP socket (port 102, backlog 128), a read task "t_sreadd" per connection
// and one write task "t_swrite"; the listen task "t_slistend" and the read
// tasks hand every new connection and every received TPKT to "tIEC8"
// through the pipe "/tmp/pipetp0main", so that the kit runs in one task.
//
// A failure of the port fails the MMS server or the one connection, never
// the process: every pipe is made when the port starts (a failure there
// fails the start), and a task that cannot go on ends by itself.
#pragma once

#include "CMmsServer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace MMS {

struct SDiagClientRecord;

struct STp0Settings {
    std::uint16_t port = 102;               // the host may move it (port + 10000)
    int connections = 4;
    std::uint32_t maxTpduSize = 8192;
    bool keepAlive = true;
    // The one write task sends for every connection and never waits for
    // one socket: answers a connection's socket has no room for wait in
    // that connection's own queue, and a connection whose socket takes
    // none of them this long ends. A connection whose socket takes no more
    // answers this long is not read again and ends. 0: no time-out.
    int sendTimeoutMs = 2000;
    // What a connection's queue may hold (bytes): the answers of the
    // association's outstanding requests at the largest PDU (5 x 64 KB)
    // and a burst of reports. An answer that would take it beyond ends the
    // connection, as the send time-out does.
    std::size_t sendQueueBytes = 512 * 1024;
    // What a connection's socket holds of answers not yet taken (bytes; the
    // system doubles it for its own bookkeeping). Kept small, so that a
    // client that stops reading fills it at once and the send time-out
    // above ends it, instead of megabytes of answers first.
    int sendBufferBytes = 32768;
    // Clients are accepted only once it answers true (the first general
    // interrogation of the mapping has completed); tested every 1000 ms.
    std::function<bool()> acceptClients;
};

// One message of the transport pipes (in-process only).
struct STpMessage {
    void* record;           // the connection record; null from the listen task
    std::int32_t result;    // outgoing connect result (not used by the server)
    std::uint16_t length;   // bytes in buffer; 0: new client or connection ended
    std::uint8_t* buffer;   // one whole TPKT from the heap; the reader frees it
};

class CTp0Transport : public MmsKit::Server::ITransportPort {
public:
    explicit CTp0Transport(STp0Settings settings);
    ~CTp0Transport() override;
    CTp0Transport(const CTp0Transport&) = delete;
    CTp0Transport& operator=(const CTp0Transport&) = delete;

    // Creates the pipes, listens and starts the listen and write tasks. 0,
    // or 1 on failure (everything opened is closed again).
    int Initialise();
    // Closes the descriptors, deletes the tasks and the pipes.
    void End();
    // Port actually listened on (after a move by the host, or with port 0).
    std::uint16_t ListenPort() const { return m_listenPort; }
    // Read end of "/tmp/pipetp0main", first in the main task's wait.
    int MainPipe() const { return m_mainRead; }
    // Waits up to ms until the main pipe is readable.
    void Wait(int ms);

    int Event(MmsKit::Server::CMmsServer& server) override;
    int Send(MmsKit::Server::ConnHandle conn, std::span<const std::uint8_t> tpkt) override;
    int Close(MmsKit::Server::ConnHandle conn) override;
    std::size_t PendingSends(MmsKit::Server::ConnHandle conn) override;
    void SetHeld(MmsKit::Server::ConnHandle conn, std::size_t held, std::size_t limit) override;
    bool PeerGone(MmsKit::Server::ConnHandle conn) override;

    std::size_t ConnectionsInUse() const { return m_inUse; }

    struct SRecord;

private:
    static void ListenTask(void* self);
    static std::intptr_t ReadTask(std::intptr_t record, std::intptr_t socket, std::intptr_t mainPipe,
                                  std::intptr_t bufferSize, std::intptr_t keepAlive, std::intptr_t, std::intptr_t,
                                  std::intptr_t, std::intptr_t, std::intptr_t);
    static void WriteTask(void* self);
    // The write task's steps, under the transport mutex but WaitForWork's
    // wait (below).
    bool WaitForWork();
    void Take(const STpMessage& m);
    void Queue(SRecord& r, std::uint8_t* buffer, std::uint16_t length, std::size_t offset, std::uint64_t now);
    void Flush(SRecord& r, std::uint64_t now);
    void SendError(SRecord& r, int err, std::uint64_t now);
    void EndSending(SRecord& r);
    static void DropQueue(SRecord& r);
    void FreeRecord(SRecord* r);
    static SDiagClientRecord DiagRecordOf(const SRecord& r);
    void Accept(MmsKit::Server::CMmsServer& server);

    STp0Settings m_settings;
    int m_listen = -1;
    std::uint16_t m_listenPort = 0;
    int m_mainRead = -1, m_mainWrite = -1;
    int m_writeRead = -1, m_writeWrite = -1;
    int m_listRead = -1, m_listWrite = -1;
    std::intptr_t m_listenTask = -1, m_writeTask = -1;
    std::intptr_t m_mutex = 0;          // serialises sending with freeing a record
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_listenRunning{false}, m_writeRunning{false};
    std::atomic<std::size_t> m_inUse{0};
};

} // namespace MMS

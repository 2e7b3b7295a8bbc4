#include "CTp0Transport.h"
#include "CIec61850Diagnosis.h"
#include "CUtcTimeStamp.h"
#include "CallError.h"

#include "IoLib.h"
#include "Pipe.h"
#include "Select.h"
#include "Sem.h"
#include "Slots.h"
#include "Socket.h"
#include "Stdio.h"
#include "Task.h"
#include "Tick.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <set>
#include <vector>

namespace MMS {

namespace P = Platform;

namespace {

constexpr const char* kMainPipe = "/tmp/pipetp0main";
constexpr const char* kWritePipe = "/tmp/pipetp0write";
constexpr const char* kListPipe = "/tmp/pipetp0list";
constexpr int kPriority = 55;
constexpr int kBacklog = 128;
constexpr int kErrBadDescriptor = 9;

// Live records, so that the write task never uses one that "tIEC8" has
// freed meanwhile (guarded by the transport mutex).
std::set<const CTp0Transport::SRecord*> g_live;
std::uint32_t g_serial = 0;

bool WriteMessage(int fd, const STpMessage& m)
{
    return P::write(fd, &m, sizeof m) == static_cast<long>(sizeof m);
}

// Cuts the byte stream of one connection into TPKTs. One receive takes
// what the socket holds into the reader's own buffer, so that a request that
// came whole costs one receive; each TPKT leaves in a heap buffer of its own
// size (a small block, not one of the reader's size per request), and the
// bytes of a following TPKT that came with it move to the buffer's start.
class CTpktReader {
public:
    CTpktReader(int fd, std::size_t size) : m_fd(fd), m_size(size) {}
    ~CTpktReader() { std::free(m_buffer); }
    CTpktReader(const CTpktReader&) = delete;
    CTpktReader& operator=(const CTpktReader&) = delete;

    // The next whole TPKT in a heap buffer of its length, which passes to
    // the caller; its length, or 0 for a bad TPKT (version not 3, length
    // below 4 or above the reader's size), the peer's close, a socket error
    // or no memory.
    std::uint16_t Next(std::uint8_t*& tpkt)
    {
        tpkt = nullptr;
        if (!m_buffer) m_buffer = static_cast<std::uint8_t*>(std::malloc(m_size));
        if (!m_buffer) return 0;
        for (;;) {
            if (m_have >= 4) {
                if (m_buffer[0] != 3) return 0;
                const std::size_t len = (static_cast<std::size_t>(m_buffer[2]) << 8) | m_buffer[3];
                if (len < 4 || len > m_size) return 0;
                if (m_have >= len) {
                    auto* one = static_cast<std::uint8_t*>(std::malloc(len));
                    if (!one) return 0;
                    std::memcpy(one, m_buffer, len);
                    if (m_have > len) std::memmove(m_buffer, m_buffer + len, m_have - len);
                    tpkt = one;
                    m_have -= len;
                    return static_cast<std::uint16_t>(len);
                }
            }
            const long got = P::recv(m_fd, m_buffer + m_have, m_size - m_have, 0);
            if (got <= 0) return 0;
            m_have += static_cast<std::size_t>(got);
        }
    }

private:
    int m_fd;
    std::size_t m_size;
    std::uint8_t* m_buffer = nullptr;
    std::size_t m_have = 0;
};

// Tells End() that a task has left its body.
struct SClearOnExit {
    std::atomic<bool>& flag;
    ~SClearOnExit() { flag = false; }
};

// Keep-alive: a peer that vanishes without a FIN is noticed after the idle
// time and the probes (4 s + 3 x 2 s), not after the system's hours.
constexpr int kKeepIdleS = 4;
constexpr int kKeepIntervalS = 2;
constexpr int kKeepProbes = 3;

// The error ids of the four steps, for the listening socket and for a
// connection's socket.
struct SKeepAliveIds {
    int enable, idle, interval, count;
    const char* success;
};
constexpr SKeepAliveIds kListenKeepAlive{4589, 4586, 4587, 4588, "MMS: Keep alive activated for the listen task\n"};
constexpr SKeepAliveIds kConnectionKeepAlive{4549, 4550, 4551, 4552,
                                             "MMS: Keep alive activated for the new connection\n"};

// A failed step is reported and the socket is used without it.
void EnableKeepAlive(int fd, const SKeepAliveIds& ids)
{
    int one = 1, idle = kKeepIdleS, interval = kKeepIntervalS, probes = kKeepProbes;
    bool ok = true;
    if (P::setsockopt(fd, P::SOL_SOCKET, P::SO_KEEPALIVE, &one, sizeof one) != P::OK) {
        CallError(ids.enable, 0, 100, "MMS: Could not enable keep alive on socket %d", fd);
        return;
    }
    if (P::setsockopt(fd, P::IPPROTO_TCP, P::TCP_KEEPIDLE, &idle, sizeof idle) != P::OK) {
        CallError(ids.idle, 0, 100, "Could not set the keep idle timer to %d s %d", idle, P::errnoGet());
        ok = false;
    }
    if (P::setsockopt(fd, P::IPPROTO_TCP, P::TCP_KEEPINTVL, &interval, sizeof interval) != P::OK) {
        CallError(ids.interval, 0, 100, "MMS: Could not set the keep alive interval to %d s %d", interval,
                  P::errnoGet());
        ok = false;
    }
    if (P::setsockopt(fd, P::IPPROTO_TCP, P::TCP_KEEPCNT, &probes, sizeof probes) != P::OK) {
        CallError(ids.count, 0, 100, "MMS: Could not set the keep alive counter to %d retry %d", probes,
                  P::errnoGet());
        ok = false;
    }
    if (ok) P::printf("%s", ids.success);
}

} // namespace

struct CTp0Transport::SRecord {
    CTp0Transport* port;
    int socket;
    int state;                  // 2 connected, 3 closing
    int kitId = -1;
    std::uint32_t peerAddress;  // network order
    std::uint16_t peerPort;     // network order
    std::uint32_t serial;
    std::atomic<std::size_t> queued{0};
    P::TASK_ID readTask = P::TASK_ID_ERROR;
    // The write task has ended the connection's sending and shut its socket
    // down (set under the mutex); the read task then ends the connection.
    std::atomic<bool> sendFailed{false};
    // Flow control (see HasRoom): TPKTs the read task has posted that
    // "tIEC8" has not taken yet, the kit's requests not yet answered and
    // the association's outstanding limit; wake is given whenever one of
    // them, or queued, goes down.
    std::atomic<std::size_t> unhandled{0};
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> limit{5};
    // The read task has seen the peer's close behind the data it still posts.
    std::atomic<bool> peerGone{false};
    // What the write task has handed the socket, counted as it weighs on
    // the socket's send buffer (SendCost), for the read task's look at the
    // socket's room (CAnswerGate).
    std::atomic<std::uint64_t> sentCost{0};
    // The socket's send buffer as set (STp0Settings::sendBufferBytes); 0
    // when the system's own size stays.
    int sendBufferBytes = 0;
    P::SEM_ID wake = 0;
    // The answers the socket had no room for, oldest first, and how much of
    // the first has gone out (the write task's, under the mutex).
    struct SPiece {
        std::uint8_t* buffer;
        std::uint16_t length;
    };
    std::deque<SPiece> out{};
    std::size_t outOffset = 0;
    // Bytes waiting in out (read by the read task without the mutex).
    std::atomic<std::size_t> outBytes{0};
    std::uint64_t outSince = 0;     // tick of the socket's last progress while out waits
    std::uint64_t retryAt = 0;      // a send failed for want of memory: tried again at this tick
    bool retried = false;
    bool closeQueued = false;       // the kit's close waits behind out
    // Who holds the record's memory: "tIEC8"'s side, and the read task while
    // it runs. A deleted read task ends only at its next kernel call and
    // reads its record between calls (its flow gate), so the memory goes
    // with the last of the two (ReleaseRecord).
    std::atomic<int> holders{1};
};

namespace {

void ReleaseRecord(CTp0Transport::SRecord* r)
{
    if (r->holders.fetch_sub(1) == 1) delete r;
}

// Read tasks of every port that have not given back their hold yet.
std::atomic<int> g_readTasks{0};

// The read task posts the next request of a connection only while the
// association holds fewer than its negotiated number of outstanding
// requests: its requests not yet answered, its answers not yet sent and
// its TPKT not yet taken by "tIEC8" together. So a client that pipelines
// cannot fill the main task's pipe or the write pipe (the task holds at most
// the one TPKT it has received), and one that reads none of its answers
// stops being read.
bool HasRoom(const CTp0Transport::SRecord& r)
{
    // One TPKT at a time in the main pipe, so that the connections and the
    // listen task always find room in it.
    const std::size_t unhandled = r.unhandled.load();
    return unhandled == 0 && unhandled + r.held.load() + r.queued.load() < r.limit.load();
}

void Wake(CTp0Transport::SRecord& r)
{
    if (r.wake != 0) P::semGive(r.wake);
}

// Waits until the received TPKT may be posted (the final message of the
// connection only needs its last TPKT taken). The wait is checked after the
// receive, not before it: a client that waits for each answer sends its
// next request when "tIEC8" has long taken the last one, so the gate costs
// no wait and no wake-up of this task per request.
void WaitToPost(CTp0Transport::SRecord& r, bool final)
{
    while (final ? r.unhandled.load() != 0 : !HasRoom(r)) P::semTake(r.wake, P::sysClkRateGet() / 10 + 1);
}

// Whether the peer has closed and everything it sent has been received (a
// look that takes nothing and does not wait).
bool PeerClosed(int fd)
{
    char b = 0;
    const long n = P::recv(fd, &b, 1, P::MSG_PEEK | P::MSG_DONTWAIT);
    return n == 0;
}

// Whether the socket takes more bytes now, or within ms.
bool Writable(int fd, int ms)
{
    P::fd_set set;
    P::FdZero(&set);
    P::FdSet(fd, &set);
    P::timeval tv{ms / 1000, (ms % 1000) * 1000L};
    return P::select(fd + 1, nullptr, &set, nullptr, &tv) > 0;
}

// Answers go out only while the client reads them: a socket that takes
// nothing more stops the reading, so that the answers waiting for it stay
// few. False when the client has taken none of its answers for
// takeNothingMs: the connection is then ended, so that it does not hold its
// association. While answers wait in the connection's queue the write
// task's send time-out ends it (and the socket, shut down, is writable).
bool WaitTakesAnswers(const CTp0Transport::SRecord& r, int fd, int takeNothingMs)
{
    constexpr int kLookMs = 100;
    if (Writable(fd, 0)) return true;
    // Counted by the clock: a look may end before its time.
    const std::uint64_t rate = static_cast<std::uint64_t>(P::sysClkRateGet());
    std::uint64_t begun = P::tick64Get();
    for (;;) {
        if (Writable(fd, kLookMs)) return true;
        if (r.outBytes.load() != 0) begun = P::tick64Get();
        if (takeNothingMs > 0 && (P::tick64Get() - begun) * 1000 / rate >= static_cast<std::uint64_t>(takeNothingMs))
            return false;
    }
}

// What a send of `bytes` weighs on the socket's send buffer: the bytes and
// the system's bookkeeping of a segment (its buffer head, about 1 KB on
// Linux; counted double).
std::uint64_t SendCost(std::size_t bytes)
{
    constexpr std::uint64_t kPerSend = 2048;
    return bytes + kPerSend;
}

// The read task's look at the socket's room before each receive, made only
// where the room is not known. A socket that is writable has a third of its
// send buffer free at least (Linux: writable while what it holds is at most
// two thirds of the buffer, which is twice the size set), so sends that
// weigh half the size set fit without waiting, and the socket need not be
// asked again before the write task has sent that much: a client that
// waits for each small answer costs a look every eighth read, not every
// read. A client that reads no answers still fills the buffer, the look
// then finds no room, and the connection stops being read; answers that
// wait all the same are bounded by the send time-out. A socket whose
// buffer size could not be set is looked at before every receive.
class CAnswerGate {
public:
    CAnswerGate(const CTp0Transport::SRecord& r, int takeNothingMs)
        : m_r(r), m_budget(r.sendBufferBytes > 0 ? static_cast<std::uint64_t>(r.sendBufferBytes) / 2 : 0),
          m_takeNothingMs(takeNothingMs)
    {
    }
    // WaitTakesAnswers, or true at once while the room is known.
    bool Wait(int fd)
    {
        const std::uint64_t sent = m_r.sentCost.load();
        if (m_known && sent - m_since < m_budget) return true;
        if (!WaitTakesAnswers(m_r, fd, m_takeNothingMs)) return false;
        // Counted from before the look, which saw the room of those sends.
        m_known = true;
        m_since = sent;
        return true;
    }

private:
    const CTp0Transport::SRecord& m_r;
    std::uint64_t m_budget;
    int m_takeNothingMs;
    bool m_known = false;
    std::uint64_t m_since = 0;
};

} // namespace

// The connection as the diagnosis shows it: peer address and port, the
// time of the connection as ctime text (UTC), and its socket as id.
SDiagClientRecord CTp0Transport::DiagRecordOf(const SRecord& r)
{
    SDiagClientRecord out;
    P::in_addr address{};
    address.s_addr = r.peerAddress;
    char text[32] = {};
    P::inet_ntoa_b(address, text);
    std::snprintf(out.ipAddress, sizeof out.ipAddress, "%.15s", text);
    out.port = P::ntohs(r.peerPort);
    const std::time_t now = static_cast<std::time_t>(CUtcTimeStamp::Now().GetSeconds());
    std::tm utc{};
    if (gmtime_r(&now, &utc) != nullptr) std::strftime(out.time, sizeof out.time, "%a %b %e %H:%M:%S %Y\n", &utc);
    out.connectionId = r.socket;
    return out;
}

CTp0Transport::CTp0Transport(STp0Settings settings) : m_settings(std::move(settings)) {}

CTp0Transport::~CTp0Transport() { End(); }

int CTp0Transport::Initialise()
{
    const int n = m_settings.connections;
    bool ok = P::pipeDevCreate(kMainPipe, 2 * n, sizeof(STpMessage)) == P::OK &&
              P::pipeDevCreate(kWritePipe, 20 * n, sizeof(STpMessage)) == P::OK &&
              P::pipeDevCreate(kListPipe, 10, 1) == P::OK;
    // Every end is opened here, so that no task of the port can fail on a
    // pipe later.
    if (ok) {
        m_mainRead = P::open(kMainPipe, P::O_RDONLY | P::O_NONBLOCK);
        m_mainWrite = P::open(kMainPipe, P::O_WRONLY);
        m_writeRead = P::open(kWritePipe, P::O_RDONLY);
        m_writeWrite = P::open(kWritePipe, P::O_WRONLY);
        m_listRead = P::open(kListPipe, P::O_RDONLY);
        m_listWrite = P::open(kListPipe, P::O_WRONLY);
        ok = m_mainRead >= 0 && m_mainWrite >= 0 && m_writeRead >= 0 && m_writeWrite >= 0 && m_listRead >= 0 &&
             m_listWrite >= 0;
    }
    if (ok) {
        m_mutex = P::semMCreate(P::SEM_Q_PRIORITY | P::SEM_INVERSION_SAFE);
        ok = m_mutex != 0;
    }
    if (ok) {
        m_listen = P::socket(P::AF_INET, P::SOCK_STREAM, 0);
        int one = 1;
        P::sockaddr_in a{};
        a.sin_len = sizeof a;
        a.sin_family = static_cast<std::uint8_t>(P::AF_INET);
        a.sin_port = P::htons(m_settings.port);
        a.sin_addr.s_addr = P::INADDR_ANY;
        int len = sizeof a;
        ok = m_listen >= 0 && P::setsockopt(m_listen, P::IPPROTO_TCP, P::TCP_NODELAY, &one, sizeof one) == P::OK &&
             P::setsockopt(m_listen, P::SOL_SOCKET, P::SO_REUSEADDR, &one, sizeof one) == P::OK &&
             P::bind(m_listen, reinterpret_cast<P::sockaddr*>(&a), sizeof a) == P::OK &&
             P::listen(m_listen, kBacklog) == P::OK &&
             P::getsockname(m_listen, reinterpret_cast<P::sockaddr*>(&a), &len) == P::OK;
        if (ok) m_listenPort = P::ntohs(a.sin_port);
    }
    if (ok) {
        m_listenRunning = m_writeRunning = true;
        m_listenTask = P::taskSpawn("t_slistend", kPriority, 0, 4000, &CTp0Transport::ListenTask, this);
        m_writeTask = P::taskSpawn("t_swrite", kPriority, 0, 8000, &CTp0Transport::WriteTask, this);
        if (m_listenTask == P::TASK_ID_ERROR) m_listenRunning = false;
        if (m_writeTask == P::TASK_ID_ERROR) m_writeRunning = false;
        ok = m_listenTask != P::TASK_ID_ERROR && m_writeTask != P::TASK_ID_ERROR;
    }
    if (!ok) {
        End();
        return 1;
    }
    return 0;
}

void CTp0Transport::End()
{
    m_ending = true;
    // Connections still open end with the port.
    if (m_mutex != 0) {
        std::vector<SRecord*> mine;
        P::semTake(m_mutex, P::WAIT_FOREVER);
        for (const SRecord* r : g_live)
            if (r->port == this) mine.push_back(const_cast<SRecord*>(r));
        P::semGive(m_mutex);
        int left = g_readTasks.load();
        for (SRecord* r : mine) {
            if (r->readTask != P::TASK_ID_ERROR) {
                P::taskDelete(r->readTask);
                --left;
            }
            P::shutdown(r->socket, P::SHUT_RDWR);
            FreeRecord(r);
        }
        // A deleted read task gives its record back at its next kernel call:
        // the port waits a little for them, so that none outlives it.
        for (int i = 0; i < 2 * P::sysClkRateGet() && g_readTasks.load() > left; ++i) P::taskDelay(1);
    }
    // The TPKTs the read tasks posted that "tIEC8" has not taken go with
    // the port (its read end does not wait).
    if (m_mainRead >= 0) {
        STpMessage m{};
        while (P::read(m_mainRead, &m, sizeof m) == static_cast<long>(sizeof m)) std::free(m.buffer);
    }
    // Wake the listen and write tasks (a shut listening socket is readable,
    // reads of a deleted pipe fail) and wait for them to end before the
    // descriptors go.
    if (m_listen >= 0) P::shutdown(m_listen, P::SHUT_RDWR);
    for (const char* name : {kMainPipe, kWritePipe, kListPipe}) P::pipeDevDelete(name, true);
    for (int i = 0; i < 120 && (m_listenRunning || m_writeRunning); ++i) P::taskDelay(1);
    for (std::intptr_t* t : {&m_listenTask, &m_writeTask}) {
        if (*t != P::TASK_ID_ERROR && (m_listenRunning || m_writeRunning)) P::taskDelete(*t);
        *t = P::TASK_ID_ERROR;
    }
    for (int* fd : {&m_listen, &m_mainRead, &m_mainWrite, &m_writeRead, &m_writeWrite, &m_listRead, &m_listWrite})
        if (*fd >= 0) {
            P::close(*fd);
            *fd = -1;
        }
    if (m_mutex != 0) {
        P::semDelete(m_mutex);
        m_mutex = 0;
    }
}

void CTp0Transport::ListenTask(void* self)
{
    auto* t = static_cast<CTp0Transport*>(self);
    SClearOnExit done{t->m_listenRunning};
    // Clients wait in the backlog until the server may serve them.
    while (!t->m_ending && t->m_settings.acceptClients && !t->m_settings.acceptClients()) P::taskDelay(60);
    if (t->m_settings.keepAlive) EnableKeepAlive(t->m_listen, kListenKeepAlive);
    while (!t->m_ending) {
        P::fd_set set;
        P::FdZero(&set);
        P::FdSet(t->m_listen, &set);
        int n = P::select(t->m_listen + 1, &set, nullptr, nullptr, nullptr);
        if (n < 0) {
            if (P::errnoGet() == kErrBadDescriptor || t->m_ending) return;
            continue;
        }
        if (n == 0) continue;
        STpMessage m{};
        if (!WriteMessage(t->m_mainWrite, m)) P::printf("\nERROR when writing to pipe_to_main\n");
        char b = 0;
        // "tIEC8" has accepted when this byte comes.
        if (P::read(t->m_listRead, &b, 1) != 1) return;
    }
}

P::Word CTp0Transport::ReadTask(P::Word record, P::Word socket, P::Word mainPipe, P::Word bufferSize,
                                 P::Word keepAlive, P::Word, P::Word, P::Word, P::Word, P::Word)
{
    // Only values: the record belongs to "tIEC8" and the port may end at
    // any time.
    auto* r = reinterpret_cast<SRecord*>(record);
    // This task's hold of the record, given back however the task ends (a
    // deletion unwinds its frames).
    struct SHold {
        SRecord* r;
        ~SHold()
        {
            ReleaseRecord(r);
            --g_readTasks;
        }
    } hold{r};
    const int fd = static_cast<int>(socket);
    const int pipe = static_cast<int>(mainPipe);
    const auto size = static_cast<std::size_t>(bufferSize);
    CAnswerGate answers(*r, r->port->m_settings.sendTimeoutMs);
    if (keepAlive) EnableKeepAlive(fd, kConnectionKeepAlive);
    CTpktReader reader(fd, size);
    int handshake = 2;
    // The TPKT not yet posted, freed however the task ends (a deletion
    // unwinds its frames; it ends at the start of a kernel call, so a
    // message written is never freed here).
    struct SUnposted {
        std::uint8_t* buffer = nullptr;
        ~SUnposted() { std::free(buffer); }
    } unposted;
    for (;;) {
        std::uint16_t len = 0;
        if (r->sendFailed.load()) {
            // The write task has ended it: what the client has sent
            // meanwhile is not read (a client that keeps sending would
            // keep a shut socket's reading going).
        } else if (!answers.Wait(fd)) {
            // Ends at once: the requests it has sent meanwhile are not read.
            P::printf("MMS Read: Client takes no answers - Close socket\n");
            P::shutdown(fd, P::SHUT_RDWR);
        } else {
            len = reader.Next(unposted.buffer);
        }
        // A close that came behind a TPKT of the handshake (CR, then the
        // connect with the Initiate) is told with it, so that "tIEC8" does
        // not serve the handshake of a client that has gone.
        if (len != 0 && handshake > 0) {
            --handshake;
            if (PeerClosed(fd)) r->peerGone = true;
        }
        WaitToPost(*r, len == 0);
        // After the final message the record is no longer this task's.
        STpMessage m{r, 0, len, unposted.buffer};
        if (len != 0) ++r->unhandled;
        if (!WriteMessage(pipe, m)) {
            std::free(unposted.buffer);
            unposted.buffer = nullptr;
            if (len == 0) return 0;   // the pipe is gone: the port has ended
            --r->unhandled;
            continue;
        }
        unposted.buffer = nullptr;   // the pipe's reader frees it
        if (len == 0) {
            P::printf("MMS Read: Disconnection with client - Close socket\n");
            return 0;
        }
    }
}

// The one write task of every connection. A message's answer goes out at
// once with a send that does not wait; what the socket has no room for
// waits in the connection's own queue, which goes out as its socket takes
// it while the other connections' answers go out at once. So a client that
// reads nothing stalls only itself, and ends once its socket has taken
// nothing for the send time-out or its queue is full.
void CTp0Transport::WriteTask(void* self)
{
    auto* t = static_cast<CTp0Transport*>(self);
    SClearOnExit done{t->m_writeRunning};
    for (;;) {
        // With no answers waiting, the task waits on the pipe alone.
        const bool message = t->WaitForWork();
        if (t->m_ending) return;
        if (!message) continue;
        STpMessage m{};
        long got = P::read(t->m_writeRead, &m, sizeof m);
        if (got < 0) return;
        if (t->m_ending) {
            if (got == static_cast<long>(sizeof m)) std::free(m.buffer);
            return;
        }
        if (got != static_cast<long>(sizeof m) || !m.record) continue;
        t->Take(m);
    }
}

namespace {

bool WouldWait(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// A send the system may take a tick later: no buffers or memory for it now
// (and a broken pipe, which the second try then ends).
bool MayRetry(int err) { return err == ENOBUFS || err == ENOMEM || err == EPIPE; }

std::uint64_t MsToTicks(int ms)
{
    const std::uint64_t rate = static_cast<std::uint64_t>(P::sysClkRateGet());
    return (static_cast<std::uint64_t>(ms) * rate + 999) / 1000;
}

} // namespace

// Waits until the write pipe holds a message, a socket with answers waiting
// takes more, or the time of a retry or a send time-out comes; sends what the
// sockets take and ends the connections whose sockets have taken nothing
// for the send time-out. True when a message is there to read (or nothing
// waits: the caller's read waits then).
bool CTp0Transport::WaitForWork()
{
    P::fd_set readable, writable;
    P::FdZero(&readable);
    P::FdZero(&writable);
    P::FdSet(m_writeRead, &readable);
    int width = m_writeRead + 1;
    const bool timed = m_settings.sendTimeoutMs > 0;
    const std::uint64_t limit = timed ? MsToTicks(m_settings.sendTimeoutMs) : 0;
    std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
    bool waiting = false;
    P::semTake(m_mutex, P::WAIT_FOREVER);
    for (const SRecord* r : g_live) {
        if (r->port != this || r->out.empty()) continue;
        waiting = true;
        if (r->retryAt != 0) {
            next = std::min(next, r->retryAt);
        } else {
            P::FdSet(r->socket, &writable);
            width = std::max(width, r->socket + 1);
        }
        if (timed) next = std::min(next, r->outSince + limit);
    }
    P::semGive(m_mutex);
    if (!waiting) return true;
    P::timeval tv{0, 0};
    P::timeval* bound = nullptr;
    if (next != std::numeric_limits<std::uint64_t>::max()) {
        const std::uint64_t now = P::tick64Get();
        const std::uint64_t rate = static_cast<std::uint64_t>(P::sysClkRateGet());
        const std::uint64_t ms = next > now ? ((next - now) * 1000 + rate - 1) / rate : 0;
        tv = P::timeval{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000L};
        bound = &tv;
    }
    // A record freed meanwhile has closed its socket (the select fails and
    // the sets are made again); a socket number taken again by a newer
    // connection costs that connection one send that may find no room.
    const int n = P::select(width, &readable, &writable, nullptr, bound);
    P::semTake(m_mutex, P::WAIT_FOREVER);
    const std::uint64_t now = P::tick64Get();
    for (const SRecord* c : g_live) {
        if (c->port != this || c->out.empty()) continue;
        auto* r = const_cast<SRecord*>(c);
        if (r->retryAt != 0 ? now >= r->retryAt : n > 0 && P::FdIsSet(r->socket, &writable)) Flush(*r, now);
        if (timed && !r->out.empty() && now - r->outSince >= limit) {
            // Its socket has taken nothing for the send time-out.
            P::printf("MMS write: Error %d Sending Data 2 - Close Socket\n", EAGAIN);
            EndSending(*r);
        }
    }
    P::semGive(m_mutex);
    return n > 0 && P::FdIsSet(m_writeRead, &readable);
}

// One message of the write pipe: the kit's close, or an answer to send.
void CTp0Transport::Take(const STpMessage& m)
{
    auto* r = static_cast<SRecord*>(m.record);
    P::semTake(m_mutex, P::WAIT_FOREVER);
    const bool live = g_live.count(r) != 0 && r->serial == static_cast<std::uint32_t>(m.result);
    if (!live) {
        P::semGive(m_mutex);
        std::free(m.buffer);
        return;
    }
    if (!m.buffer) {
        // The kit's close, after everything it queued before it.
        if (r->out.empty()) P::shutdown(r->socket, P::SHUT_RDWR);
        else r->closeQueued = true;
    } else if (r->sendFailed) {
        // The connection is ending: what was queued behind the failed send
        // is dropped, not tried again.
        std::free(m.buffer);
        --r->queued;
        Wake(*r);
    } else if (!r->out.empty()) {
        // Behind the answers that wait for the socket.
        r->sentCost += SendCost(m.length);
        Queue(*r, m.buffer, m.length, 0, P::tick64Get());
    } else {
        r->sentCost += SendCost(m.length);
        const long sent = P::send(r->socket, m.buffer, m.length, P::MSG_DONTWAIT);
        if (sent == m.length) {
            std::free(m.buffer);
            --r->queued;
            Wake(*r);
        } else {
            const int err = sent < 0 ? P::errnoGet() : 0;
            const std::uint64_t now = P::tick64Get();
            Queue(*r, m.buffer, m.length, sent > 0 ? static_cast<std::size_t>(sent) : 0, now);
            if (sent < 0 && !WouldWait(err)) SendError(*r, err, now);
        }
    }
    P::semGive(m_mutex);
}

// Puts what is left of an answer (from offset on) behind the answers that
// wait; a queue that would grow beyond its bound ends the connection.
void CTp0Transport::Queue(SRecord& r, std::uint8_t* buffer, std::uint16_t length, std::size_t offset,
                          std::uint64_t now)
{
    if (r.sendFailed) {
        std::free(buffer);
        --r.queued;
        Wake(r);
        return;
    }
    const std::size_t left = length - offset;
    bool queued = r.outBytes.load() + left <= m_settings.sendQueueBytes;
    if (queued) {
        try {
            r.out.push_back({buffer, length});
        } catch (const std::bad_alloc&) {
            queued = false;
        }
    }
    if (!queued) {
        P::printf("MMS write: No room for %lu bytes of answers beside %lu waiting - Close Socket\n",
                  static_cast<unsigned long>(left), static_cast<unsigned long>(r.outBytes.load()));
        std::free(buffer);
        --r.queued;
        EndSending(r);
        return;
    }
    if (r.out.size() == 1) {
        r.outSince = now;
        r.outOffset = offset;
    }
    r.outBytes += left;
}

// Sends what the socket takes of the waiting answers, oldest first.
void CTp0Transport::Flush(SRecord& r, std::uint64_t now)
{
    r.retryAt = 0;
    while (!r.out.empty()) {
        const SRecord::SPiece piece = r.out.front();
        const long n = P::send(r.socket, piece.buffer + r.outOffset, piece.length - r.outOffset, P::MSG_DONTWAIT);
        if (n <= 0) {
            const int err = n < 0 ? P::errnoGet() : EAGAIN;
            if (!WouldWait(err)) SendError(r, err, now);
            return;
        }
        r.outSince = now;
        r.retried = false;
        r.outOffset += static_cast<std::size_t>(n);
        r.outBytes -= static_cast<std::size_t>(n);
        if (r.outOffset < piece.length) continue;
        r.out.pop_front();
        r.outOffset = 0;
        std::free(piece.buffer);
        --r.queued;
        Wake(r);
    }
    if (r.closeQueued) {
        r.closeQueued = false;
        P::shutdown(r.socket, P::SHUT_RDWR);
    }
}

// A send that failed other than for want of room: tried once more a tick
// later when the system may take it then, else the connection ends. Only
// the part not yet sent is sent again: a part sent twice would corrupt the
// stream.
void CTp0Transport::SendError(SRecord& r, int err, std::uint64_t now)
{
    if (MayRetry(err) && !r.retried) {
        r.retried = true;
        r.retryAt = now + 1;
        return;
    }
    if (r.retried) P::printf("MMS write: Error %d Sending Data 1 - Close Socket\n", err);
    else P::printf("MMS write: Error %d Sending Data 2 - Close Socket\n", err);
    EndSending(r);
}

// Ends the connection's sending: the socket is shut down both ways (its
// read task then ends the connection), and what waits, or comes later, is
// dropped.
void CTp0Transport::EndSending(SRecord& r)
{
    r.sendFailed = true;
    P::shutdown(r.socket, P::SHUT_RDWR);
    DropQueue(r);
}

void CTp0Transport::DropQueue(SRecord& r)
{
    for (const SRecord::SPiece& piece : r.out) {
        std::free(piece.buffer);
        --r.queued;
    }
    r.out.clear();
    r.outOffset = 0;
    r.outBytes = 0;
    r.retryAt = 0;
    r.closeQueued = false;
    Wake(r);
}

void CTp0Transport::Wait(int ms)
{
    P::fd_set set;
    P::FdZero(&set);
    P::FdSet(m_mainRead, &set);
    P::timeval tv{ms / 1000, (ms % 1000) * 1000L};
    P::select(m_mainRead + 1, &set, nullptr, nullptr, &tv);
}

void CTp0Transport::Accept(MmsKit::Server::CMmsServer& server)
{
    P::sockaddr_in peer{};
    int len = sizeof peer;
    int fd = P::accept(m_listen, reinterpret_cast<P::sockaddr*>(&peer), &len);
    char b = 1;
    P::write(m_listWrite, &b, 1);
    if (fd < 0) return;
    int one = 1;
    P::setsockopt(fd, P::IPPROTO_TCP, P::TCP_NODELAY, &one, sizeof one);
    bool bounded = false;
    if (m_settings.sendBufferBytes > 0) {
        bounded = P::setsockopt(fd, P::SOL_SOCKET, P::SO_SNDBUF, &m_settings.sendBufferBytes,
                                sizeof m_settings.sendBufferBytes) == P::OK;
        if (!bounded) P::printf("MMS: Could not bound the send buffer of socket %d\n", fd);
    }
    auto* r = new (std::nothrow) SRecord{this, fd, 2, -1, peer.sin_addr.s_addr, peer.sin_port, 0};
    if (r) {
        r->sendBufferBytes = bounded ? m_settings.sendBufferBytes : 0;
        r->wake = P::semBCreate(P::SEM_Q_FIFO, P::SEM_EMPTY);
    }
    if (!r || r->wake == 0) {
        delete r;
        P::close(fd);
        return;
    }
    // The kit's record from the start, so that its connection time-outs
    // also cover a client that never sends.
    r->kitId = server.OnConnect(reinterpret_cast<MmsKit::Server::ConnHandle>(r), P::ntohl(r->peerAddress),
                                P::ntohs(r->peerPort));
    if (r->kitId < 0) {
        P::close(fd);
        P::semDelete(r->wake);
        delete r;
        return;
    }
    P::semTake(m_mutex, P::WAIT_FOREVER);
    r->serial = ++g_serial;
    g_live.insert(r);
    P::semGive(m_mutex);
    ++m_inUse;
    r->holders = 2;
    ++g_readTasks;
    r->readTask = P::taskSpawn("t_sreadd", kPriority, 0, 8000, &CTp0Transport::ReadTask,
                               reinterpret_cast<P::Word>(r), fd, m_mainWrite,
                               static_cast<P::Word>(m_settings.maxTpduSize + 4), m_settings.keepAlive ? 1 : 0);
    if (r->readTask == P::TASK_ID_ERROR) {
        r->holders = 1;
        --g_readTasks;
        // Only this connection is lost.
        P::printf("MMS: no read task for a new connection\n");
        server.OnDisconnect(r->kitId);
        FreeRecord(r);
        return;
    }
    CIec61850Diagnosis::GetInstance().AddClient(DiagRecordOf(*r));
}

void CTp0Transport::FreeRecord(SRecord* r)
{
    // A connection that never reached the diagnosis has no slot with its socket.
    CIec61850Diagnosis::GetInstance().RemoveClient(DiagRecordOf(*r));
    P::semTake(m_mutex, P::WAIT_FOREVER);
    g_live.erase(r);
    P::close(r->socket);
    DropQueue(*r);
    P::semGive(m_mutex);
    P::semDelete(r->wake);
    r->wake = 0;
    ReleaseRecord(r);
    --m_inUse;
}

int CTp0Transport::Event(MmsKit::Server::CMmsServer& server)
{
    if (m_mainRead < 0) return 0;
    // The read end does not block: an empty pipe answers at once, so no
    // look before the read.
    STpMessage m{};
    if (P::read(m_mainRead, &m, sizeof m) != static_cast<long>(sizeof m)) return 0;
    if (!m.record) {
        Accept(server);
        return 1;
    }
    auto* r = static_cast<SRecord*>(m.record);
    if (m.length != 0) {
        if (r->state == 2) server.OnTpkt(r->kitId, std::span<const std::uint8_t>(m.buffer, m.length));
        --r->unhandled;
        Wake(*r);
    } else {
        // The peer has gone or the kit's close has ended the read task.
        server.OnDisconnect(r->kitId);
        FreeRecord(r);
    }
    std::free(m.buffer);
    return 1;
}

int CTp0Transport::Send(MmsKit::Server::ConnHandle conn, std::span<const std::uint8_t> tpkt)
{
    auto* r = reinterpret_cast<SRecord*>(conn);
    if (!r || tpkt.size() > 0xFFFF) return 1;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(tpkt.size()));
    if (!buffer) {
        P::printf("Memory allocation failure\n");
        return 1;
    }
    std::memcpy(buffer, tpkt.data(), tpkt.size());
    ++r->queued;
    STpMessage m{r, static_cast<std::int32_t>(r->serial), static_cast<std::uint16_t>(tpkt.size()), buffer};
    if (!WriteMessage(m_writeWrite, m)) {
        --r->queued;
        std::free(buffer);
        P::printf("Error while sending data to write pipe\n");
        return 1;
    }
    return 0;
}

int CTp0Transport::Close(MmsKit::Server::ConnHandle conn)
{
    auto* r = reinterpret_cast<SRecord*>(conn);
    if (!r) return 1;
    if (r->state == 3) return 0;
    r->state = 3;
    // Through the write task, so that the answers queued before the close
    // (release response, disconnect, abort) still go out.
    STpMessage m{r, static_cast<std::int32_t>(r->serial), 0, nullptr};
    if (!WriteMessage(m_writeWrite, m)) P::shutdown(r->socket, P::SHUT_RDWR);
    return 0;
}

void CTp0Transport::SetHeld(MmsKit::Server::ConnHandle conn, std::size_t held, std::size_t limit)
{
    auto* r = reinterpret_cast<SRecord*>(conn);
    if (!r) return;
    const bool less = held < r->held.load() || limit > r->limit.load();
    r->held = held;
    r->limit = limit;
    if (less) Wake(*r);
}

bool CTp0Transport::PeerGone(MmsKit::Server::ConnHandle conn)
{
    auto* r = reinterpret_cast<SRecord*>(conn);
    return r && r->peerGone.load();
}

std::size_t CTp0Transport::PendingSends(MmsKit::Server::ConnHandle conn)
{
    auto* r = reinterpret_cast<SRecord*>(conn);
    return r ? r->queued.load() : 0;
}

} // namespace MMS

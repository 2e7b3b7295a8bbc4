#include "ComOs.h"

#include <cerrno>
#include <cstring>

#include "CEntryTask.h"
#include "CTaskController.h"
#include "Platform.h"


namespace ComMessages {

namespace {
struct STaskRow {
    const char* name;
    int priority;
    int stack;
};
// Priority and stack of the tasks this framework and the service system
// start, for a process without a task table (tests, tools).
const STaskRow kTaskRows[] = {
    {"comTunnel", 79, 8192},     {"trcTunnelH", 100, 8192}, {"tServiceTask", 43, 16384},
    {"tTraceMsg", 100, 16384},   {"stringIdH", 80, 8192},   {"httpProxyH", 80, 8192},
    {"tSmTcpH", 101, 8192},
};

int MsToTicks(int ms)
{
    if (ms < 0)
        return Platform::WAIT_FOREVER;
    if (ms == 0)
        return Platform::NO_WAIT;
    const int rate = Platform::sysClkRateGet();
    const int ticks = static_cast<int>((static_cast<long long>(ms) * rate + 999) / 1000);
    return ticks > 0 ? ticks : 1;
}

bool FillAddress(Platform::sockaddr_in& address, const char* text, uint16_t port)
{
    std::memset(&address, 0, sizeof address);
    Platform::MakeSockAddr(&address, (text != nullptr && *text != '\0') ? text : "0.0.0.0", port);
    return true;
}
} // namespace

namespace {
bool g_UseTaskTable = false;
} // namespace

void UseTaskTable(bool on) { g_UseTaskTable = on; }

long SpawnTask(const char* name, TTaskEntry entry, void* argument)
{
    int priority = 100;
    int stack = 16384;
    for (const auto& row : kTaskRows) {
        if (std::strcmp(row.name, name) == 0) {
            priority = row.priority;
            stack = row.stack;
        }
    }
    // The process's task table decides in the module (where main has set it up).
    General::CTaskController* controller = g_UseTaskTable ? General::CTaskController::GetInstance() : nullptr;
    int index = -1;
    if (controller != nullptr && controller->GetTaskIndexByName(name, 0, index) == 0) {
        if (const General::STaskParameter* row = controller->GetTaskListParameters(index)) {
            priority = row->priority;
            stack = static_cast<int>(row->stackSize);
        }
    }
    const Platform::TASK_ID id = Platform::taskSpawn(name, priority, Platform::VX_FP_TASK, stack, entry, argument);
    return id == Platform::TASK_ID_ERROR ? 0 : static_cast<long>(id);
}

ETaskStart StartTableTask(const char* name, TTaskEntry entry, void* argument)
{
    const int started = g_UseTaskTable ? General::StartEntryTask(name, entry, argument) : -1;
    if (started < 0)
        return SpawnTask(name, entry, argument) != 0 ? ETaskStart::kStarted : ETaskStart::kInitFailed;
    return started == 0 ? ETaskStart::kStarted : started == 1 ? ETaskStart::kInitFailed : ETaskStart::kStartFailed;
}

void DelayMs(int ms) { Platform::taskDelay(MsToTicks(ms <= 0 ? 1 : ms)); }

uint64_t MonotonicMs()
{
    Platform::Abi::STimeSpec t{};
    if (Platform::clockGetTime(Platform::kClockMonotonic, &t) != Platform::OK)
        return static_cast<uint64_t>(Platform::tick64Get()) * 1000 / Platform::sysClkRateGet();
    return static_cast<uint64_t>(t.sec) * 1000 + static_cast<uint64_t>(t.nsec) / 1000000;
}

int32_t CurrentTaskId() { return static_cast<int32_t>(Platform::taskIdSelf()); }

namespace {
long CreateMutex() { return Platform::semMCreate(Platform::SEM_Q_PRIORITY | Platform::SEM_INVERSION_SAFE); }
long CreateEvent() { return Platform::semBCreate(Platform::SEM_Q_FIFO, Platform::SEM_EMPTY); }

// The semaphore of id, created now when there is none yet (0). Two tasks
// that come here at once keep the same one: the later one deletes its own.
long EnsureSemaphore(std::atomic<long>& id, long (*create)())
{
    long current = id.load(std::memory_order_acquire);
    if (current != 0)
        return current;
    const long made = create();
    if (made == 0 || id.compare_exchange_strong(current, made, std::memory_order_acq_rel))
        return made;
    Platform::semDelete(made);
    return current;
}

void DeleteSemaphore(std::atomic<long>& id)
{
    const long current = id.exchange(0);
    if (current != 0)
        Platform::semDelete(current);
}
} // namespace

CComMutex::CComMutex() : m_Id(CreateMutex()) {}
CComMutex::~CComMutex() { DeleteSemaphore(m_Id); }
long CComMutex::Id() { return EnsureSemaphore(m_Id, &CreateMutex); }
void CComMutex::Lock() { Platform::semTake(Id(), Platform::WAIT_FOREVER); }
void CComMutex::Unlock() { Platform::semGive(Id()); }

CComEvent::CComEvent() : m_Id(CreateEvent()) {}
CComEvent::~CComEvent() { DeleteSemaphore(m_Id); }
long CComEvent::Id() { return EnsureSemaphore(m_Id, &CreateEvent); }
void CComEvent::Send() { Platform::semGive(Id()); }
bool CComEvent::Wait(int ms) { return Platform::semTake(Id(), MsToTicks(ms)) == Platform::OK; }

bool CComSocket::Create()
{
    Close();
    m_Fd = Platform::socket(Platform::AF_INET, Platform::SOCK_STREAM, 0);
    if (m_Fd < 0)
        return false;
    m_State = eCreated;
    return true;
}

bool CComSocket::BindLocal(const char* address)
{
    if (m_Fd < 0)
        return false;
    Platform::sockaddr_in local;
    FillAddress(local, address, 0);
    return Platform::bind(m_Fd, reinterpret_cast<Platform::sockaddr*>(&local), sizeof local) == Platform::OK;
}

bool CComSocket::Connect(const char* address, uint16_t port)
{
    if (m_Fd < 0 && !Create())
        return false;
    Platform::sockaddr_in peer;
    FillAddress(peer, address, port);
    m_State = eConnecting;
    if (Platform::connect(m_Fd, reinterpret_cast<Platform::sockaddr*>(&peer), sizeof peer) != Platform::OK) {
        m_State = eCreated;
        return false;
    }
    m_State = eConnected;
    return true;
}

bool CComSocket::Listen(const char* address, uint16_t port, int backlog)
{
    if (!Create())
        return false;
    int on = 1;
    Platform::setsockopt(m_Fd, Platform::SOL_SOCKET, Platform::SO_REUSEADDR, &on, sizeof on);
    Platform::sockaddr_in local;
    FillAddress(local, address, port);
    if (Platform::bind(m_Fd, reinterpret_cast<Platform::sockaddr*>(&local), sizeof local) != Platform::OK ||
        Platform::listen(m_Fd, backlog) != Platform::OK) {
        Close();
        return false;
    }
    return true;
}

bool CComSocket::Accept(CComSocket& connection)
{
    Platform::sockaddr_in peer;
    int length = sizeof peer;
    const int fd = Platform::accept(m_Fd, reinterpret_cast<Platform::sockaddr*>(&peer), &length);
    if (fd < 0)
        return false;
    connection.Close();
    connection.m_Fd = fd;
    connection.m_State = eConnected;
    return true;
}

void CComSocket::SetKeepAlive(bool on)
{
    int v = on ? 1 : 0;
    Platform::setsockopt(m_Fd, Platform::SOL_SOCKET, Platform::SO_KEEPALIVE, &v, sizeof v);
}

void CComSocket::SetNoDelay(bool on)
{
    int v = on ? 1 : 0;
    Platform::setsockopt(m_Fd, Platform::IPPROTO_TCP, Platform::TCP_NODELAY, &v, sizeof v);
}

void CComSocket::SetNonBlocking(bool on)
{
    if (m_Fd < 0)
        return;
    int v = on ? 1 : 0;
    if (Platform::ioctl(m_Fd, Platform::FIONBIO, &v) == Platform::OK)
        m_NonBlocking = on;
}

long CComSocket::SendSome(const void* data, size_t length)
{
    if (m_Fd < 0 || m_State != eConnected)
        return -1;
    if (length == 0)
        return 0;
    const long n = Platform::send(m_Fd, data, length, Platform::MSG_DONTWAIT);
    if (n >= 0)
        return n;
    const int e = Platform::errnoGet();
    return (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) ? 0 : -1;
}

long CComSocket::ReceiveSome(void* buffer, size_t length, int ms)
{
    if (m_Fd < 0 || m_State != eConnected)
        return -1;
    long n = 0;
    if (m_NonBlocking || ms == 0) {
        bool readable = ms == 0;
        const int ready = ms == 0 ? 1 : WaitDescriptors(&m_Fd, 1, nullptr, 0, ms, &readable, nullptr);
        if (ready < 0)
            return -1;
        if (ready == 0 || !readable)
            return 0;
        n = Platform::recv(m_Fd, buffer, length, Platform::MSG_DONTWAIT);
    } else {
        // A blocking receive bounded by the socket's receive time-out: one
        // call when the data is there or comes in time, where a wait for
        // readiness and a receive would be two.
        if (ms != m_ReceiveTimeoutMs) {
            const int limitMs = ms < 0 ? 0 : ms;
            const Platform::timeval limit{limitMs / 1000, (limitMs % 1000) * 1000L};
            if (Platform::setsockopt(m_Fd, Platform::SOL_SOCKET, Platform::SO_RCVTIMEO, &limit, sizeof limit) !=
                Platform::OK)
                return -1;
            m_ReceiveTimeoutMs = ms;
        }
        n = Platform::recv(m_Fd, buffer, length, 0);
    }
    if (n > 0)
        return n;
    if (n < 0) {
        const int e = Platform::errnoGet();
        if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR)
            return 0;
    }
    // 0: the peer closed the connection.
    m_State = eCreated;
    return -1;
}

bool CComSocket::ReceiveAll(void* buffer, size_t length, int ms)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    while (done < length) {
        const uint64_t now = MonotonicMs();
        if (ms >= 0 && now >= end)
            return false;
        const int wait = ms < 0 ? -1 : static_cast<int>(end - now);
        const long n = ReceiveSome(p + done, length - done, wait);
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CComSocket::SendAll(const void* data, size_t length, int ms)
{
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    while (done < length) {
        const long n = SendSome(p + done, length - done);
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
        if (done < length) {
            if (ms >= 0 && MonotonicMs() >= end)
                return false;
            bool writable = false;
            WaitDescriptors(nullptr, 0, &m_Fd, 1, 50, nullptr, &writable);
        }
    }
    return true;
}

void CComSocket::Close()
{
    if (m_Fd >= 0) {
        Platform::shutdown(m_Fd, Platform::SHUT_RDWR);
        Platform::close(m_Fd);
    }
    m_Fd = -1;
    m_State = eNone;
    m_NonBlocking = false;
    m_ReceiveTimeoutMs = 0;
}

int WaitDescriptors(const int* readFds, int readCount, const int* writeFds, int writeCount, int ms,
                    bool* readReady, bool* writeReady)
{
    Platform::fd_set readSet, writeSet;
    Platform::FdZero(&readSet);
    Platform::FdZero(&writeSet);
    int width = 0;
    for (int i = 0; i < readCount; ++i) {
        Platform::FdSet(readFds[i], &readSet);
        width = readFds[i] + 1 > width ? readFds[i] + 1 : width;
    }
    for (int i = 0; i < writeCount; ++i) {
        Platform::FdSet(writeFds[i], &writeSet);
        width = writeFds[i] + 1 > width ? writeFds[i] + 1 : width;
    }
    Platform::timeval timeout{ms / 1000, (ms % 1000) * 1000L};
    const int n = Platform::select(width, readCount > 0 ? &readSet : nullptr, writeCount > 0 ? &writeSet : nullptr,
                                   nullptr, ms < 0 ? nullptr : &timeout);
    for (int i = 0; i < readCount; ++i)
        readReady[i] = n > 0 && Platform::FdIsSet(readFds[i], &readSet);
    for (int i = 0; i < writeCount; ++i)
        writeReady[i] = n > 0 && Platform::FdIsSet(writeFds[i], &writeSet);
    return n;
}

bool CComPipe::Create(const char* name)
{
    Close();
    // An existing pipe of the same name (a second dispatcher) is shared.
    Platform::pipeDevCreate(name, 1, 100);
    m_Fd = Platform::open(name, Platform::O_RDWR, 0);
    return m_Fd >= 0;
}

void CComPipe::Signal()
{
    if (m_Fd < 0)
        return;
    int waiting = 0;
    if (Platform::ioctl(m_Fd, Platform::FIONMSGS, &waiting) == Platform::OK && waiting > 0)
        return;   // already signalled
    const uint8_t byte = 1;
    Platform::write(m_Fd, &byte, 1);
}

void CComPipe::Clear()
{
    if (m_Fd < 0)
        return;
    for (int i = 0; i < 8; ++i) {
        int waiting = 0;
        if (Platform::ioctl(m_Fd, Platform::FIONMSGS, &waiting) != Platform::OK || waiting <= 0)
            return;
        uint8_t buffer[100];
        Platform::read(m_Fd, buffer, sizeof buffer);
    }
}

void CComPipe::Close()
{
    if (m_Fd >= 0)
        Platform::close(m_Fd);
    m_Fd = -1;
}

} // namespace ComMessages

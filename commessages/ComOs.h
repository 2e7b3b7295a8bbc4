#pragma once
// Operating-system services of the message framework, in one place: tasks,
// locks, events, the TCP socket to the main board and the wake-up pipe.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ComMessages {

// Spawns a task by name with the priority and stack of the task table.
// Answers the task id, 0 on failure.
using TTaskEntry = void (*)(void* argument);
long SpawnTask(const char* name, TTaskEntry entry, void* argument);
// Takes priority and stack from the process's task table from now on (the
// module's start sets it up before the service system starts).
void UseTaskTable(bool on);
// Creates and starts a task object (General::CTask) from the task table's
// row of that name: priority, options and stack of the row. In a process
// that uses no task table, or whose table has no such row (tests, tools),
// the task is spawned with the built-in values of SpawnTask. Task objects
// live for the process. The outcome: 0 started, 1 the task could not be
// created (initialised), 2 it could not be started.
enum class ETaskStart { kStarted = 0, kInitFailed = 1, kStartFailed = 2 };
ETaskStart StartTableTask(const char* name, TTaskEntry entry, void* argument);
void DelayMs(int ms);
uint64_t MonotonicMs();
int32_t CurrentTaskId();

// The semaphores of the mutex and the event are created when the object is
// made, or at its first use when it was made before the platform was bound
// (a static object, a test fixture's member): so a lock always excludes and
// an event always waits, whatever came first.

// Recursive mutex (the owner may take it again).
class CComMutex {
public:
    CComMutex();
    ~CComMutex();
    CComMutex(const CComMutex&) = delete;
    CComMutex& operator=(const CComMutex&) = delete;
    void Lock();
    void Unlock();

private:
    long Id();
    std::atomic<long> m_Id;
};

class CComLockGuard {
public:
    explicit CComLockGuard(CComMutex& m) : m_Mutex(m) { m_Mutex.Lock(); }
    ~CComLockGuard() { m_Mutex.Unlock(); }
    CComLockGuard(const CComLockGuard&) = delete;
    CComLockGuard& operator=(const CComLockGuard&) = delete;

private:
    CComMutex& m_Mutex;
};

// Binary event: Send makes it available, Wait takes it (ms, -1 for ever).
class CComEvent {
public:
    CComEvent();
    ~CComEvent();
    CComEvent(const CComEvent&) = delete;
    CComEvent& operator=(const CComEvent&) = delete;
    void Send();
    bool Wait(int ms);

private:
    long Id();
    std::atomic<long> m_Id;
};

// A TCP socket (IPv4, addresses as text).
class CComSocket {
public:
    enum EState { eNone = 0, eCreated = 1, eConnecting = 3, eConnected = 4 };

    CComSocket() = default;
    ~CComSocket() { Close(); }
    CComSocket(const CComSocket&) = delete;
    CComSocket& operator=(const CComSocket&) = delete;

    bool Create();
    // Binds the local address (port 0) before connecting; null or "" = any.
    bool BindLocal(const char* address);
    bool Connect(const char* address, uint16_t port);
    bool Listen(const char* address, uint16_t port, int backlog);
    bool Accept(CComSocket& connection);
    void SetKeepAlive(bool on);
    void SetNoDelay(bool on);
    void SetNonBlocking(bool on);
    // Sends what the socket takes now without waiting; answers the count
    // sent (0 when it takes nothing now), -1 on failure.
    long SendSome(const void* data, size_t length);
    // Receives up to length bytes waiting at most ms; answers the count,
    // 0 on time-out, -1 on failure or when the peer closed.
    long ReceiveSome(void* buffer, size_t length, int ms);
    // Receives exactly length bytes, each wait bounded by ms.
    bool ReceiveAll(void* buffer, size_t length, int ms);
    // Sends everything, waiting at most ms in total.
    bool SendAll(const void* data, size_t length, int ms);
    void Close();
    int GetState() const { return m_State; }
    int GetFd() const { return m_Fd; }

private:
    int m_Fd = -1;
    int m_State = eNone;
    bool m_NonBlocking = false;
    int m_ReceiveTimeoutMs = 0;  // the socket's SO_RCVTIMEO as last set (0: none)
};

// Waits until one of the descriptors is readable or writable (ms, -1 for ever).
// Answers the number of ready descriptors, 0 on time-out, -1 on failure.
int WaitDescriptors(const int* readFds, int readCount, const int* writeFds, int writeCount, int ms,
                    bool* readReady, bool* writeReady);

// The dispatcher's wake-up pipe.
class CComPipe {
public:
    ~CComPipe() { Close(); }
    bool Create(const char* name);
    void Signal();
    // Empties the pipe.
    void Clear();
    int GetFd() const { return m_Fd; }
    void Close();

private:
    int m_Fd = -1;
};

} // namespace ComMessages

#pragma once
// Operating-system and host services that tracing uses, in one place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ServiceSystem {

// One line to the host text trace "Trace" (report id 10).
void TraceLine(const char* line);
// Text on the host console.
void TraceConsole(const char* text);
// True when the file system reports a status for the path.
bool TraceFileExists(const char* path);
// Sleeps the calling task.
void TraceDelayMs(int ms);
// Milliseconds of a monotonic clock.
uint64_t TraceMonotonicMs();

// Recursive lock of the trace output writer.
class CTraceMutex {
public:
    CTraceMutex();
    ~CTraceMutex();
    CTraceMutex(const CTraceMutex&) = delete;
    CTraceMutex& operator=(const CTraceMutex&) = delete;
    void Lock();
    void Unlock();

private:
    void* m_Handle;
};

class CTraceLockGuard {
public:
    explicit CTraceLockGuard(CTraceMutex& m) : m_Mutex(m) { m_Mutex.Lock(); }
    ~CTraceLockGuard() { m_Mutex.Unlock(); }
    CTraceLockGuard(const CTraceLockGuard&) = delete;
    CTraceLockGuard& operator=(const CTraceLockGuard&) = delete;

private:
    CTraceMutex& m_Mutex;
};

// A record of the process and task list "/tidList" (72 bytes): name (32),
// process id (> 0 process, -1 or 0 task), task id, state text (32).
struct STaskListRecord {
    std::string name;
    int32_t processId = 0;
    uint32_t taskId = 0;
    std::string state;
};
// Reads the records the queue holds now; false when the queue does not exist.
bool TraceReadTaskList(std::vector<STaskListRecord>& records);
// Where no other process of the relay keeps the list (the queue is missing,
// or this process made it before: ownList), creates the queue and fills it
// with this process's record and one record per task of the process.
// False when the queue cannot be made or filled.
bool TracePublishTaskList(bool& ownList);

} // namespace ServiceSystem

namespace ServiceSystem {

// Attaches the named shared region, creating it with size bytes when create
// is set and it does not exist (created tells). Null on failure.
uint8_t* TraceOpenSharedRegion(const char* name, uint32_t size, bool create, bool& created);
// Starts a task object of the task table's row of that name (a spawned task
// in a process without a task table); non-zero when it started, 0 on failure.
long TraceSpawnTask(const char* name, void (*entry)(void*), void* argument);
// Removes a named message queue (used at process exit).
void TraceDeleteQueue(const char* name);

} // namespace ServiceSystem

// Operating-system and runtime services the log framework uses, in one place.
//
// Every call of the log framework into the runtime foundation (error report,
// time stamps, host console) and into the operating system (files, locks,
// task events, tasks, delays) goes through this header, so the framework has
// one seam to the layers below it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace FirmwareBase::ApplicationFramework::Log::Os {

// The program's error report (response 0 log only, severities 100/200).
void ReportError(int errorId, int response, int severity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Tests and tools may watch the error reports (id and formatted text).
using ErrorObserver = void (*)(int errorId, const char* text);
void SetErrorObserver(ErrorObserver observer);

// Prints a line on the host console.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when the log framework's debug traces for `bit` are switched on
// (1: logs and system log items, 2: physical files).
bool DebugEnabled(unsigned bit);

// Current UTC time stamp as its 64-bit value: seconds in the high word,
// 24-bit fraction and quality byte in the low word.
uint64_t NowUtc();

// Recursive lock (the holder may take it again). Lock(-1) waits for ever;
// answers 0, -1 on time-out.
class CLock {
 public:
  CLock();
  ~CLock();
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;
  int Lock(int timeoutMs = -1);
  void Unlock();

 private:
  void* m_Impl;
};

class CScopedLock {
 public:
  explicit CScopedLock(CLock& lock) : m_Lock(lock) { m_Lock.Lock(-1); }
  ~CScopedLock() { m_Lock.Unlock(); }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

 private:
  CLock& m_Lock;
};

// Binary event: Signal makes one pending wake-up; Wait(ms) answers whether it
// arrived (-1 waits for ever, 0 polls).
class CEvent {
 public:
  CEvent();
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;
  void Signal();
  bool Wait(int timeoutMs);

 private:
  void* m_Impl;
};

// Files of the operating system's file system. Handles are >= 0, -1 on
// failure; the calls leave the reason in Errno().
int FileOpen(const char* path, bool create);  // read/write; create empty when asked
long FileRead(int handle, void* buffer, size_t length);
long FileWrite(int handle, const void* buffer, size_t length);
long FileSeek(int handle, long offset, int origin);  // origin 0 set, 1 current, 2 end
long FileSize(int handle);
int FileSync(int handle);
int FileClose(int handle);
int FileRemove(const char* path);
// Creates the directories leading to `path` (its last part is a file name).
int MakeParentDirectories(const char* path);
int Errno();
void ErrnoSet(int value);

// Tasks. Spawn answers a task id, or -1 with Errno() set.
using TaskEntry = void (*)(void* argument);
long TaskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry entry,
               void* argument);
int TaskDelete(long taskId);
int TaskPriorityGet(long taskId, int& priority);
int TaskPrioritySet(long taskId, int priority);
long TaskSelf();
void TaskDelayTicks(int ticks);
int ClockRate();  // ticks per second
void SleepMs(int milliseconds);
// Milliseconds of a monotonic clock.
int64_t NowMs();

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

namespace FirmwareBase::ApplicationFramework::Log::Os {

// Host text-trace service: a handle per (first name, second name, report id);
// null when the host has none.
void* TraceServiceOpen(const char* firstName, const char* secondName, int reportId);
void TraceServiceWriteLine(void* service, const char* text);
void TraceServiceClose(void* service);

// Host console service: Read waits up to timeoutMs for a command line and
// copies it without its line end (its length, 0 on time-out, -1 on error).
void* ConsoleServiceOpen(const char* firstName, const char* secondName, int consoleId);
int ConsoleServiceRead(void* service, char* buffer, size_t size, int timeoutMs);
void ConsoleServiceWrite(void* service, const char* text, size_t length);
void ConsoleServiceClose(void* service);

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

namespace FirmwareBase::ApplicationFramework::Log::Os {

// Named inter-process objects (binary semaphores, mutual-exclusion
// semaphores, shared data regions). Ids are non-zero; 0 on failure.
// Semaphore time-outs are in ticks: -1 for ever, 0 without waiting.
enum class ESemKind { kBinary, kMutex };
constexpr size_t kNamedObjectNameSize = 64;
long SemOpenNamed(const char* name, ESemKind kind, bool create, bool exclusive);
// 0 on success; -1 with TimedOut() telling a time-out from another failure.
int SemTake(long id, int timeoutTicks);
int SemGive(long id);
bool LastTakeTimedOut();
// Attaches (or with `create` creates) a named region of `size` bytes; null on failure.
void* SharedRegionOpen(const char* name, size_t size, bool create, long* id);
// Largest number of open files of the process, and a way to raise it.
int IoTableSizeGet();
int IoTableSizeSet(int size);

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

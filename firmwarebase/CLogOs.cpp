#include "CLogOs.h"

#include "CUtcTimeStamp.h"
#include "CallError.h"
#include "HostOutput.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FirmwareBase::ApplicationFramework::Log::Os {

namespace {
ErrorObserver s_errorObserver = nullptr;
}  // namespace

void SetErrorObserver(ErrorObserver observer) { s_errorObserver = observer; }

void ReportError(int errorId, int response, int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (s_errorObserver != nullptr) {
    char text[512] = "";
    if (format != nullptr) {
      va_list copy;
      va_copy(copy, args);
      vsnprintf(text, sizeof text, format, copy);
      va_end(copy);
    }
    s_errorObserver(errorId, text);
  }
  CallErrorV(errorId, response, severity, format, args);
  va_end(args);
}

void ConsolePrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  General::GetHostOutput().ConsolePrint(text);
}

bool DebugEnabled(unsigned) { return false; }

uint64_t NowUtc() { return CUtcTimeStamp::Now().GetValue(); }

CLock::CLock() : m_Impl(new std::recursive_timed_mutex) {}
CLock::~CLock() { delete static_cast<std::recursive_timed_mutex*>(m_Impl); }
int CLock::Lock(int timeoutMs) {
  auto* m = static_cast<std::recursive_timed_mutex*>(m_Impl);
  if (timeoutMs < 0) {
    m->lock();
    return 0;
  }
  return m->try_lock_for(std::chrono::milliseconds(timeoutMs)) ? 0 : -1;
}
void CLock::Unlock() { static_cast<std::recursive_timed_mutex*>(m_Impl)->unlock(); }

namespace {
struct SEvent {
  std::mutex mutex;
  std::condition_variable cond;
  bool signalled = false;
};
}  // namespace

CEvent::CEvent() : m_Impl(new SEvent) {}
CEvent::~CEvent() { delete static_cast<SEvent*>(m_Impl); }
void CEvent::Signal() {
  auto* e = static_cast<SEvent*>(m_Impl);
  {
    std::lock_guard<std::mutex> guard(e->mutex);
    e->signalled = true;
  }
  e->cond.notify_one();
}
bool CEvent::Wait(int timeoutMs) {
  auto* e = static_cast<SEvent*>(m_Impl);
  std::unique_lock<std::mutex> guard(e->mutex);
  if (timeoutMs < 0) {
    e->cond.wait(guard, [e] { return e->signalled; });
  } else if (!e->cond.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                               [e] { return e->signalled; })) {
    return false;
  }
  e->signalled = false;
  return true;
}

int FileOpen(const char* path, bool create) {
  return ::open(path, O_RDWR | (create ? O_CREAT | O_TRUNC : 0), 0644);
}
long FileRead(int handle, void* buffer, size_t length) { return ::read(handle, buffer, length); }
long FileWrite(int handle, const void* buffer, size_t length) {
  return ::write(handle, buffer, length);
}
long FileSeek(int handle, long offset, int origin) { return ::lseek(handle, offset, origin); }
long FileSize(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}
int FileSync(int) { return 0; }
int FileClose(int handle) { return ::close(handle); }
int FileRemove(const char* path) { return ::unlink(path); }
int MakeParentDirectories(const char* path) {
  std::string p(path);
  for (size_t at = p.find('/', 1); at != std::string::npos; at = p.find('/', at + 1)) {
    ::mkdir(p.substr(0, at).c_str(), 0755);
  }
  return 0;
}
int Errno() { return errno; }

namespace {
struct STaskStart {
  TaskEntry entry;
  void* argument;
};
}  // namespace

long TaskSpawn(const char*, int, int, int, TaskEntry entry, void* argument) {
  static long s_next = 1000;
  std::thread([entry, argument] { entry(argument); }).detach();
  return s_next++;
}
int TaskDelete(long) { return 0; }
long TaskSelf() { return 1; }
void TaskDelayTicks(int ticks) { std::this_thread::sleep_for(std::chrono::milliseconds(ticks * 1000 / 60)); }
int ClockRate() { return 60; }
void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

namespace FirmwareBase::ApplicationFramework::Log::Os {

namespace {
struct STraceService {
  std::string name;
  int reportId;
};
}  // namespace

void* TraceServiceOpen(const char* firstName, const char*, int reportId) {
  return new STraceService{firstName, reportId};
}
void TraceServiceWriteLine(void* service, const char* text) {
  if (service == nullptr) return;
  auto* s = static_cast<STraceService*>(service);
  General::GetHostOutput().TraceLine(s->name.c_str(), s->reportId, text);
}
void TraceServiceClose(void* service) { delete static_cast<STraceService*>(service); }

void* ConsoleServiceOpen(const char*, const char*, int, ConsoleInput, void*) { return nullptr; }
void ConsoleServiceWrite(void*, const char* text, size_t length) { fwrite(text, 1, length, stdout); }
void ConsoleServiceClose(void*) {}

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

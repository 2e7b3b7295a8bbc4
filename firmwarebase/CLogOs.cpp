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
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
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

// In-process stand-ins for the named objects (one process plays both ends).
#include <map>
#include <memory>
#include <vector>

namespace FirmwareBase::ApplicationFramework::Log::Os {

namespace {
struct SNamedSem {
  ESemKind kind;
  std::timed_mutex mutex;  // for kMutex
  std::mutex lock;
  std::condition_variable cond;
  bool full = false;
};
struct SNamedRegistry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<SNamedSem>> sems;
  std::map<std::string, std::vector<uint8_t>> regions;
};
SNamedRegistry& Named() {
  static SNamedRegistry* s = new SNamedRegistry;
  return *s;
}
thread_local bool t_timedOut = false;
}  // namespace

long SemOpenNamed(const char* name, ESemKind kind, bool create, bool exclusive) {
  auto& r = Named();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.sems.find(name);
  if (it != r.sems.end()) return exclusive ? 0 : reinterpret_cast<long>(it->second.get());
  if (!create) return 0;
  auto sem = std::make_unique<SNamedSem>();
  sem->kind = kind;
  long id = reinterpret_cast<long>(sem.get());
  r.sems[name] = std::move(sem);
  return id;
}

int SemTake(long id, int timeoutTicks) {
  t_timedOut = false;
  if (id == 0) return -1;
  auto* s = reinterpret_cast<SNamedSem*>(id);
  auto wait = std::chrono::milliseconds(timeoutTicks < 0 ? 0 : timeoutTicks * 1000 / 60);
  if (s->kind == ESemKind::kMutex) {
    if (timeoutTicks < 0) {
      s->mutex.lock();
      return 0;
    }
    if (s->mutex.try_lock_for(wait)) return 0;
    t_timedOut = true;
    return -1;
  }
  std::unique_lock<std::mutex> guard(s->lock);
  if (timeoutTicks < 0) {
    s->cond.wait(guard, [s] { return s->full; });
  } else if (!s->cond.wait_for(guard, wait, [s] { return s->full; })) {
    t_timedOut = true;
    return -1;
  }
  s->full = false;
  return 0;
}

int SemGive(long id) {
  if (id == 0) return -1;
  auto* s = reinterpret_cast<SNamedSem*>(id);
  if (s->kind == ESemKind::kMutex) {
    s->mutex.unlock();
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->full = true;
  }
  s->cond.notify_one();
  return 0;
}

bool LastTakeTimedOut() { return t_timedOut; }

void* SharedRegionOpen(const char* name, size_t size, bool create, long* id) {
  auto& r = Named();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.regions.find(name);
  if (it == r.regions.end()) {
    if (!create) return nullptr;
    it = r.regions.emplace(name, std::vector<uint8_t>(size, 0)).first;
  }
  if (it->second.size() < size) return nullptr;
  if (id != nullptr) *id = reinterpret_cast<long>(it->second.data());
  return it->second.data();
}

int IoTableSizeGet() { return 1024; }
int IoTableSizeSet(int) { return 0; }

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

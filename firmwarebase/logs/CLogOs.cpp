// The log framework's operating-system services on the platform layer and
// its runtime services on the runtime foundation.
#include "CLogOs.h"

#include <atomic>
#include <new>
#include <cstdio>
#include <string>

#include "CUtcTimeStamp.h"
#include "CallError.h"
#include "HostOutput.h"
#include "IoLib.h"
#include "Platform.h"
#include "VhxServices.h"

namespace FirmwareBase::ApplicationFramework::Log::Os {

namespace {
std::atomic<ErrorObserver> s_errorObserver{nullptr};

int MsToTicks(int ms) {
  if (ms < 0) return Platform::WAIT_FOREVER;
  if (ms == 0) return Platform::NO_WAIT;
  return (ms * Platform::sysClkRateGet() + 999) / 1000;
}

// Creates a platform semaphore on first use (objects of the log framework
// may be built before the platform is bound).
Platform::SEM_ID Lazy(std::atomic<Platform::SEM_ID>& slot, bool mutex) {
  Platform::SEM_ID id = slot.load(std::memory_order_acquire);
  if (id != 0) return id;
  Platform::SEM_ID made = mutex ? Platform::semMCreate(Platform::SEM_Q_PRIORITY | Platform::SEM_INVERSION_SAFE)
                                : Platform::semBCreate(Platform::SEM_Q_FIFO, Platform::SEM_EMPTY);
  if (made == 0) return 0;
  Platform::SEM_ID expected = 0;
  if (!slot.compare_exchange_strong(expected, made)) {
    Platform::semDelete(made);
    return expected;
  }
  return made;
}

struct SSem {
  std::atomic<Platform::SEM_ID> id{0};
};
}  // namespace

void SetErrorObserver(ErrorObserver observer) { s_errorObserver.store(observer); }

void ReportError(int errorId, int response, int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (ErrorObserver observer = s_errorObserver.load()) {
    char text[512] = "";
    if (format != nullptr) {
      va_list copy;
      va_copy(copy, args);
      vsnprintf(text, sizeof text, format, copy);
      va_end(copy);
    }
    observer(errorId, text);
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

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

// The host's debug switch words (handed to the host by the module entry);
// absent where module code runs without the entry, as in unit tests.
namespace ModuleEntry {
extern volatile std::uint32_t g_DebugSwitches[8] __attribute__((weak));
}

namespace FirmwareBase::ApplicationFramework::Log::Os {

bool DebugEnabled(unsigned bit) {
  // Word 4 of the first switch area holds the master bit 0x8000; the flag
  // word holds the framework's bit (1 logs, 2 physical files).
  if (&ModuleEntry::g_DebugSwitches == nullptr) return false;
  return (ModuleEntry::g_DebugSwitches[4] & 0x8000u) != 0 &&
         (static_cast<unsigned>(General::g_CallErrorConsoleCopy) & bit) != 0;
}

uint64_t NowUtc() { return CUtcTimeStamp::Now().GetValue(); }

// ---- locks and events --------------------------------------------------------

CLock::CLock() : m_Impl(new SSem) {}
CLock::~CLock() {
  auto* s = static_cast<SSem*>(m_Impl);
  if (s->id.load() != 0) Platform::semDelete(s->id.load());
  delete s;
}
int CLock::Lock(int timeoutMs) {
  Platform::SEM_ID id = Lazy(static_cast<SSem*>(m_Impl)->id, true);
  return id != 0 && Platform::semTake(id, MsToTicks(timeoutMs)) == Platform::OK ? 0 : -1;
}
void CLock::Unlock() {
  Platform::SEM_ID id = static_cast<SSem*>(m_Impl)->id.load();
  if (id != 0) Platform::semGive(id);
}

CEvent::CEvent() : m_Impl(new SSem) {}
CEvent::~CEvent() {
  auto* s = static_cast<SSem*>(m_Impl);
  if (s->id.load() != 0) Platform::semDelete(s->id.load());
  delete s;
}
void CEvent::Signal() {
  Platform::SEM_ID id = Lazy(static_cast<SSem*>(m_Impl)->id, false);
  if (id != 0) Platform::semGive(id);
}
bool CEvent::Wait(int timeoutMs) {
  Platform::SEM_ID id = Lazy(static_cast<SSem*>(m_Impl)->id, false);
  return id != 0 && Platform::semTake(id, MsToTicks(timeoutMs)) == Platform::OK;
}

// ---- files -------------------------------------------------------------------

int FileOpen(const char* path, bool create) {
  return Platform::open(path, Platform::O_RDWR | (create ? Platform::O_CREAT | Platform::O_TRUNC : 0), 0644);
}
long FileRead(int handle, void* buffer, size_t length) { return Platform::read(handle, buffer, length); }
long FileWrite(int handle, const void* buffer, size_t length) { return Platform::write(handle, buffer, length); }
long FileSeek(int handle, long offset, int origin) { return Platform::lseek(handle, offset, origin); }
long FileSize(int handle) {
  Platform::Abi::SStat info{};
  return Platform::fstat(handle, &info) == Platform::OK ? static_cast<long>(info.size) : -1;
}
int FileSync(int) { return 0; }  // every write reaches the host's file at once
int FileClose(int handle) { return Platform::close(handle); }
int FileRemove(const char* path) { return Platform::remove(path); }
int MakeParentDirectories(const char* path) {
  std::string p(path != nullptr ? path : "");
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  return Platform::mkdir(p.substr(0, slash).c_str());
}
int Errno() { return Platform::errnoGet(); }
void ErrnoSet(int value) { Platform::errnoSet(value); }

// ---- tasks and time ------------------------------------------------------------

long TaskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry entry, void* argument) {
  Platform::TASK_ID id = Platform::taskSpawn(name, priority, options, stackSize, entry, argument);
  return id == Platform::TASK_ID_ERROR ? -1 : static_cast<long>(id);
}
int TaskDelete(long taskId) { return Platform::taskDelete(static_cast<Platform::TASK_ID>(taskId)); }
int TaskPriorityGet(long taskId, int& priority) {
  return Platform::taskPriorityGet(static_cast<Platform::TASK_ID>(taskId), &priority) == Platform::OK ? 0 : -1;
}
int TaskPrioritySet(long taskId, int priority) {
  return Platform::taskPrioritySet(static_cast<Platform::TASK_ID>(taskId), priority) == Platform::OK ? 0 : -1;
}
long TaskSelf() { return static_cast<long>(Platform::taskIdSelf()); }
void TaskDelayTicks(int ticks) { Platform::taskDelay(ticks); }
int ClockRate() { return Platform::sysClkRateGet(); }
int64_t NowMs() {
  return static_cast<int64_t>(Platform::tick64Get() * 1000 / static_cast<uint64_t>(Platform::sysClkRateGet()));
}
void SleepMs(int milliseconds) { Platform::taskDelay(MsToTicks(milliseconds)); }

// ---- host services ---------------------------------------------------------------

void* TraceServiceOpen(const char* firstName, const char* secondName, int reportId) {
  auto* service = new (std::nothrow) Simulation::VHX::CTextTraceService(firstName, secondName);
  if (service != nullptr) service->SetReportID(reportId);
  return service;
}
void TraceServiceWriteLine(void* service, const char* text) {
  if (service != nullptr) static_cast<Simulation::VHX::CTextTraceService*>(service)->WriteLine(text);
}
void TraceServiceClose(void* service) { delete static_cast<Simulation::VHX::CTextTraceService*>(service); }

void* ConsoleServiceOpen(const char* firstName, const char* secondName, int consoleId) {
  auto* service = new (std::nothrow) Simulation::VHX::CConsoleService(firstName, secondName);
  if (service != nullptr) service->SetConsoleId(consoleId);
  return service;
}
int ConsoleServiceRead(void* service, char* buffer, size_t size, int timeoutMs) {
  if (service == nullptr) return -1;
  return static_cast<Simulation::VHX::CConsoleService*>(service)->GetCommand(buffer, size, timeoutMs);
}
void ConsoleServiceWrite(void* service, const char* text, size_t length) {
  if (service == nullptr) return;
  std::string line(text, length);
  static_cast<Simulation::VHX::CConsoleService*>(service)->WriteOutput(line.c_str());
}
void ConsoleServiceClose(void* service) { delete static_cast<Simulation::VHX::CConsoleService*>(service); }

// ---- named objects ---------------------------------------------------------------

namespace {
thread_local bool t_timedOut = false;
}

long SemOpenNamed(const char* name, ESemKind kind, bool create, bool exclusive) {
  int mode = create ? Platform::OM_CREATE | (exclusive ? Platform::OM_EXCL : 0) : 0;
  Platform::SEM_ID id =
      kind == ESemKind::kMutex
          ? Platform::semOpen(name, Platform::SEM_TYPE_MUTEX, 0, Platform::SEM_Q_PRIORITY | Platform::SEM_INVERSION_SAFE,
                              mode, nullptr)
          : Platform::semOpen(name, Platform::SEM_TYPE_BINARY, Platform::SEM_EMPTY, Platform::SEM_Q_FIFO, mode, nullptr);
  return static_cast<long>(id);
}

int SemTake(long id, int timeoutTicks) {
  t_timedOut = false;
  if (Platform::semTake(static_cast<Platform::SEM_ID>(id), timeoutTicks) == Platform::OK) return 0;
  t_timedOut = Platform::errnoGet() == Platform::Abi::kErrObjTimeout ||
               Platform::errnoGet() == Platform::Abi::kErrObjUnavailable;
  return -1;
}
int SemGive(long id) { return Platform::semGive(static_cast<Platform::SEM_ID>(id)) == Platform::OK ? 0 : -1; }
bool LastTakeTimedOut() { return t_timedOut; }

void* SharedRegionOpen(const char* name, size_t size, bool create, long* id) {
  void* address = nullptr;
  Platform::SD_ID sd = Platform::sdOpen(name, 0, create ? Platform::OM_CREATE : 0, size, 0, Platform::SD_ATTR_RW,
                                        &address);
  if (sd == 0 || address == nullptr) return nullptr;
  // The length of every copy is checked against the region: it must hold `size`.
  Platform::Abi::SSdInfo info{};
  if (Platform::sdInfoGet(sd, &info) == Platform::OK && info.size < size) return nullptr;
  if (id != nullptr) *id = static_cast<long>(sd);
  return address;
}

int IoTableSizeGet() { return 1024; }  // the host's descriptor table has no fixed small size
int IoTableSizeSet(int) { return 0; }

}  // namespace FirmwareBase::ApplicationFramework::Log::Os

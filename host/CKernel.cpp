#include "CKernel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

namespace Host {
namespace {

std::atomic<CKernel*> g_Kernel{nullptr};
std::mutex g_StartLock;
thread_local int t_Errno = 0;
thread_local CTask* t_Task = nullptr;

// Unregisters a thread's adopted task when the thread ends.
struct CAdoptedHolder {
  std::shared_ptr<CTask> task;
  ~CAdoptedHolder() {
    if (task) {
      CKernel* kernel = g_Kernel.load();
      if (kernel != nullptr) kernel->RemoveObject(task->id);
    }
  }
};
thread_local CAdoptedHolder t_Adopted;
std::atomic<int> g_AdoptedCount{0};

constexpr std::size_t kConsoleKeep = 1 << 20;

const char* const kStandardDirectories[] = {
    "tffs0/com", "tffs0/ramdisk", "dynfs/hd/cfg", "dynfs/hd2/log", "dynfs/ram/cfg", "main/ram/cfg",
    "main/hd/cfg", "main/hd2/trace", "ram0", "mbram0", "romfs", "tmp"};

bool MakeDirectories(const std::string& path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t next = path.find('/', pos);
    const std::size_t end = next == std::string::npos ? path.size() : next;
    partial = path.substr(0, end);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return true;
}

std::uint32_t ParseAddress(const std::string& text, const char* fallback) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) == 1) return a.s_addr;
  ::inet_pton(AF_INET, fallback, &a);
  return a.s_addr;
}

// Each task's last descriptors, by number. The generation moves on with
// every close and every kernel made or ended (in any kernel of the process),
// so that an entry never outlives the table it came from.
struct SFdCacheEntry {
  const CKernel* kernel = nullptr;
  int fd = -1;
  std::uint64_t generation = 0;
  std::weak_ptr<CDescriptor> descriptor;
};
constexpr std::size_t kFdCacheSize = 16;
thread_local SFdCacheEntry t_FdCache[kFdCacheSize];
std::atomic<std::uint64_t> g_FdGeneration{1};

}  // namespace

void SetErrno(int error) { t_Errno = error; }

std::shared_ptr<CDescriptor> MakeConsoleDescriptor(CKernel& kernel, int fd);

namespace {
// Run directories made for tests are removed when the process ends, unless
// DARU_KEEP_RUN=1 asks to keep them for a look afterwards.
std::mutex g_TestDirsLock;
std::vector<std::string>* g_TestDirs = nullptr;

void RemoveTestDirectories() {
  std::lock_guard<std::mutex> guard(g_TestDirsLock);
  for (const std::string& dir : *g_TestDirs) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  g_TestDirs->clear();
}

void RemoveAtExit(const std::string& dir) {
  const char* keep = std::getenv("DARU_KEEP_RUN");
  if (keep != nullptr && keep[0] == '1') return;
  std::lock_guard<std::mutex> guard(g_TestDirsLock);
  if (g_TestDirs == nullptr) {
    g_TestDirs = new std::vector<std::string>();  // outlives static destruction
    std::atexit(&RemoveTestDirectories);
  }
  g_TestDirs->push_back(dir);
}
}  // namespace

SHostSettings SHostSettings::ForTests() {
  SHostSettings s;
  char pattern[] = "/tmp/daru-run-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  s.runDirectory = dir != nullptr ? dir : "/tmp/daru-run";
  if (dir != nullptr) RemoveAtExit(s.runDirectory);
  const char* echo = std::getenv("DARU_HOST_ECHO");
  s.consoleEcho = echo != nullptr && echo[0] == '1';
  return s;
}

CKernel& CKernel::Start(const SHostSettings& settings) {
  std::lock_guard<std::mutex> guard(g_StartLock);
  CKernel* kernel = g_Kernel.load();
  if (kernel == nullptr) {
    // Lives for the process: tasks may still run while static objects end.
    kernel = new CKernel(settings);
    g_Kernel = kernel;
    kernel->StartClockThread();
  }
  return *kernel;
}

CKernel* CKernel::Instance() { return g_Kernel.load(); }

CKernel::CKernel(const SHostSettings& settings) : m_Settings(settings), m_Start(std::chrono::steady_clock::now()) {
  std::string dir = settings.runDirectory.empty() ? std::string("./run") : settings.runDirectory;
  MakeDirectories(dir);
  char resolved[PATH_MAX];
  m_RunDir = ::realpath(dir.c_str(), resolved) != nullptr ? std::string(resolved) : dir;
  for (const char* sub : kStandardDirectories) MakeDirectories(m_RunDir + "/" + sub);
  m_ModuleAddr = ParseAddress(settings.moduleAddress, "127.0.0.1");
  m_MainboardAddr = ParseAddress(settings.mainboardAddress, "127.0.0.2");
  m_Fds.resize(3);
  g_FdGeneration.fetch_add(1, std::memory_order_acq_rel);
  Spin::g_Micros = settings.spinMicros;
  LoadBoardFile();
}

CKernel::~CKernel() {
  g_FdGeneration.fetch_add(1, std::memory_order_acq_rel);
  m_StopClock = true;
  if (m_ClockThread.joinable()) m_ClockThread.join();
}

Platform::SHostSyscallTable CKernel::SyscallTable() const {
  static const Platform::SHostSyscallRecord kRecords[] = {
#define DARU_SLOT(ident, name, argc) {0, name, &Sys##ident},
#include "Slots.def"
#undef DARU_SLOT
  };
  static_assert(sizeof(kRecords) / sizeof(kRecords[0]) == Platform::kSlotCount);
  return {kRecords, Platform::kSlotCount};
}

// ---- clock -------------------------------------------------------------------

std::uint64_t CKernel::Ticks() const {
  if (m_Settings.manualClock) return m_ManualTicks.load();
  const auto elapsed = std::chrono::steady_clock::now() - m_Start;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return static_cast<std::uint64_t>(ns) * Platform::Abi::kTicksPerSecond / 1000000000ULL;
}

void CKernel::AdvanceTicks(std::uint64_t ticks) { m_ManualTicks += ticks; }

EWait CKernel::WaitFor(std::unique_lock<std::mutex>& lock, CWaitQueue& cv, int timeoutTicks,
                       const std::function<bool()>& ready) {
  CTask* self = CurrentTask();
  const bool forever = timeoutTicks < 0;
  const std::uint64_t startTick = Ticks();
  const auto realDeadline =
      std::chrono::steady_clock::now() +
      std::chrono::nanoseconds(static_cast<std::int64_t>(forever ? 0 : timeoutTicks) * 1000000000LL /
                               Platform::Abi::kTicksPerSecond);
  self->state = 2;
  // Where a deletion, suspension or signal kicks the wait (UpdateAttention),
  // under the task's mutex; a wait on the task's own queue holds it already
  // (unless the task ends while it is released).
  struct SWaitingOn {
    CTask* self;
    std::unique_lock<std::mutex>& lock;
    void Set(CWaitQueue* q) {
      if (lock.mutex() == &self->m && lock.owns_lock()) {
        self->waitingOn = q;
      } else {
        std::lock_guard<std::mutex> guard(self->m);
        self->waitingOn = q;
      }
    }
    ~SWaitingOn() { Set(nullptr); }
  } waitingOn{self, lock};
  waitingOn.Set(&cv);
  while (!ready()) {
    if (self->attention.load()) {
      lock.unlock();
      const bool ok = CheckSelf();
      lock.lock();
      if (!ok) {
        self->state = 0;
        return EWait::kInterrupted;
      }
      continue;
    }
    if (!forever) {
      if (m_Settings.manualClock) {
        if (Ticks() - startTick >= static_cast<std::uint64_t>(timeoutTicks)) {
          self->state = 0;
          return EWait::kTimeout;
        }
        cv.wait_for(lock, std::chrono::milliseconds(1));
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= realDeadline) {
        self->state = 0;
        return EWait::kTimeout;
      }
      cv.wait_unless(lock, &realDeadline, self->attention);
    } else {
      cv.wait_unless(lock, nullptr, self->attention);
    }
  }
  self->state = 0;
  return EWait::kReady;
}

// ---- console -----------------------------------------------------------------

void CKernel::ConsoleWrite(const char* text, std::size_t length) {
  std::lock_guard<std::mutex> guard(m_ConsoleLock);
  m_ConsoleText.append(text, length);
  if (m_ConsoleText.size() > kConsoleKeep) m_ConsoleText.erase(0, m_ConsoleText.size() - kConsoleKeep);
  if (m_Settings.consoleEcho) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(STDOUT_FILENO, text + done, length - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
}

void CKernel::ConsolePrintf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) ConsoleWrite(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

std::string CKernel::ConsoleText() const {
  std::lock_guard<std::mutex> guard(m_ConsoleLock);
  return m_ConsoleText;
}

void CKernel::SetExitHandler(std::function<void(int)> handler) {
  std::lock_guard<std::mutex> guard(m_ExitLock);
  m_ExitHandler = std::move(handler);
}

void CKernel::RequestExit(int status) {
  ConsolePrintf("host: the module ended with status %d\n", status);
  std::function<void(int)> handler;
  {
    std::lock_guard<std::mutex> guard(m_ExitLock);
    handler = m_ExitHandler;
  }
  if (handler) handler(status);
}

// ---- tasks -------------------------------------------------------------------

CTask* CKernel::CurrentTask() {
  if (t_Task != nullptr) return t_Task;
  auto task = std::make_shared<CTask>();
  task->adopted = true;
  task->activated = true;
  task->name = "tHost" + std::to_string(++g_AdoptedCount);
  AddObject(task);
  t_Adopted.task = task;
  t_Task = task.get();
  if (m_MainTaskId.load() == 0) m_MainTaskId = task->id;
  return t_Task;
}

namespace Detail {
void SetCurrentTask(CTask* task) { t_Task = task; }
}  // namespace Detail

void CKernel::SetError(int error) { t_Errno = error; }
int CKernel::Error() const { return t_Errno; }

bool CKernel::TaskLock() {
  const Word self = CurrentTask()->id;
  std::unique_lock<std::mutex> lock(m_TaskLockMutex);
  while (m_TaskLockOwner != 0 && m_TaskLockOwner != self) m_TaskLockCv.wait(lock);
  m_TaskLockOwner = self;
  ++m_TaskLockDepth;
  return true;
}

bool CKernel::TaskUnlock() {
  const Word self = CurrentTask()->id;
  std::lock_guard<std::mutex> lock(m_TaskLockMutex);
  if (m_TaskLockOwner != self) return false;
  if (--m_TaskLockDepth == 0) {
    m_TaskLockOwner = 0;
    m_TaskLockCv.notify_all();
  }
  return true;
}

// ---- objects -----------------------------------------------------------------

Word CKernel::AddObject(std::shared_ptr<CObject> object) {
  std::unique_lock<std::shared_mutex> guard(m_ObjectsLock);
  m_NextId += 0x10;
  object->id = m_NextId;
  if (!object->name.empty()) m_Names[{object->kind, object->name}] = object->id;
  m_Objects[object->id] = object;
  return object->id;
}

namespace {
// Each thread keeps the objects it used last; an entry is good while its
// object has not been removed (ids are never reused), so creating and
// deleting other objects does not cost the other tasks their entries. The
// plain part is read on every lookup; the references beside it keep the
// objects alive and are touched only when an entry is filled.
struct SCacheEntry {
  Word id;
  CObject* object;
};
constexpr std::size_t kCacheSize = 16;
thread_local SCacheEntry t_Cache[kCacheSize];
thread_local std::shared_ptr<CObject> t_CacheRefs[kCacheSize];
// References pushed out of the cache stay a little longer, so that an object
// found without a count outlives the other lookups of the same call.
constexpr std::size_t kEvictedKeep = 8;
thread_local std::shared_ptr<CObject> t_Evicted[kEvictedKeep];
thread_local std::size_t t_EvictedNext = 0;

std::size_t CacheIndex(Word id) { return (static_cast<std::uintptr_t>(id) >> 4) % kCacheSize; }

void Fill(std::size_t index, Word id, std::shared_ptr<CObject> object) {
  std::shared_ptr<CObject>& ref = t_CacheRefs[index];
  if (ref) {
    t_Evicted[t_EvictedNext] = std::move(ref);
    t_EvictedNext = (t_EvictedNext + 1) % kEvictedKeep;
  }
  t_Cache[index] = {id, object.get()};
  ref = std::move(object);
}
}  // namespace

CObject* CKernel::FindQuick(Word id, int kind) {
  const std::size_t index = CacheIndex(id);
  const SCacheEntry& entry = t_Cache[index];
  CObject* object = entry.object;
  if (entry.id != id || object == nullptr || object->removed.load(std::memory_order_acquire)) {
    std::shared_ptr<CObject> found;
    {
      std::shared_lock<std::shared_mutex> guard(m_ObjectsLock);
      auto it = m_Objects.find(id);
      if (it == m_Objects.end()) return nullptr;
      found = it->second;
    }
    object = found.get();
    Fill(index, id, std::move(found));
  }
  return kind != 0 && object->kind != kind ? nullptr : object;
}

std::shared_ptr<CObject> CKernel::FindObject(Word id, int kind) {
  if (FindQuick(id, kind) == nullptr) return nullptr;
  return t_CacheRefs[CacheIndex(id)];
}

std::shared_ptr<CObject> CKernel::FindByName(int kind, const std::string& name) {
  std::shared_lock<std::shared_mutex> guard(m_ObjectsLock);
  auto it = m_Names.find({kind, name});
  if (it == m_Names.end()) return nullptr;
  auto obj = m_Objects.find(it->second);
  return obj == m_Objects.end() ? nullptr : obj->second;
}

bool CKernel::RemoveObject(Word id) {
  std::unique_lock<std::shared_mutex> guard(m_ObjectsLock);
  auto it = m_Objects.find(id);
  if (it == m_Objects.end()) return false;
  auto name = m_Names.find({it->second->kind, it->second->name});
  if (name != m_Names.end() && name->second == id) m_Names.erase(name);
  if (it->second->kind == CObject::kSd) m_Graveyard.push_back(it->second);
  it->second->removed.store(true, std::memory_order_release);
  m_Objects.erase(it);
  return true;
}

bool CKernel::UnlinkName(int kind, const std::string& name) {
  std::unique_lock<std::shared_mutex> guard(m_ObjectsLock);
  return m_Names.erase({kind, name}) > 0;
}

std::vector<std::shared_ptr<CObject>> CKernel::ObjectsOfKind(int kind) {
  std::shared_lock<std::shared_mutex> guard(m_ObjectsLock);
  std::vector<std::shared_ptr<CObject>> result;
  for (const auto& [id, obj] : m_Objects) {
    if (obj->kind == kind) result.push_back(obj);
  }
  std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  return result;
}

// ---- paths -------------------------------------------------------------------

std::string CKernel::ModuleCwd() {
  std::lock_guard<std::mutex> guard(m_CwdLock);
  return m_Cwd;
}

bool CKernel::SetModuleCwd(const std::string& modulePath) {
  std::lock_guard<std::mutex> guard(m_CwdLock);
  m_Cwd = modulePath;
  return true;
}

bool CKernel::ResolvePath(const char* modulePath, std::string& hostPath, bool createParents) {
  if (modulePath == nullptr || modulePath[0] == '\0') {
    SetErrno(ENOENT);
    return false;
  }
  std::string path(modulePath);
  if (path.size() >= PATH_MAX) {
    SetErrno(ENAMETOOLONG);
    return false;
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path[0] != '/') path = ModuleCwd() + "/" + path;
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Any ".." could climb out of the run directory: refused outright.
      SetErrno(EACCES);
      return false;
    }
    parts.push_back(std::move(part));
  }
  std::string result = m_RunDir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    result += "/";
    result += parts[i];
    struct stat st{};
    if (::lstat(result.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        SetErrno(EACCES);  // a link may point anywhere
        return false;
      }
    } else if (createParents && i + 1 < parts.size()) {
      if (::mkdir(result.c_str(), 0755) != 0 && errno != EEXIST) {
        SetErrno(errno);
        return false;
      }
    }
  }
  hostPath = result;
  return true;
}

// ---- descriptors -------------------------------------------------------------

int CKernel::AddDescriptor(std::shared_ptr<CDescriptor> descriptor) {
  std::unique_lock<std::shared_mutex> guard(m_FdLock);
  for (std::size_t i = 3; i < m_Fds.size(); ++i) {
    if (!m_Fds[i]) {
      m_Fds[i] = std::move(descriptor);
      return static_cast<int>(i);
    }
  }
  m_Fds.push_back(std::move(descriptor));
  return static_cast<int>(m_Fds.size() - 1);
}

std::shared_ptr<CDescriptor> CKernel::FindDescriptor(int fd) {
  // Every call of every task looks its descriptor up. The task's cache
  // answers without the table's lock while no descriptor has been closed
  // since it was filled (a close moves the generation on); an entry whose
  // descriptor has gone meanwhile is looked up again.
  SFdCacheEntry* entry = fd >= 0 ? &t_FdCache[static_cast<std::size_t>(fd) % kFdCacheSize] : nullptr;
  const std::uint64_t generation = g_FdGeneration.load(std::memory_order_acquire);
  if (entry != nullptr && entry->kernel == this && entry->fd == fd && entry->generation == generation) {
    if (auto found = entry->descriptor.lock()) return found;
  }
  {
    std::shared_lock<std::shared_mutex> guard(m_FdLock);
    if (fd < 0 || static_cast<std::size_t>(fd) >= m_Fds.size()) return nullptr;
    if (fd >= 3 || m_Fds[static_cast<std::size_t>(fd)]) {
      std::shared_ptr<CDescriptor> found = m_Fds[static_cast<std::size_t>(fd)];
      if (found) *entry = {this, fd, generation, found};
      return found;
    }
  }
  std::unique_lock<std::shared_mutex> guard(m_FdLock);
  if (!m_Fds[static_cast<std::size_t>(fd)]) m_Fds[static_cast<std::size_t>(fd)] = MakeConsoleDescriptor(*this, fd);
  return m_Fds[static_cast<std::size_t>(fd)];
}

std::shared_ptr<CDescriptor> CKernel::TakeDescriptor(int fd) {
  std::unique_lock<std::shared_mutex> guard(m_FdLock);
  if (fd < 3 || static_cast<std::size_t>(fd) >= m_Fds.size()) return nullptr;
  g_FdGeneration.fetch_add(1, std::memory_order_acq_rel);
  return std::move(m_Fds[static_cast<std::size_t>(fd)]);
}

std::shared_ptr<CPipe> CKernel::FindPipe(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_PipeLock);
  auto it = m_Pipes.find(name);
  return it == m_Pipes.end() ? nullptr : it->second;
}

bool CKernel::AddPipe(const std::string& name, std::shared_ptr<CPipe> pipe) {
  std::lock_guard<std::mutex> guard(m_PipeLock);
  return m_Pipes.emplace(name, std::move(pipe)).second;
}

std::shared_ptr<CPipe> CKernel::RemovePipe(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_PipeLock);
  auto it = m_Pipes.find(name);
  if (it == m_Pipes.end()) return nullptr;
  auto pipe = it->second;
  m_Pipes.erase(it);
  return pipe;
}

// ---- signals -----------------------------------------------------------------

Platform::Abi::SSigAction CKernel::SignalAction(int signo) {
  std::lock_guard<std::mutex> guard(m_SignalLock);
  if (signo < 1 || signo > 64) return {};
  return m_SignalActions[signo];
}

void CKernel::SetSignalAction(int signo, const Platform::Abi::SSigAction& action) {
  std::lock_guard<std::mutex> guard(m_SignalLock);
  if (signo >= 1 && signo <= 64) m_SignalActions[signo] = action;
}

// ---- syscall: errnoGet -------------------------------------------------------

Word SysErrnoGet(const Word*) { return t_Errno; }

}  // namespace Host

// The host kernel: the module's 81 system calls on POSIX threads and Linux.
// One kernel per process (the slots it binds are process-wide). Every rule of
// the operating system lives here once: tick time-outs, message counts,
// per-task error numbers, path confinement, address and port mapping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "CMessageRing.h"
#include "CWaitQueue.h"
#include "HostAbi.h"
#include "HostSettings.h"
#include "SysDefs.h"

namespace Host {

using Platform::Word;

class CKernel;
struct CTask;
class CDescriptor;
struct CPipe;

// Result of a kernel wait.
enum class EWait { kReady, kTimeout, kInterrupted };

// Base of every object with an id (tasks, semaphores, queues, regions).
struct CObject {
  enum EKind { kTask = Platform::Abi::kClassTask, kSem = Platform::Abi::kClassSem,
               kMsgQ = Platform::Abi::kClassMsgQ, kSd = Platform::Abi::kClassSd };
  explicit CObject(EKind k) : kind(k) {}
  virtual ~CObject() = default;
  const EKind kind;
  Word id = 0;
  std::string name;                // empty: unnamed
  std::atomic<int> openCount{1};
  bool deleteOnLastClose = false;
  // Set when the object leaves the kernel's table: lookups cached by a task
  // are good while it is not set (ids are never used again).
  std::atomic<bool> removed{false};
};

class CKernel {
 public:
  // Creates the process's kernel (once); later calls answer the same kernel.
  static CKernel& Start(const SHostSettings& settings);
  // The kernel, or null before Start.
  static CKernel* Instance();

  const SHostSettings& Settings() const { return m_Settings; }
  // Absolute host path of the run directory.
  const std::string& RunDirectory() const { return m_RunDir; }

  // The system-call table to hand to pre_main (81 records, slot order).
  Platform::SHostSyscallTable SyscallTable() const;

  // ---- clock ----
  std::uint64_t Ticks() const;
  // Manual clock only: advances the ticks and wakes timed waits.
  void AdvanceTicks(std::uint64_t ticks);

  // ---- console ----
  // Writes to the console: kept for ConsoleText, echoed to stdout when set.
  void ConsoleWrite(const char* text, std::size_t length);
  void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Everything written to the console so far (the last 1 MiB).
  std::string ConsoleText() const;
  // Queues a line for console input (descriptor 0).
  void PushConsoleInput(const std::string& line);
  // The console command word of service 143.
  std::int32_t* ConsoleCommandWord() { return &m_ConsoleCommandWord; }
  // Whether service 143 offers the word (tests of a host without it).
  void OfferConsoleCommandWord(bool offer) { m_Settings.consoleCommandWord = offer; }
  // Addresses handed over by service 129 (null before).
  std::uint32_t* DebugSwitches() const { return m_DebugSwitches; }

  // ---- tasks created by the host itself ----
  // Spawns a task that runs fn; answers its id or 0.
  Word SpawnHostTask(const std::string& name, std::function<void()> fn);

  // Sends a signal to the task of that name (the console's "signal"
  // command); false when no task has the name or the number is not 1-64.
  bool SignalTask(const std::string& name, int signo);

  // Called when the module calls exit (status); daru-host ends on it.
  void SetExitHandler(std::function<void(int)> handler);

  // ---- used by the system calls ----
  CTask* CurrentTask();
  void SetError(int error);
  int Error() const;
  EWait WaitFor(std::unique_lock<std::mutex>& lock, CWaitQueue& cv, int timeoutTicks,
                const std::function<bool()>& ready);
  bool CheckSelf();  // delivers pending signals, ends a deleted task; false when interrupted
  Word AddObject(std::shared_ptr<CObject> object);
  std::shared_ptr<CObject> FindObject(Word id, int kind);
  template <class T>
  std::shared_ptr<T> Find(Word id, CObject::EKind kind) {
    return std::static_pointer_cast<T>(std::move(FindObject(id, kind)));
  }
  // The object without a reference count, for the quick paths: it stays alive
  // at least until the calling task's next few lookups.
  CObject* FindQuick(Word id, int kind);
  template <class T>
  T* FindFast(Word id, CObject::EKind kind) {
    return static_cast<T*>(FindQuick(id, kind));
  }
  std::shared_ptr<CObject> FindByName(int kind, const std::string& name);
  bool RemoveObject(Word id);
  bool UnlinkName(int kind, const std::string& name);
  std::vector<std::shared_ptr<CObject>> ObjectsOfKind(int kind);

  // Module path to host path below the run directory; false (errno set) when refused.
  bool ResolvePath(const char* modulePath, std::string& hostPath, bool createParents);
  std::string ModuleCwd();
  bool SetModuleCwd(const std::string& modulePath);

  int AddDescriptor(std::shared_ptr<CDescriptor> descriptor);
  std::shared_ptr<CDescriptor> FindDescriptor(int fd);
  std::shared_ptr<CDescriptor> TakeDescriptor(int fd);

  std::shared_ptr<CPipe> FindPipe(const std::string& name);
  bool AddPipe(const std::string& name, std::shared_ptr<CPipe> pipe);
  std::shared_ptr<CPipe> RemovePipe(const std::string& name);

  // Address mapping of sockets (network byte order).
  std::uint32_t ModuleAddress() const { return m_ModuleAddr; }
  std::uint32_t MainboardAddress() const { return m_MainboardAddr; }

  // Process-wide signal handlers.
  Platform::Abi::SSigAction SignalAction(int signo);
  void SetSignalAction(int signo, const Platform::Abi::SSigAction& action);
  Word MainTaskId() const { return m_MainTaskId.load(); }
  void SetMainTaskId(Word id) { m_MainTaskId = id; }

  // The process-wide task lock.
  bool TaskLock();
  bool TaskUnlock();

  // Host services 128 to 143.
  Word DynService(const Word* args);
  // Board description record (service 132); null when unknown.
  const std::vector<std::uint8_t>* BoardRecord(std::uint32_t id) const;
  // Start-up states of service 133 from a comma list ("1,2,3,4,5").
  void SetStartupStates(const std::string& list);
  // Reads the board description again from a file (defaults for what it lacks).
  void ReloadBoardFile(const std::string& path);
  // Reads a board description from its text; where names it in the console
  // lines about unknown keys and bad values, which are ignored.
  void ReadBoardDescription(const std::string& text, const std::string& where);

  void RequestExit(int status);
  // Address of the "/SystemTime" region (204 bytes).
  std::uint8_t* SystemTimeRegion() { return m_SystemTime; }
  // Moves the region's clock by one update (the clock thread calls it every ms).
  void UpdateSystemTime();

  ~CKernel();

 private:
  explicit CKernel(const SHostSettings& settings);
  void LoadBoardFile();
  void StartClockThread();

  SHostSettings m_Settings;
  std::string m_RunDir;
  std::uint32_t m_ModuleAddr = 0;
  std::uint32_t m_MainboardAddr = 0;

  // clock
  std::chrono::steady_clock::time_point m_Start;
  std::atomic<std::uint64_t> m_ManualTicks{0};

  // objects
  mutable std::shared_mutex m_ObjectsLock;
  std::unordered_map<Word, std::shared_ptr<CObject>> m_Objects;
  std::map<std::pair<int, std::string>, Word> m_Names;
  Word m_NextId = 0x10000;
  std::vector<std::shared_ptr<CObject>> m_Graveyard;  // deleted regions keep their memory

  // descriptors
  std::shared_mutex m_FdLock;
  std::vector<std::shared_ptr<CDescriptor>> m_Fds;
  std::mutex m_PipeLock;
  std::map<std::string, std::shared_ptr<CPipe>> m_Pipes;
  std::mutex m_CwdLock;
  std::string m_Cwd = "/";

  // console
  mutable std::mutex m_ConsoleLock;
  std::string m_ConsoleText;
  std::int32_t m_ConsoleCommandWord = 0;
  std::uint32_t* m_DebugSwitches = nullptr;
  std::uint32_t* m_SecondSwitches = nullptr;
  std::uint32_t* m_ConsoleCopySwitch = nullptr;
  friend Word DynServiceImpl(CKernel&, const Word*);

  // signals
  std::mutex m_SignalLock;
  Platform::Abi::SSigAction m_SignalActions[65] = {};
  std::atomic<Word> m_MainTaskId{0};

  // task lock
  std::mutex m_TaskLockMutex;
  std::condition_variable m_TaskLockCv;
  Word m_TaskLockOwner = 0;
  int m_TaskLockDepth = 0;

  // board description
  std::uint32_t m_FpgaVersion = 0;
  // Start-up state bytes of service 133: byte n is 1 when state n was reached.
  std::uint8_t m_StartupStates[29] = {};
  std::map<std::uint32_t, std::vector<std::uint8_t>> m_BoardRecords;

  std::mutex m_ExitLock;
  std::function<void(int)> m_ExitHandler;

  // "/SystemTime"
  alignas(8) std::uint8_t m_SystemTime[256] = {};
  std::int64_t m_UtcOffsetNs = 0;
  std::int64_t m_TargetOffsetNs = 0;  // where a slewed correction leads the offset
  std::int64_t m_SlewMono = 0;        // monotonic time up to which the slew is given
  std::uint32_t m_LastMailboxSeq = 0xFFFFFFFF;
  std::mutex m_SystemTimeLock;
  std::atomic<bool> m_StopClock{false};
  std::thread m_ClockThread;
};

// The wait of one task in select. Host descriptors (pipes) that become
// ready wake it once: through its futex word while the select waits on host
// descriptors only, through its eventfd while it polls Linux descriptors as
// well. Shared, so that a waker outside the pipe's lock still holds it when
// the task has left the select meanwhile.
struct CSelectWait {
  enum EState : std::uint32_t { kWaiting = 0, kWoken = 1, kPolling = 2, kSleeping = 3 };
  ~CSelectWait();
  // Wakes the waiting task unless it was woken already in this select.
  void Wake();
  std::atomic<std::uint32_t> state{kWaiting};  // kWaiting at the start of every select
  int wakeFd = -1;  // eventfd, made at the first select that polls
};

// Selects taken out of a pipe's wait list, woken after the pipe's lock is
// released; a few fit without the heap.
class CWakeList {
 public:
  void Add(std::shared_ptr<CSelectWait> wait) {
    if (m_Count < kInline) {
      m_Inline[m_Count++] = std::move(wait);
    } else {
      m_More.push_back(std::move(wait));
    }
  }
  void WakeAll() {
    for (std::size_t i = 0; i < m_Count; ++i) m_Inline[i]->Wake();
    for (auto& w : m_More) w->Wake();
  }

 private:
  static constexpr std::size_t kInline = 4;
  std::shared_ptr<CSelectWait> m_Inline[kInline];
  std::size_t m_Count = 0;
  std::vector<std::shared_ptr<CSelectWait>> m_More;
};

// One task: a POSIX thread plus its kernel state.
struct CTask : CObject {
  CTask() : CObject(kTask) {}
  int priority = 100;
  int options = 0;
  int stackSize = 0;
  Word entry = 0;
  Word args[10] = {};
  bool oneArg = false;
  std::function<void()> hostFn;  // tasks of the host itself
  bool adopted = false;          // a thread not created by the kernel

  std::mutex m;
  CWaitQueue cv;
  bool activated = false;
  bool suspended = false;
  std::atomic<bool> deleteRequested{false};
  std::atomic<bool> attention{false};  // delete, suspend or an unmasked signal pending
  std::uint32_t events = 0;
  std::uint64_t pendingSignals = 0;
  std::uint64_t signalMask = 0;
  std::map<int*, int> taskVars;
  std::atomic<int> state{0};  // 1 delayed, 2 pended
  std::shared_ptr<CSelectWait> selectWait;  // made at the task's first select, under m
  CWaitQueue* waitingOn = nullptr;          // under m: the queue the task waits on in WaitFor
};

// An open descriptor of the module.
class CDescriptor {
 public:
  virtual ~CDescriptor() = default;
  virtual long Read(void* buffer, std::size_t n) = 0;
  virtual long Write(const void* buffer, std::size_t n) = 0;
  virtual int Ioctl(int request, Word argument) = 0;
  // Linux descriptor that poll() can watch for this direction, or -1 when the
  // descriptor is always ready.
  virtual int PollFd(bool forWrite) const = 0;
  // Linux descriptor whose readability is this descriptor's exceptional
  // condition for select, or -1 to watch PollFd for urgent data.
  virtual int ExceptFd() const { return -1; }
  virtual void Close() {}
  // Linux socket descriptor, or -1 for other kinds.
  virtual int SocketFd() const { return -1; }
  // Descriptors whose readiness the host keeps itself (pipes) answer true
  // and are waited on without Linux: Ready tells whether the direction is
  // ready now and, when it is not and a wait is given, registers the wait to
  // be woken when it becomes ready; Unwatch takes the registration back.
  virtual bool HostKept() const { return false; }
  virtual bool Ready(bool /*forWrite*/, const std::shared_ptr<CSelectWait>* /*wait*/) { return false; }
  virtual void Unwatch(bool /*forWrite*/, const CSelectWait* /*wait*/) {}
};

// A pipe device: bounded queue of messages. Blocking readers and writers
// wait on its condition variable; selects register their waits and are woken
// once when the pipe becomes readable or writable (no Linux descriptor).
struct CPipe {
  CPipe(std::string name, int maxMsgs, int maxBytes);
  // Takes the selects waiting for one direction out (call with m held); the
  // caller wakes them after releasing m.
  void TakeWaits(bool forWrite, CWakeList& out);
  const std::string name;
  const int maxMsgs;
  const int maxBytes;
  std::mutex m;
  CWaitQueue cv;
  CMessageRing messages;
  bool deleted = false;
  int openCount = 0;
  int blockedReaders = 0;  // tasks waiting in a blocking read
  int blockedWriters = 0;  // tasks waiting in a blocking write
  std::vector<std::shared_ptr<CSelectWait>> readWaits;
  std::vector<std::shared_ptr<CSelectWait>> writeWaits;
};

// Every system call of the kernel, by slot.
#define DARU_SLOT(ident, name, argc) Word Sys##ident(const Word* args);
#include "Slots.def"
#undef DARU_SLOT

// Error numbers of the calling task inside the kernel.
void SetErrno(int error);

}  // namespace Host

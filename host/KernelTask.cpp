// Tasks: POSIX threads created suspended and activated; names, ids, delay,
// suspend, resume, delete, priorities, task variables and signals to tasks.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "CKernel.h"

namespace Host {
namespace Detail {
void SetCurrentTask(CTask* task);
}

namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

// Ends the calling thread; destructors of the task's frames run on the way.
[[noreturn]] void EndSelf(CTask* self) {
  K().RemoveObject(self->id);
  ::pthread_exit(nullptr);
}

struct CTaskStart {
  std::shared_ptr<CTask> task;
};

// Gives the calling thread a short time slice (100 us) in Linux's fair
// scheduler. A task of the module runs briefly and hands its work to the
// next one; with a processor's default slice of a few milliseconds, a task
// woken on a processor that other work keeps busy waits for the end of that
// work's slice, and a request passing four tasks waits four times. A task
// with a short slice takes the processor when it is woken. Ignored where the
// kernel does not take slices (before Linux 6.12).
void TakeShortSlice() {
  struct SSchedAttr {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
  } attr{};
  // The thread's policy and nice value stay as they are.
  if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != 0) return;
  attr.size = sizeof attr;
  attr.flags = 0;
  attr.runtime = 100000;
  ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

void* TaskMain(void* raw) {
  std::shared_ptr<CTask> task = static_cast<CTaskStart*>(raw)->task;
  delete static_cast<CTaskStart*>(raw);
  Detail::SetCurrentTask(task.get());
  TakeShortSlice();
  {
    std::unique_lock<std::mutex> lock(task->m);
    while (!task->activated && !task->deleteRequested) task->cv.wait(lock);
  }
  if (task->deleteRequested) {
    K().RemoveObject(task->id);
    return nullptr;
  }
  if (task->hostFn) {
    task->hostFn();
  } else if (task->oneArg) {
    reinterpret_cast<void (*)(void*)>(task->entry)(reinterpret_cast<void*>(task->args[0]));
  } else {
    const Word* a = task->args;
    reinterpret_cast<Word (*)(Word, Word, Word, Word, Word, Word, Word, Word, Word, Word)>(task->entry)(
        a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  }
  K().RemoveObject(task->id);
  return nullptr;
}

Word CreateTask(std::shared_ptr<CTask> task, bool activate) {
  task->activated = activate;
  const Word id = K().AddObject(task);
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Module stack sizes are those of the device; a Linux thread needs more.
  const std::size_t stack = std::max<std::size_t>(static_cast<std::size_t>(task->stackSize) * 16, 1u << 20);
  ::pthread_attr_setstacksize(&attr, stack);
  auto* start = new CTaskStart{task};
  pthread_t thread;
  const int rc = ::pthread_create(&thread, &attr, &TaskMain, start);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    K().RemoveObject(id);
    SetErrno(rc);
    return 0;
  }
  char shortName[16];
  std::snprintf(shortName, sizeof shortName, "%s", task->name.c_str());
  ::pthread_setname_np(thread, shortName);
  return id;
}

std::shared_ptr<CTask> TaskOf(Word id) {
  if (id == 0) {
    CTask* self = K().CurrentTask();
    return std::static_pointer_cast<CTask>(K().FindObject(self->id, CObject::kTask));
  }
  auto task = K().Find<CTask>(id, CObject::kTask);
  if (!task) SetErrno(kErrObjIdError);
  return task;
}

// Under t.m. A task that waits learns of it at once: its wait queue is
// kicked, and a deletion wakes its select.
void UpdateAttention(CTask& t) {
  t.attention = t.deleteRequested.load() || t.suspended || (t.pendingSignals & ~t.signalMask) != 0;
  if (!t.attention.load()) return;
  if (t.waitingOn != nullptr) t.waitingOn->Kick();
  if (t.deleteRequested.load() && t.selectWait) t.selectWait->Wake();
}

Word OpenTask(const char* name, int priority, int options, int stackSize, Word entry, const Word* args, int mode) {
  if (name != nullptr && name[0] != '\0' && !(mode & kOmCreate)) {
    auto existing = K().FindByName(CObject::kTask, name);
    if (!existing) SetErrno(kErrObjNotFound);
    return existing ? existing->id : 0;
  }
  if (entry == 0) {
    SetErrno(EINVAL);
    return 0;
  }
  if (priority < 0 || priority > 255) {
    SetErrno(kErrTaskIllegalPriority);
    return 0;
  }
  auto task = std::make_shared<CTask>();
  static std::atomic<int> unnamed{0};
  task->name = (name != nullptr && name[0] != '\0') ? std::string(name) : "t" + std::to_string(++unnamed);
  task->priority = priority;
  task->options = options;
  task->stackSize = stackSize;
  task->entry = entry;
  task->oneArg = (mode & kTaskEntryOneArg) != 0;
  if (args != nullptr) std::memcpy(task->args, args, sizeof task->args);
  return CreateTask(task, (mode & kTaskActivate) != 0);
}

int CopyName(const std::string& name, char* buffer, Word size) {
  if (buffer == nullptr || size <= 0) {
    SetErrno(EINVAL);
    return -1;
  }
  const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

void DeliverSignals(CTask* self) {
  for (;;) {
    int signo = 0;
    {
      std::lock_guard<std::mutex> guard(self->m);
      const std::uint64_t ready = self->pendingSignals & ~self->signalMask;
      if (ready == 0) {
        UpdateAttention(*self);
        return;
      }
      signo = __builtin_ctzll(ready) + 1;
      self->pendingSignals &= ~kSigBit(signo);
      UpdateAttention(*self);
    }
    const SSigAction action = K().SignalAction(signo);
    if (action.handler != nullptr && reinterpret_cast<Word>(action.handler) != 1) action.handler(signo);
  }
}
}  // namespace

Word CKernel::SpawnHostTask(const std::string& name, std::function<void()> fn) {
  auto task = std::make_shared<CTask>();
  task->name = name;
  task->hostFn = std::move(fn);
  task->entry = 1;
  return CreateTask(task, true);
}

bool CKernel::CheckSelf() {
  CTask* self = CurrentTask();
  if (!self->attention.load()) return true;
  if (self->deleteRequested.load() && !self->adopted) EndSelf(self);
  bool interrupted = false;
  {
    std::unique_lock<std::mutex> lock(self->m);
    while (self->suspended && !self->deleteRequested) self->cv.wait(lock);
    interrupted = (self->pendingSignals & ~self->signalMask) != 0;
  }
  if (self->deleteRequested.load() && !self->adopted) EndSelf(self);
  if (interrupted) {
    DeliverSignals(self);
    SetErrno(EINTR);
    return false;
  }
  return true;
}

// Signals a task: pending until it next enters the kernel or while it waits.
bool PostSignal(Word tid, int signo) {
  if (signo < 1 || signo > 64) {
    SetErrno(EINVAL);
    return false;
  }
  auto task = TaskOf(tid);
  if (!task) return false;
  {
    std::lock_guard<std::mutex> guard(task->m);
    task->pendingSignals |= kSigBit(signo);
    UpdateAttention(*task);
  }
  task->cv.notify_all();
  if (task.get() == K().CurrentTask()) K().CheckSelf();
  return true;
}

bool CKernel::SignalTask(const std::string& name, int signo) {
  auto task = FindByName(CObject::kTask, name);
  return task && PostSignal(task->id, signo);
}

// Waits in the calling task for a signal of the set; answers its number or -1.
int WaitSignal(std::uint64_t set, int timeoutTicks) {
  CTask* self = K().CurrentTask();
  std::unique_lock<std::mutex> lock(self->m);
  const std::uint64_t savedMask = self->signalMask;
  self->signalMask |= set;  // the awaited ones are taken here, not by a handler
  UpdateAttention(*self);
  const EWait w = K().WaitFor(lock, self->cv, timeoutTicks, [&] { return (self->pendingSignals & set) != 0; });
  int signo = -1;
  if (w == EWait::kReady) {
    const std::uint64_t ready = self->pendingSignals & set;
    signo = __builtin_ctzll(ready) + 1;
    self->pendingSignals &= ~kSigBit(signo);
  } else {
    SetErrno(w == EWait::kTimeout ? EAGAIN : EINTR);
  }
  self->signalMask = savedMask;
  UpdateAttention(*self);
  return signo;
}

// ---- slots ------------------------------------------------------------------

// (name, priority, options, stack size, entry, argument words, mode)
Word SysTaskOpen(const Word* a) {
  K().CheckSelf();
  return OpenTask(reinterpret_cast<const char*>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
                  static_cast<int>(a[3]), a[4], reinterpret_cast<const Word*>(a[5]), static_cast<int>(a[6]));
}

// (name, priority, options, stack size, entry, argument words, mode, guard sizes ...)
Word SysTaskOpenWithGuard(const Word* a) { return SysTaskOpen(a); }

// (ticks): 0 yields
Word SysTaskDelay(const Word* a) {
  CKernel& k = K();
  if (!k.CheckSelf()) return -1;
  CTask* self = k.CurrentTask();
  const int ticks = static_cast<int>(a[0]);
  if (ticks <= 0) {
    std::this_thread::yield();
    return 0;
  }
  std::unique_lock<std::mutex> lock(self->m);
  self->state = 1;
  const EWait w = k.WaitFor(lock, self->cv, ticks, [] { return false; });
  self->state = 0;
  if (w == EWait::kInterrupted) return -1;
  return 0;
}

// (task id, command, a0, a1)
Word SysTaskCtl(const Word* a) {
  CKernel& k = K();
  const Word tid = a[0];
  const int command = static_cast<int>(a[1]);
  switch (command) {
    case kTaskCtlIdSelf:
      return k.CurrentTask()->id;
    case kTaskCtlNameToId: {
      const char* name = reinterpret_cast<const char*>(a[2]);
      auto task = name != nullptr ? k.FindByName(CObject::kTask, name) : nullptr;
      if (!task) {
        SetErrno(kErrTaskNameNotFound);
        return 0;
      }
      return task->id;
    }
    case kTaskCtlLock:
      return k.TaskLock() ? 0 : -1;
    case kTaskCtlUnlock:
      if (!k.TaskUnlock()) {
        SetErrno(kErrSemInvalidOperation);
        return -1;
      }
      return 0;
    default:
      break;
  }
  if (!k.CheckSelf()) return -1;
  auto task = TaskOf(tid);
  if (!task) return command == kTaskCtlIsSuspended || command == kTaskCtlIsReady ? 0 : -1;
  std::unique_lock<std::mutex> lock(task->m);
  switch (command) {
    case kTaskCtlActivate:
      if (task->activated) {
        SetErrno(kErrObjUnavailable);
        return -1;
      }
      task->activated = true;
      task->cv.notify_all();
      return 0;
    case kTaskCtlSuspend:
      task->suspended = true;
      UpdateAttention(*task);
      if (task.get() == k.CurrentTask()) {
        lock.unlock();
        k.CheckSelf();
      }
      return 0;
    case kTaskCtlResume:
      task->suspended = false;
      UpdateAttention(*task);
      task->cv.notify_all();
      return 0;
    case kTaskCtlPriorityGet:
      if (a[2] == 0) break;
      *reinterpret_cast<int*>(a[2]) = task->priority;
      return 0;
    case kTaskCtlPrioritySet:
      if (a[2] < 0 || a[2] > 255) {
        SetErrno(kErrTaskIllegalPriority);
        return -1;
      }
      task->priority = static_cast<int>(a[2]);
      return 0;
    case kTaskCtlOptionsGet:
      if (a[2] == 0) break;
      *reinterpret_cast<int*>(a[2]) = task->options;
      return 0;
    case kTaskCtlNameGet:
      return CopyName(task->name, reinterpret_cast<char*>(a[2]), a[3]);
    case kTaskCtlVerify:
      return 0;
    case kTaskCtlIsSuspended:
      return task->suspended || !task->activated ? 1 : 0;
    case kTaskCtlIsReady:
      return !task->suspended && task->activated && task->state.load() == 0 ? 1 : 0;
    case kTaskCtlVarAdd: {
      int* var = reinterpret_cast<int*>(a[2]);
      if (var == nullptr) break;
      task->taskVars.emplace(var, *var);
      return 0;
    }
    case kTaskCtlVarDelete:
      if (task->taskVars.erase(reinterpret_cast<int*>(a[2])) == 0) break;
      return 0;
    case kTaskCtlVarGet: {
      auto it = task->taskVars.find(reinterpret_cast<int*>(a[2]));
      if (it == task->taskVars.end()) break;
      return it->second;
    }
    case kTaskCtlVarSet: {
      auto it = task->taskVars.find(reinterpret_cast<int*>(a[2]));
      if (it == task->taskVars.end()) break;
      it->second = static_cast<int>(a[3]);
      return 0;
    }
    default:
      break;
  }
  SetErrno(EINVAL);
  return -1;
}

// Deletes (or for semaphores and queues closes) any object: (id, options)
Word SysObjDelete(const Word* a);
bool DeleteTask(Word tid) {
  CKernel& k = K();
  CTask* self = k.CurrentTask();
  if (tid == 0 || tid == self->id) {
    if (self->adopted) {
      SetErrno(EPERM);  // a host thread is not ended by the module
      return false;
    }
    EndSelf(self);
  }
  auto task = TaskOf(tid);
  if (!task) return false;
  if (task->adopted) {
    SetErrno(EPERM);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(task->m);
    task->deleteRequested = true;
    UpdateAttention(*task);
  }
  task->cv.notify_all();
  k.RemoveObject(task->id);
  return true;
}

Word SysTaskKill(const Word* a) { return PostSignal(a[0], static_cast<int>(a[1])) ? 0 : -1; }
// (task id, signal, value)
Word SysTaskSigqueue(const Word* a) { return PostSignal(a[0], static_cast<int>(a[1])) ? 0 : -1; }
// (pid, signal): to the module's main task
Word SysKill(const Word* a) {
  const Word main = K().MainTaskId();
  return PostSignal(main != 0 ? main : 0, static_cast<int>(a[1])) ? 0 : -1;
}
Word SysSigqueue(const Word* a) { return SysKill(a); }

// (signal, new action or null, old action or null)
Word SysSigaction(const Word* a) {
  const int signo = static_cast<int>(a[0]);
  if (signo < 1 || signo > 64) {
    SetErrno(EINVAL);
    return -1;
  }
  auto* oldAction = reinterpret_cast<SSigAction*>(a[2]);
  if (oldAction != nullptr) *oldAction = K().SignalAction(signo);
  const auto* action = reinterpret_cast<const SSigAction*>(a[1]);
  if (action != nullptr) K().SetSignalAction(signo, *action);
  return 0;
}

// (how, set or null, old set or null)
Word SysSigprocmask(const Word* a) {
  CTask* self = K().CurrentTask();
  const auto* set = reinterpret_cast<const std::uint64_t*>(a[1]);
  auto* old = reinterpret_cast<std::uint64_t*>(a[2]);
  {
    std::lock_guard<std::mutex> guard(self->m);
    if (old != nullptr) *old = self->signalMask;
    if (set != nullptr) {
      switch (static_cast<int>(a[0])) {
        case kSigBlock: self->signalMask |= *set; break;
        case kSigUnblock: self->signalMask &= ~*set; break;
        case kSigSetMask: self->signalMask = *set; break;
        default: SetErrno(EINVAL); return -1;
      }
    }
    UpdateAttention(*self);
  }
  K().CheckSelf();
  return 0;
}

// (set pointer, info pointer (unused), timeout in ticks)
Word SysSigtimedwait(const Word* a) {
  const auto* set = reinterpret_cast<const std::uint64_t*>(a[0]);
  if (set == nullptr) {
    SetErrno(EINVAL);
    return -1;
  }
  return WaitSignal(*set, static_cast<int>(a[2]));
}

// (mask pointer): waits for any signal with that mask
Word SysSigsuspend(const Word* a) {
  CTask* self = K().CurrentTask();
  const auto* set = reinterpret_cast<const std::uint64_t*>(a[0]);
  std::uint64_t saved;
  {
    std::lock_guard<std::mutex> guard(self->m);
    saved = self->signalMask;
    if (set != nullptr) self->signalMask = *set;
    UpdateAttention(*self);
  }
  std::unique_lock<std::mutex> lock(self->m);
  K().WaitFor(lock, self->cv, -1, [] { return false; });
  self->signalMask = saved;
  UpdateAttention(*self);
  SetErrno(EINTR);
  return -1;
}

Word SysPause(const Word*) {
  CTask* self = K().CurrentTask();
  std::unique_lock<std::mutex> lock(self->m);
  K().WaitFor(lock, self->cv, -1, [] { return false; });
  SetErrno(EINTR);
  return -1;
}

Word SysSigreturn(const Word*) { return 0; }

}  // namespace Host

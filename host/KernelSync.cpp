// Semaphores, message queues, task events and shared data regions.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CKernel.h"
#include "CMessageRing.h"

namespace Host {

bool DeleteTask(Word tid);

namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

struct CSem : CObject {
  CSem() : CObject(kSem) {}
  int type = kSemBinary;
  int options = 0;
  std::mutex m;
  CWaitQueue cv;
  int count = 0;
  Word owner = 0;
  int depth = 0;
  std::uint64_t flushes = 0;
  bool deleted = false;
  Word evTask = 0;
  std::uint32_t evEvents = 0;
  int evOptions = 0;
  int waiters = 0;
};

struct CMsgQ : CObject {
  CMsgQ() : CObject(kMsgQ) {}
  int maxMsgs = 0;
  int maxLength = 0;
  int options = 0;
  std::mutex m;
  CWaitQueue cvReceive;
  CWaitQueue cvSend;
  CMessageRing messages;
  bool deleted = false;
  int receivers = 0;  // tasks waiting to receive
  int senders = 0;    // tasks waiting to send
};

struct CSd : CObject {
  CSd() : CObject(kSd) {}
  void* address = nullptr;
  std::size_t size = 0;
  int options = 0;
  ~CSd() override { std::free(address); }
};

// Sends events to a task; false when it does not exist.
bool SendEvents(Word tid, std::uint32_t events) {
  CTask* target = nullptr;
  std::shared_ptr<CObject> holder;
  if (tid == 0) {
    target = K().CurrentTask();
  } else {
    holder = K().FindObject(tid, CObject::kTask);
    if (!holder) {
      SetErrno(kErrObjIdError);
      return false;
    }
    target = static_cast<CTask*>(holder.get());
  }
  {
    std::lock_guard<std::mutex> guard(target->m);
    target->events |= events;
  }
  target->cv.notify_all();
  return true;
}

// Opening by name and creating under that name are one step, so that two
// tasks opening the same new name get the same object.
std::mutex g_NamedOpenLock;

template <class T>
std::shared_ptr<T> Named(CObject::EKind kind, const char* name, int mode, bool& created) {
  created = false;
  if (name == nullptr || name[0] == '\0') return nullptr;
  auto existing = K().FindByName(kind, name);
  if (existing) {
    if ((mode & kOmCreate) && (mode & kOmExcl)) {
      SetErrno(kErrObjNameClash);
      return nullptr;
    }
    existing->openCount++;
    return std::static_pointer_cast<T>(existing);
  }
  if (!(mode & kOmCreate)) {
    SetErrno(kErrObjNotFound);
    return nullptr;
  }
  auto object = std::make_shared<T>();
  object->name = name;
  object->deleteOnLastClose = (mode & kOmDeleteOnLastClose) != 0;
  created = true;
  return object;
}

bool SemAvailable(CSem& s, Word self) {
  if (s.type == kSemMutex) return s.owner == 0 || s.owner == self;
  return s.count > 0;
}

// Called with s.m held after the semaphore became free.
void SemFreed(CSem& s, std::unique_lock<std::mutex>& lock) {
  if (s.evTask == 0) return;
  const Word task = s.evTask;
  const std::uint32_t events = s.evEvents;
  if (s.evOptions & kSemEventSendOnce) s.evTask = 0;
  lock.unlock();
  SendEvents(task, events);
  lock.lock();
}

void DeleteSem(CSem& s) {
  {
    std::lock_guard<std::mutex> guard(s.m);
    s.deleted = true;
  }
  s.cv.notify_all();
  K().RemoveObject(s.id);
}

void DeleteMsgQ(CMsgQ& q) {
  {
    std::lock_guard<std::mutex> guard(q.m);
    q.deleted = true;
    q.messages.clear();
  }
  q.cvReceive.notify_all();
  q.cvSend.notify_all();
  K().RemoveObject(q.id);
}

bool CloseObject(const std::shared_ptr<CObject>& object) {
  if (--object->openCount <= 0 && object->deleteOnLastClose) {
    if (object->kind == CObject::kSem) DeleteSem(static_cast<CSem&>(*object));
    if (object->kind == CObject::kMsgQ) DeleteMsgQ(static_cast<CMsgQ&>(*object));
  }
  return true;
}

void* AllocateRegion(std::size_t size) {
  const std::size_t rounded = ((size == 0 ? 1 : size) + 4095) / 4096 * 4096;
  void* p = std::aligned_alloc(4096, rounded);
  if (p != nullptr) std::memset(p, 0, rounded);
  return p;
}
}  // namespace

// ---- semaphores --------------------------------------------------------------

// (name or null, type, initial state / count, options, mode, context)
Word SysSemOpen(const Word* a) {
  K().CheckSelf();
  const char* name = reinterpret_cast<const char*>(a[0]);
  const int type = static_cast<int>(a[1]);
  const int initial = static_cast<int>(a[2]);
  const int mode = static_cast<int>(a[4]);
  if (type != kSemBinary && type != kSemMutex && type != kSemCounting) {
    SetErrno(EINVAL);
    return 0;
  }
  if (initial < 0 || (type == kSemBinary && initial > 1)) {
    SetErrno(EINVAL);
    return 0;
  }
  std::shared_ptr<CSem> sem;
  bool created = true;
  std::unique_lock<std::mutex> named(g_NamedOpenLock, std::defer_lock);
  if (name != nullptr && name[0] != '\0') {
    named.lock();
    sem = Named<CSem>(CObject::kSem, name, mode, created);
    if (!sem) return 0;
    if (!created) {
      if (sem->type != type) {
        CloseObject(sem);
        SetErrno(kErrObjIdError);
        return 0;
      }
      return sem->id;
    }
  } else {
    sem = std::make_shared<CSem>();
  }
  sem->type = type;
  sem->options = static_cast<int>(a[3]);
  sem->count = type == kSemMutex ? 0 : initial;
  return K().AddObject(sem);
}

// (id, time-out ticks)
Word SysSemTake(const Word* a) {
  CKernel& k = K();
  CSem* sem = k.FindFast<CSem>(a[0], CObject::kSem);
  if (!sem) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  const Word self = k.CurrentTask()->id;
  const int timeout = static_cast<int>(a[1]);
  std::unique_lock<std::mutex> lock(sem->m);
  const std::uint64_t flushes = sem->flushes;
  if (!SemAvailable(*sem, self)) {
    if (timeout == 0) {
      SetErrno(kErrObjUnavailable);
      return -1;
    }
    ++sem->waiters;
    const EWait w = k.WaitFor(lock, sem->cv, timeout, [&] {
      return sem->deleted || sem->flushes != flushes || SemAvailable(*sem, self);
    });
    --sem->waiters;
    if (w == EWait::kTimeout) {
      SetErrno(kErrObjTimeout);
      return -1;
    }
    if (w == EWait::kInterrupted) return -1;
    if (sem->deleted) {
      SetErrno(kErrObjDeleted);
      return -1;
    }
    if (sem->flushes != flushes && !SemAvailable(*sem, self)) return 0;  // released by a flush
  }
  if (sem->deleted) {
    SetErrno(kErrObjDeleted);
    return -1;
  }
  if (sem->type == kSemMutex) {
    sem->owner = self;
    ++sem->depth;
  } else {
    --sem->count;
  }
  return 0;
}

// (id)
Word SysSemGive(const Word* a) {
  CKernel& k = K();
  CSem* sem = k.FindFast<CSem>(a[0], CObject::kSem);
  if (!sem) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  std::unique_lock<std::mutex> lock(sem->m);
  if (sem->type == kSemMutex) {
    if (sem->owner != k.CurrentTask()->id) {
      SetErrno(kErrSemInvalidOperation);
      return -1;
    }
    if (--sem->depth > 0) return 0;
    sem->owner = 0;
  } else if (sem->type == kSemBinary) {
    sem->count = 1;
  } else {
    if (sem->count == INT32_MAX) {
      SetErrno(kErrSemInvalidOperation);
      return -1;
    }
    ++sem->count;
  }
  const bool wake = sem->waiters > 0;
  SemFreed(*sem, lock);
  lock.unlock();
  // Outside the lock, so that the woken task does not meet it held.
  if (wake) sem->cv.notify_one();
  return 0;
}

// (id, command, a0, a1)
Word SysSemCtl(const Word* a) {
  auto sem = K().Find<CSem>(a[0], CObject::kSem);
  if (!sem) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  switch (static_cast<int>(a[1])) {
    case kSemCtlFlush: {
      std::lock_guard<std::mutex> guard(sem->m);
      if (sem->type == kSemMutex) {
        SetErrno(kErrSemInvalidOperation);
        return -1;
      }
      ++sem->flushes;
      sem->cv.notify_all();
      return 0;
    }
    case kSemCtlDelete:
      DeleteSem(*sem);
      return 0;
    case kSemCtlClose:
      CloseObject(sem);
      return 0;
    case kSemCtlEvStart: {
      std::unique_lock<std::mutex> lock(sem->m);
      const Word self = K().CurrentTask()->id;
      if (sem->evTask != 0 && sem->evTask != self) {
        SetErrno(kErrEventAlreadyRegistered);
        return -1;
      }
      if (a[2] == 0) {
        SetErrno(kErrEventZeroEvents);
        return -1;
      }
      sem->evTask = self;
      sem->evEvents = static_cast<std::uint32_t>(a[2]);
      sem->evOptions = static_cast<int>(a[3]);
      if (SemAvailable(*sem, 0)) SemFreed(*sem, lock);
      return 0;
    }
    case kSemCtlEvStop: {
      std::lock_guard<std::mutex> guard(sem->m);
      sem->evTask = 0;
      return 0;
    }
    case kSemCtlCountGet: {
      std::lock_guard<std::mutex> guard(sem->m);
      return sem->type == kSemMutex ? (sem->owner == 0 ? 1 : 0) : sem->count;
    }
    default:
      SetErrno(EINVAL);
      return -1;
  }
}

// ---- message queues -----------------------------------------------------------

// (name or null, max messages, max length, options, mode, context)
Word SysMsgQOpen(const Word* a) {
  K().CheckSelf();
  const char* name = reinterpret_cast<const char*>(a[0]);
  const int maxMsgs = static_cast<int>(a[1]);
  const int maxLength = static_cast<int>(a[2]);
  const int mode = static_cast<int>(a[4]);
  std::shared_ptr<CMsgQ> q;
  bool created = true;
  std::unique_lock<std::mutex> named(g_NamedOpenLock, std::defer_lock);
  if (name != nullptr && name[0] != '\0') {
    named.lock();
    q = Named<CMsgQ>(CObject::kMsgQ, name, mode, created);
    if (!q) return 0;
    if (!created) return q->id;
  } else {
    q = std::make_shared<CMsgQ>();
  }
  if (maxMsgs <= 0 || maxLength < 0) {
    SetErrno(EINVAL);
    return 0;
  }
  q->maxMsgs = maxMsgs;
  q->maxLength = maxLength;
  q->options = static_cast<int>(a[3]);
  return K().AddObject(q);
}

// (id, buffer, length, time-out ticks, priority)
Word SysMsgQSend(const Word* a) {
  CKernel& k = K();
  CMsgQ* q = k.FindFast<CMsgQ>(a[0], CObject::kMsgQ);
  if (!q) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  const char* buffer = reinterpret_cast<const char*>(a[1]);
  const std::size_t length = static_cast<std::size_t>(a[2]);
  const int timeout = static_cast<int>(a[3]);
  if (length > static_cast<std::size_t>(q->maxLength) || (buffer == nullptr && length > 0)) {
    SetErrno(kErrMsgQInvalidMsgLength);
    return -1;
  }
  std::unique_lock<std::mutex> lock(q->m);
  if (static_cast<int>(q->messages.size()) >= q->maxMsgs) {
    if (timeout == 0) {
      SetErrno(kErrObjUnavailable);
      return -1;
    }
    ++q->senders;
    const EWait w = k.WaitFor(lock, q->cvSend, timeout, [&] {
      return q->deleted || static_cast<int>(q->messages.size()) < q->maxMsgs;
    });
    --q->senders;
    if (w == EWait::kTimeout) {
      SetErrno(kErrObjTimeout);
      return -1;
    }
    if (w == EWait::kInterrupted) return -1;
  }
  if (q->deleted) {
    SetErrno(kErrObjDeleted);
    return -1;
  }
  if (a[4] == kMsgPriUrgent) {
    q->messages.PushFront(buffer, length);
  } else {
    q->messages.PushBack(buffer, length);
  }
  const bool wake = q->receivers > 0;
  lock.unlock();
  if (wake) q->cvReceive.notify_one();
  return 0;
}

// (id, buffer, max length, time-out ticks): bytes received
Word SysMsgQReceive(const Word* a) {
  CKernel& k = K();
  CMsgQ* q = k.FindFast<CMsgQ>(a[0], CObject::kMsgQ);
  if (!q) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  char* buffer = reinterpret_cast<char*>(a[1]);
  const std::size_t max = static_cast<std::size_t>(a[2]);
  const int timeout = static_cast<int>(a[3]);
  if (buffer == nullptr && max > 0) {
    SetErrno(EINVAL);
    return -1;
  }
  std::unique_lock<std::mutex> lock(q->m);
  if (q->messages.empty()) {
    if (timeout == 0) {
      SetErrno(kErrObjUnavailable);
      return -1;
    }
    ++q->receivers;
    const EWait w = k.WaitFor(lock, q->cvReceive, timeout, [&] { return q->deleted || !q->messages.empty(); });
    --q->receivers;
    if (w == EWait::kTimeout) {
      SetErrno(kErrObjTimeout);
      return -1;
    }
    if (w == EWait::kInterrupted) return -1;
  }
  if (q->deleted) {
    SetErrno(kErrObjDeleted);
    return -1;
  }
  const std::size_t n = q->messages.PopFront(buffer, max);
  const bool wake = q->senders > 0;
  lock.unlock();
  if (wake) q->cvSend.notify_one();
  return static_cast<Word>(n);
}

// ---- events -------------------------------------------------------------------

// (task id, events)
Word SysEventSend(const Word* a) { return SendEvents(a[0], static_cast<std::uint32_t>(a[1])) ? 0 : -1; }

// (events, options, time-out ticks, received or null)
Word SysEventReceive(const Word* a) {
  CKernel& k = K();
  CTask* self = k.CurrentTask();
  const std::uint32_t wanted = static_cast<std::uint32_t>(a[0]);
  const int options = static_cast<int>(a[1]);
  const int timeout = static_cast<int>(a[2]);
  auto* received = reinterpret_cast<std::uint32_t*>(a[3]);
  std::unique_lock<std::mutex> lock(self->m);
  if (options & kEventsFetch) {
    if (received != nullptr) *received = self->events;
    return 0;
  }
  if (wanted == 0) {
    SetErrno(kErrEventZeroEvents);
    return -1;
  }
  const bool any = (options & kEventsWaitAny) != 0;
  auto satisfied = [&] {
    const std::uint32_t matched = self->events & wanted;
    return any ? matched != 0 : matched == wanted;
  };
  if (!satisfied()) {
    if (timeout == 0) {
      if (received != nullptr) *received = self->events & wanted;
      SetErrno(kErrEventNotAllEvents);
      return -1;
    }
    const EWait w = k.WaitFor(lock, self->cv, timeout, satisfied);
    if (w != EWait::kReady) {
      if (received != nullptr) *received = self->events & wanted;
      if (w == EWait::kTimeout) SetErrno(kErrEventTimeout);
      return -1;
    }
  }
  const std::uint32_t matched = self->events & wanted;
  const std::uint32_t result = (options & kEventsReturnAll) ? self->events : matched;
  self->events &= ~result;
  if (!(options & kEventsKeepUnwanted)) self->events &= wanted;
  if (received != nullptr) *received = result;
  return 0;
}

// (command, argument)
Word SysEventCtl(const Word* a) {
  CTask* self = K().CurrentTask();
  std::lock_guard<std::mutex> guard(self->m);
  switch (static_cast<int>(a[0])) {
    case kEventCtlClear:
      self->events = 0;
      return 0;
    case kEventCtlPendingGet:
      if (a[1] != 0) *reinterpret_cast<std::uint32_t*>(a[1]) = self->events;
      return 0;
    default:
      SetErrno(EINVAL);
      return -1;
  }
}

// ---- shared data regions -------------------------------------------------------

namespace {
Word OpenRegion(const char* name, int options, int mode, std::size_t size, void** address) {
  if (address == nullptr) {
    SetErrno(EINVAL);
    return 0;
  }
  std::shared_ptr<CSd> sd;
  bool created = true;
  std::unique_lock<std::mutex> named(g_NamedOpenLock, std::defer_lock);
  if (name != nullptr && name[0] != '\0') {
    named.lock();
    sd = Named<CSd>(CObject::kSd, name, mode, created);
    if (!sd) return 0;
    if (!created) {
      *address = sd->address;
      return sd->id;
    }
  } else {
    sd = std::make_shared<CSd>();
  }
  if (size == 0) {
    SetErrno(EINVAL);
    return 0;
  }
  sd->address = AllocateRegion(size);
  if (sd->address == nullptr) {
    SetErrno(ENOMEM);
    return 0;
  }
  sd->size = size;
  sd->options = options;
  *address = sd->address;
  return K().AddObject(sd);
}
}  // namespace

// (name, options, size, physical address, attributes, address out)
Word SysSdCreate(const Word* a) {
  return OpenRegion(reinterpret_cast<const char*>(a[0]), static_cast<int>(a[1]), kOmCreate | kOmExcl,
                    static_cast<std::size_t>(a[2]), reinterpret_cast<void**>(a[5]));
}

// (name, options, mode, size, physical address, attributes, address out)
Word SysSdOpen(const Word* a) {
  return OpenRegion(reinterpret_cast<const char*>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
                    static_cast<std::size_t>(a[3]), reinterpret_cast<void**>(a[6]));
}

// (id, options)
Word SysSdDelete(const Word* a) {
  if (!K().FindObject(a[0], CObject::kSd)) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  K().RemoveObject(a[0]);
  return 0;
}

// (id, options): the mapping stays valid, as the memory is kept
Word SysSdUnmap(const Word* a) {
  if (!K().FindObject(a[0], CObject::kSd)) {
    SetErrno(kErrObjIdError);
    return -1;
  }
  return 0;
}

// (id, info out)
Word SysSdInfoGet(const Word* a) {
  auto sd = K().Find<CSd>(a[0], CObject::kSd);
  auto* info = reinterpret_cast<SSdInfo*>(a[1]);
  if (!sd || info == nullptr) {
    SetErrno(sd ? EINVAL : kErrObjIdError);
    return -1;
  }
  std::memset(info, 0, sizeof *info);
  info->id = sd->id;
  info->address = sd->address;
  info->size = sd->size;
  info->options = sd->options;
  std::snprintf(info->name, sizeof info->name, "%s", sd->name.c_str());
  return 0;
}

// ---- any object --------------------------------------------------------------

// (id, options: 0 delete, 1 close)
Word SysObjDelete(const Word* a) {
  auto object = K().FindObject(a[0], 0);
  if (!object) {
    if (a[0] == 0) return DeleteTask(0) ? 0 : -1;
    SetErrno(kErrObjIdError);
    return -1;
  }
  const bool closeOnly = a[1] == kObjClose;
  switch (object->kind) {
    case CObject::kTask:
      return DeleteTask(object->id) ? 0 : -1;
    case CObject::kSem:
      if (closeOnly) return CloseObject(object) ? 0 : -1;
      DeleteSem(static_cast<CSem&>(*object));
      return 0;
    case CObject::kMsgQ:
      if (closeOnly) return CloseObject(object) ? 0 : -1;
      DeleteMsgQ(static_cast<CMsgQ&>(*object));
      return 0;
    case CObject::kSd:
      K().RemoveObject(object->id);
      return 0;
  }
  return -1;
}

// (name, class)
Word SysObjUnlink(const Word* a) {
  const char* name = reinterpret_cast<const char*>(a[0]);
  if (name == nullptr) {
    SetErrno(EINVAL);
    return -1;
  }
  const int kind = static_cast<int>(a[1]);
  bool any = false;
  for (int k : {kClassSem, kClassMsgQ, kClassSd}) {
    if (kind == kClassAny || kind == k) any = K().UnlinkName(k, name) || any;
  }
  if (!any) {
    SetErrno(kErrObjNotFound);
    return -1;
  }
  return 0;
}

// (id, kind, out, out size)
Word SysObjInfoGet(const Word* a) {
  const int kind = static_cast<int>(a[1]);
  switch (kind) {
    case kInfoMsgQNumMsgs:
    case kInfoMsgQ: {
      auto q = K().Find<CMsgQ>(a[0], CObject::kMsgQ);
      if (!q) {
        SetErrno(kErrObjIdError);
        return -1;
      }
      std::lock_guard<std::mutex> guard(q->m);
      if (kind == kInfoMsgQNumMsgs) return static_cast<Word>(q->messages.size());
      auto* info = reinterpret_cast<SMsgQInfo*>(a[2]);
      if (info == nullptr || static_cast<std::size_t>(a[3]) < sizeof *info) {
        SetErrno(EINVAL);
        return -1;
      }
      *info = {static_cast<int>(q->messages.size()), q->maxMsgs, q->maxLength, q->options};
      return 0;
    }
    case kInfoTask: {
      auto t = a[0] == 0 ? K().Find<CTask>(K().CurrentTask()->id, CObject::kTask)
                         : K().Find<CTask>(a[0], CObject::kTask);
      auto* info = reinterpret_cast<STaskInfo*>(a[2]);
      if (!t || info == nullptr) {
        SetErrno(t ? EINVAL : kErrObjIdError);
        return -1;
      }
      std::memset(info, 0, sizeof *info);
      std::lock_guard<std::mutex> guard(t->m);
      info->id = t->id;
      std::snprintf(info->name, sizeof info->name, "%s", t->name.c_str());
      info->priority = t->priority;
      info->options = t->options;
      info->stackSize = t->stackSize;
      info->suspended = t->suspended || !t->activated ? 1 : 0;
      info->delayed = t->state.load() == 1 ? 1 : 0;
      info->pended = t->state.load() == 2 ? 1 : 0;
      return 0;
    }
    case kInfoTaskIdList: {
      auto tasks = K().ObjectsOfKind(CObject::kTask);
      auto* ids = reinterpret_cast<Word*>(a[2]);
      const std::size_t max = static_cast<std::size_t>(a[3]);
      for (std::size_t i = 0; i < tasks.size() && i < max && ids != nullptr; ++i) ids[i] = tasks[i]->id;
      return static_cast<Word>(tasks.size());
    }
    default:
      SetErrno(EINVAL);
      return -1;
  }
}

}  // namespace Host

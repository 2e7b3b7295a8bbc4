#include "Task.h"

#include "Slots.h"

namespace Platform {
namespace {
using Detail::Call;
using Abi::ETaskCtl;

Word Ctl(TASK_ID tid, ETaskCtl command, Word a0 = 0, Word a1 = 0) {
  return Call(ESlot::TaskCtl, tid, command, a0, a1);
}

TASK_ID Open(const char* name, int priority, int options, int stackSize, Word entry,
             const Word* args, int mode) {
  const Word r = Call(ESlot::TaskOpen, name, priority, options, stackSize, entry, args, mode);
  return r == 0 ? TASK_ID_ERROR : r;
}
}  // namespace

TASK_ID taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry entry,
                  Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8, Word a9,
                  Word a10) {
  const Word args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
  return Open(name, priority, options, stackSize, reinterpret_cast<Word>(entry), args,
              OM_CREATE | Abi::kTaskActivate);
}

TASK_ID taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry1 entry,
                  void* argument) {
  const Word args[10] = {reinterpret_cast<Word>(argument)};
  return Open(name, priority, options, stackSize, reinterpret_cast<Word>(entry), args,
              OM_CREATE | Abi::kTaskActivate | Abi::kTaskEntryOneArg);
}

TASK_ID taskCreate(const char* name, int priority, int options, int stackSize, TaskEntry entry,
                   Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8, Word a9,
                   Word a10) {
  const Word args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
  return Open(name, priority, options, stackSize, reinterpret_cast<Word>(entry), args, OM_CREATE);
}

TASK_ID taskCreate(const char* name, int priority, int options, int stackSize, TaskEntry1 entry,
                   void* argument) {
  const Word args[10] = {reinterpret_cast<Word>(argument)};
  return Open(name, priority, options, stackSize, reinterpret_cast<Word>(entry), args,
              OM_CREATE | Abi::kTaskEntryOneArg);
}

STATUS taskActivate(TASK_ID tid) { return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlActivate)); }
STATUS taskDelete(TASK_ID tid) { return static_cast<STATUS>(Call(ESlot::ObjDelete, tid, Abi::kObjDelete)); }
STATUS taskSuspend(TASK_ID tid) { return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlSuspend)); }
STATUS taskResume(TASK_ID tid) { return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlResume)); }
STATUS taskDelay(int ticks) { return static_cast<STATUS>(Call(ESlot::TaskDelay, ticks)); }
TASK_ID taskIdSelf() { return Ctl(0, Abi::kTaskCtlIdSelf); }

TASK_ID taskNameToId(const char* name) {
  const Word r = Ctl(0, Abi::kTaskCtlNameToId, reinterpret_cast<Word>(name));
  return r == 0 ? TASK_ID_ERROR : r;
}

bool taskNameGet(TASK_ID tid, char* buffer, int size) {
  return Ctl(tid, Abi::kTaskCtlNameGet, reinterpret_cast<Word>(buffer), size) >= 0;
}

STATUS taskIdVerify(TASK_ID tid) { return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlVerify)); }
STATUS taskPriorityGet(TASK_ID tid, int* priority) {
  return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlPriorityGet, reinterpret_cast<Word>(priority)));
}
STATUS taskPrioritySet(TASK_ID tid, int priority) {
  return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlPrioritySet, priority));
}
STATUS taskOptionsGet(TASK_ID tid, int* options) {
  return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlOptionsGet, reinterpret_cast<Word>(options)));
}
bool taskIsSuspended(TASK_ID tid) { return Ctl(tid, Abi::kTaskCtlIsSuspended) == 1; }
bool taskIsReady(TASK_ID tid) { return Ctl(tid, Abi::kTaskCtlIsReady) == 1; }
STATUS taskLock() { return static_cast<STATUS>(Ctl(0, Abi::kTaskCtlLock)); }
STATUS taskUnlock() { return static_cast<STATUS>(Ctl(0, Abi::kTaskCtlUnlock)); }

STATUS taskVarAdd(TASK_ID tid, int* pVar) {
  return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlVarAdd, reinterpret_cast<Word>(pVar)));
}
STATUS taskVarDelete(TASK_ID tid, int* pVar) {
  return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlVarDelete, reinterpret_cast<Word>(pVar)));
}
int taskVarGet(TASK_ID tid, int* pVar) {
  return static_cast<int>(Ctl(tid, Abi::kTaskCtlVarGet, reinterpret_cast<Word>(pVar)));
}
STATUS taskVarSet(TASK_ID tid, int* pVar, int value) {
  return static_cast<STATUS>(Ctl(tid, Abi::kTaskCtlVarSet, reinterpret_cast<Word>(pVar), value));
}

int taskIdListGet(TASK_ID* ids, int max) {
  return static_cast<int>(Call(ESlot::ObjInfoGet, 0, Abi::kInfoTaskIdList, ids, max));
}

STATUS taskInfoGet(TASK_ID tid, Abi::STaskInfo* info) {
  return static_cast<STATUS>(Call(ESlot::ObjInfoGet, tid, Abi::kInfoTask, info, sizeof(*info)));
}

void exit(int status) {
  Call(ESlot::Exit, status);
  for (;;) Call(ESlot::Pause);
}

}  // namespace Platform

// Tasks: spawn (created and started), create (suspended) and activate, names
// and ids, delay in ticks (60 per second), suspend and resume, delete, the one
// process-wide task lock, priorities and task variables.
// Every function may be called from any task; ids of tasks not created through
// here (a thread of the host) are assigned on their first call.
#pragma once

#include "Types.h"

namespace Platform {

// Entry of a task: called with the ten words given at spawn.
using TaskEntry = Word (*)(Word, Word, Word, Word, Word, Word, Word, Word, Word, Word);
// Entry with one pointer argument.
using TaskEntry1 = void (*)(void* argument);

inline constexpr int VX_FP_TASK = 0x01000000;
inline constexpr int VX_PRIVATE_ENV = 0x0080;
inline constexpr int VX_NO_STACK_FILL = 0x0100;

// Creates and starts a task; TASK_ID_ERROR on failure (errno says why).
TASK_ID taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry entry,
                  Word a1 = 0, Word a2 = 0, Word a3 = 0, Word a4 = 0, Word a5 = 0, Word a6 = 0,
                  Word a7 = 0, Word a8 = 0, Word a9 = 0, Word a10 = 0);
TASK_ID taskSpawn(const char* name, int priority, int options, int stackSize, TaskEntry1 entry,
                  void* argument);
// Creates a task that waits until taskActivate.
TASK_ID taskCreate(const char* name, int priority, int options, int stackSize, TaskEntry entry,
                   Word a1 = 0, Word a2 = 0, Word a3 = 0, Word a4 = 0, Word a5 = 0, Word a6 = 0,
                   Word a7 = 0, Word a8 = 0, Word a9 = 0, Word a10 = 0);
TASK_ID taskCreate(const char* name, int priority, int options, int stackSize, TaskEntry1 entry,
                   void* argument);
STATUS taskActivate(TASK_ID tid);
// Deletes a task: itself at once (0 or own id), another at its next platform call.
STATUS taskDelete(TASK_ID tid);
STATUS taskSuspend(TASK_ID tid);
STATUS taskResume(TASK_ID tid);
// Sleeps ticks (60 per second); 0 only yields.
STATUS taskDelay(int ticks);
TASK_ID taskIdSelf();
// Id of the task with this name, or TASK_ID_ERROR.
TASK_ID taskNameToId(const char* name);
// Name of a task (0: own) copied into buffer; false when unknown.
bool taskNameGet(TASK_ID tid, char* buffer, int size);
STATUS taskIdVerify(TASK_ID tid);
STATUS taskPriorityGet(TASK_ID tid, int* priority);
STATUS taskPrioritySet(TASK_ID tid, int priority);
STATUS taskOptionsGet(TASK_ID tid, int* options);
bool taskIsSuspended(TASK_ID tid);
bool taskIsReady(TASK_ID tid);
// The one process-wide task lock (nests in the owning task).
STATUS taskLock();
STATUS taskUnlock();
inline STATUS taskRtpLock() { return taskLock(); }
inline STATUS taskRtpUnlock() { return taskUnlock(); }
// Task variables: a value per task for the word at pVar.
STATUS taskVarAdd(TASK_ID tid, int* pVar);
STATUS taskVarDelete(TASK_ID tid, int* pVar);
int taskVarGet(TASK_ID tid, int* pVar);
STATUS taskVarSet(TASK_ID tid, int* pVar, int value);
// Fills ids with at most max task ids; answers the number of tasks.
int taskIdListGet(TASK_ID* ids, int max);
STATUS taskInfoGet(TASK_ID tid, Abi::STaskInfo* info);
// Ends the process's module (runs nothing further of the caller).
[[noreturn]] void exit(int status);

}  // namespace Platform

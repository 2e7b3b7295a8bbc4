// Semaphores: binary, mutual exclusion (owned, nesting) and counting, unnamed
// or named; take with a time-out in ticks, give, flush (releases every waiter
// with OK) and semaphore events (the registered task gets its events when the
// semaphore becomes free). Failures answer ERROR / 0 with the error number set.
#pragma once

#include "Types.h"

namespace Platform {

inline constexpr int SEM_Q_FIFO = Abi::kSemQFifo;
inline constexpr int SEM_Q_PRIORITY = Abi::kSemQPriority;
inline constexpr int SEM_DELETE_SAFE = Abi::kSemDeleteSafe;
inline constexpr int SEM_INVERSION_SAFE = Abi::kSemInversionSafe;
inline constexpr int SEM_EVENTSEND_ERR_NOTIFY = Abi::kSemEventReturnErrors;
inline constexpr int SEM_INTERRUPTIBLE = Abi::kSemInterruptible;
inline constexpr int SEM_EMPTY = Abi::kSemEmpty;
inline constexpr int SEM_FULL = Abi::kSemFull;
inline constexpr int SEM_TYPE_BINARY = Abi::kSemBinary;
inline constexpr int SEM_TYPE_MUTEX = Abi::kSemMutex;
inline constexpr int SEM_TYPE_COUNTING = Abi::kSemCounting;

SEM_ID semBCreate(int options, int initialState);
SEM_ID semMCreate(int options);
SEM_ID semCCreate(int options, int initialCount);
// Named semaphore; mode OM_CREATE creates it when missing. 0 on failure.
SEM_ID semOpen(const char* name, int type, int initialState, int options, int mode, void* context);
STATUS semClose(SEM_ID id);
STATUS semUnlink(const char* name);
STATUS semDelete(SEM_ID id);
STATUS semTake(SEM_ID id, int timeoutTicks);
STATUS semGive(SEM_ID id);
STATUS semFlush(SEM_ID id);
STATUS semEvStart(SEM_ID id, unsigned events, int options);
STATUS semEvStop(SEM_ID id);
// Current count (binary/counting) or 1 free / 0 taken (mutex); -1 on error.
int semCountGet(SEM_ID id);

}  // namespace Platform

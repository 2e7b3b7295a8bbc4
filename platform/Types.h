// Basic VxWorks-style types and results of the platform layer.
#pragma once

#include <cstdint>

#include "SysDefs.h"
#include "SlotTable.h"

namespace Platform {

using STATUS = int;
inline constexpr STATUS OK = 0;
inline constexpr STATUS ERROR = -1;

inline constexpr int WAIT_FOREVER = Abi::kWaitForever;
inline constexpr int NO_WAIT = Abi::kNoWait;

// Object handles: 0 is "none" for semaphores, queues and regions.
using TASK_ID = Word;
using SEM_ID = Word;
using MSG_Q_ID = Word;
using SD_ID = Word;
inline constexpr TASK_ID TASK_ID_ERROR = -1;

// Open modes of named objects.
inline constexpr int OM_CREATE = Abi::kOmCreate;
inline constexpr int OM_EXCL = Abi::kOmExcl;
inline constexpr int OM_DELETE_ON_LAST_CLOSE = Abi::kOmDeleteOnLastClose;

}  // namespace Platform

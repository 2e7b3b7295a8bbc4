// The descriptor from which a log is built.
#pragma once

#include <cstdint>

#include "CLogPipe.h"
#include "CLogStore.h"
#include "CTaskObject.h"

namespace FirmwareBase::ApplicationFramework::Log {

struct SLogDescriptor {
  uint32_t firstWord = 0;
  uint32_t logNameId = 0;  // string id of the IEC 61850 log name
  SLogFileRecord file;
  SPipeRecord pipe;
  STaskRecord task;
  uint16_t final1 = 0;
  uint16_t final2 = 0;
};

}  // namespace FirmwareBase::ApplicationFramework::Log

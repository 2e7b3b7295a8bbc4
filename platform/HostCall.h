// The host's own services, reached by number through "dynSyscallDispatchSimu"
// (eight argument words and the service number), and the host settings.
#pragma once

#include "Types.h"

namespace Platform {

enum EHostService : int {
  kHostConsolePrint = 128,
  kHostRegisterErrorFlag = 129,
  kHostStartupSync = 130,
  kHostFpgaVersion = 131,
  // (record id, address of a record pointer, address of a 32-bit length):
  // pointer to the record's bytes and their count; -1 for an unknown record.
  kHostBoardRecord = 132,
  // (address of a byte pointer): the address of the host's start-up state
  // bytes, kHostStartupStateBytes of them; byte n (1 to 28) is 1 when the boot
  // stages reached start-up state n, byte 0 is unused.
  kHostStartupStates = 133,
  kHostService134 = 134,
  kHostService135 = 135,
  kHostBoardService136 = 136,
  kHostBoardService = 137,
  kHostService138 = 138,
  kHostService139 = 139,
  kHostFrameGiveBack = 140,
  kHostConsoleCommandWord = 143,
};

inline constexpr int kHostStartupStateBytes = 29;

Word dynSyscallDispatch(int service, Word a0 = 0, Word a1 = 0, Word a2 = 0, Word a3 = 0, Word a4 = 0,
                        Word a5 = 0, Word a6 = 0, Word a7 = 0);

// A host setting by key ("host.moduleAddress" ...) as text; length or ERROR.
int hostSettingGet(const char* key, char* buffer, int size);

}  // namespace Platform

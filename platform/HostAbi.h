// What the host hands the module at pre_main: the system-call table. A native
// form of the host's record (name and entry point); the host may add records the
// module does not know, which binding ignores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SlotTable.h"

namespace Platform {

struct SHostSyscallRecord {
  std::uint32_t reserved;  // not read by the module
  const char* name;        // C string, compared exactly
  SlotEntry entry;
};

struct SHostSyscallTable {
  const SHostSyscallRecord* records;
  std::size_t count;
};

// The record module_main receives: argument count, argument vector, environment
// vector (both null-terminated), auxiliary vector, one unused word.
struct SModuleArguments {
  Word argc;
  char** argv;
  char** envp;
  void* auxv;
  Word unused;
};

}  // namespace Platform

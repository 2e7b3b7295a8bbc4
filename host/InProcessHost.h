// Runs module code inside this process: starts the host kernel and binds
// every platform slot to it. Unit tests, tools and the simulated main board
// call BindInProcess once before they use module code.
//
//   #include "InProcessHost.h"
//   Host::CKernel& kernel = Host::BindInProcess();   // fresh temp run directory
//
// The slots and the kernel are process-wide: the first call's settings hold,
// later calls answer the same kernel.
#pragma once

#include "CKernel.h"
#include "HostSettings.h"

namespace Host {

CKernel& BindInProcess(const SHostSettings& settings = SHostSettings::ForTests());

// Binds every platform slot from a system-call table by exact name, as the
// module's binding does; false when a slot stays unbound.
bool BindSlotsFrom(const Platform::SHostSyscallTable& table);

}  // namespace Host

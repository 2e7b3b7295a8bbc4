// Binds the runtime's trace and console output to the host's services.
#pragma once

namespace ModuleEntry {
// Installs the host output (text-trace services, console service 128) and
// the time base in the runtime library.
void BindRuntimeToHost();
}  // namespace ModuleEntry

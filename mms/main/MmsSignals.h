// Diagnostic commands of "tIEC8", sent to the task as the signals 48 to 63.
// The handler runs in "tIEC8" itself (at its next system call), so it may
// read the kit, the mapping and the transport that only that task touches;
// sent to another task (handlers are process-wide) a signal only prints
// its "received" line.
//
//   48-51  IEC8 trace level = signal - 48
//   52     the six report counters of the mapping
//   53     reset those counters
//   54     transport connections in use and the kit's connection and service counters
//   55     the transport connection slots with the peers' addresses
//   56     file-transfer trace on/off
//   57-63  only the "received" line
#pragma once

#include "CMmsMapping.h"
#include "CMmsServer.h"

#include <cstddef>
#include <functional>

namespace MMS {

// What the handler reports on; every member may be empty or null.
struct SSignalTargets {
    CMmsMapping* mapping = nullptr;
    std::function<MmsKit::Server::CMmsServer*()> server;
    std::function<std::size_t()> transportInUse;
};

// Unblocks the signals 48 to 63 in the calling task and installs the
// handler for them (the targets stay until MmsRemoveSignalTargets).
void MmsInstallSignalHandler(const SSignalTargets& targets);
void MmsRemoveSignalTargets();
// The handler's work for one signal (also what the tests call).
void MmsHandleSignal(int signo);

} // namespace MMS

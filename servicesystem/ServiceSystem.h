#pragma once
// Start of the service system, as the module's main calls it: the root
// folder "DARU", the trace client, the service task "tServiceTask", the
// trace manager "tTraceMsg" with the folder "Trace" and its variables, and
// the error push of the process's error report to the main board.
#include <cstdint>

namespace ServiceSystem {

void Start();
// Installs the trace tunnel as the error sink (main calls it before its
// first step; Start does it too).
void InstallErrorSink();

// Where this module sits (0 to 3 COM1 to COM4, 4 main board, 5 unknown);
// chooses the trace output file. Answered by the IP configuration when it
// runs; 0 until something else is set.
using TModuleLocationProvider = int32_t (*)();
void SetModuleLocationProvider(TModuleLocationProvider provider);
int32_t GetModuleLocation();

// Brings up the ComMessages channel with the trace tunnel as handler type 2
// (type 1 stays reserved for the HTTP proxy): the dispatcher "comTunnel"
// toward the main board's address of the host settings, port 11222, and the
// tunnel's task "trcTunnelH". Start calls it unless the module's first level
// does it itself (SetStartTraceTunnel(false)).
bool StartTraceTunnel(bool wait);
void SetStartTraceTunnel(bool withServiceSystem);

// Ends the tasks again and returns the service system to its state at load
// (hooks, error sink, location provider, tunnel switch), so that a later Start
// starts it anew; false when the service task did not end within 5 s (tests
// and tools; the module never stops them). The channel and the tree stay.
bool StopForTests();

} // namespace ServiceSystem

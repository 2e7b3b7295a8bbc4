// Weak stand-ins for functions of later components; a component's strong
// definition replaces its stand-in when it is linked into the module.
#include <cstdio>

#include "CTimerTickTask.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "StartHooks.h"

// Provided by the logs component (firmwarebase).
__attribute__((weak)) void InitLogs() {}

// Provided by the service-system component (servicesystem).
__attribute__((weak)) void ServiceSystem::Start() {}

// Provided by the module base (modbase). Until it is linked, the start runs
// the one step that belongs to the runtime, the timer tick, with the module
// base's console lines.
__attribute__((weak)) int RunComStartUp(int, char**, char**) {
  using ModuleEntry::HostConsolePrintf;
  HostConsolePrintf(0, 0, 1, 0, "Initializing 1ms Timer\n");
  const bool ticking = RCTimerControl::CTimerTickTask::GetInstance()->StartTick() == 0;
  HostConsolePrintf(0, 0, 1, 0, ticking ? "--> Initializing 1ms Timer succeeded\n"
                                        : "--> Initializing 1ms Timer failed\n");
  HostConsolePrintf(0, 0, 1, 0, "RTP running on ComModule\n");
  return 0;
}

namespace KOR_COM::ModBase {
class CModBase {
 public:
  static void Show();
};
// Provided by the module base (modbase).
__attribute__((weak)) void CModBase::Show() {}
void ShowModuleBase() { CModBase::Show(); }
}  // namespace KOR_COM::ModBase

// Provided by the IEC 60870-5-103 front end (protocols).
__attribute__((weak)) int T103_StartApp(std::int32_t, std::int32_t, void*) { return -1; }
// Provided by the IEC 60870-5-103 front end (protocols).
__attribute__((weak)) int T103_StopApp() { return 0; }
// Provided by the DNP3 front end (protocols).
__attribute__((weak)) int DNP_StartApp(std::int32_t, std::int32_t, void*) { return -1; }
// Provided by the DNP3 front end (protocols).
__attribute__((weak)) int DNP_StopApp() { return 0; }
// Provided by the IEC 61850-8-1 front end (mms).
__attribute__((weak)) int IEC61850_8_1_StartApp(std::int32_t, std::int32_t, void*) { return -1; }
// Provided by the IEC 61850-8-1 front end (mms).
__attribute__((weak)) int IEC61850_8_1_StopApp() { return 0; }
// Provided by the HDLC loop test (protocols).
__attribute__((weak)) int LoopHDLC_StartApp(std::int32_t, std::int32_t, void*) { return -1; }
// Provided by the HDLC loop test (protocols).
__attribute__((weak)) int LoopHDLC_StopApp() { return 0; }
// Provided by the synchrophasor unit (protocols).
__attribute__((weak)) int Pmu_StartApp(std::int32_t, std::int32_t, void*) { return -1; }
// Provided by the synchrophasor unit (protocols).
__attribute__((weak)) int Pmu_StopApp() { return 0; }
// Provided by the protection-data interface (protocols).
__attribute__((weak)) int PI_StartApp(std::int32_t, std::int32_t, void*) { return -1; }
// Provided by the protection-data interface (protocols).
__attribute__((weak)) int PI_StopApp() { return 0; }

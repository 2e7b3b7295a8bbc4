// Weak stand-ins for functions of later components; a component's strong
// definition replaces its stand-in when it is linked into the module.
#include <cstdio>

#include "Platform.h"
#include "StartHooks.h"

// Provided by the logs component (firmwarebase).
__attribute__((weak)) void InitLogs() {}
// Provided by the logs component (firmwarebase).
__attribute__((weak)) void StartFileIoProxy() {}

// Provided by the service-system component (servicesystem).
__attribute__((weak)) void ServiceSystem::Start() {}
// Provided by the service-system component (servicesystem).
__attribute__((weak)) void ServiceSystem::InstallErrorSink() {}

// Provided by the XML document library (xcl).
__attribute__((weak)) void UseDocumentMemoryManager() {}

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

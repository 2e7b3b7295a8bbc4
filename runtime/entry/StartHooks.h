// What main and the console call in the later subsystems. Each component
// provides the real definition with exactly this signature; until it does, a
// weak stand-in (StandIns.cpp) lets the start sequence run.
#pragma once

#include <cstdint>

// Creates and starts the seven logs (logs component).
void InitLogs();
// Starts the file I/O proxy of the kernel's dynamic file system with its
// server task, once the logs are up (logs component).
void StartFileIoProxy();

namespace ServiceSystem {
// Starts the service system (service-system component).
void Start();
// Hands every error report from now on to the trace tunnel as well, which
// keeps what comes before its connection to the main board (service-system
// component). Called before main's first step.
void InstallErrorSink();
}  // namespace ServiceSystem

// Binds the document library's allocations (document nodes among them) to
// the memory manager, before the first document is read (XML document
// library).
void UseDocumentMemoryManager();

// The module's communication start-up (module base); 0 or -1. Weak: a
// program without the module base (the runtime's own tests) has none, and
// its start ends after the service system.
__attribute__((weak)) int RunComStartUp(int argc, char** argv, char** envp);

namespace KOR_COM::ModBase {
// The module base's diagnosis on standard output: a static member function
// without arguments, KOR_COM::ModBase::CModBase::Show (console command 4).
// Weak for the same reason as RunComStartUp.
__attribute__((weak)) void ShowModuleBase();
}  // namespace KOR_COM::ModBase

// Start and stop functions of the protocol applications, found through the
// registry by these exact names. Start: two settings words and a result record.
using TProtocolStart = int (*)(std::int32_t settings1, std::int32_t settings2, void* result);
using TProtocolStop = int (*)();
int T103_StartApp(std::int32_t, std::int32_t, void*);
int T103_StopApp();
int DNP_StartApp(std::int32_t, std::int32_t, void*);
int DNP_StopApp();
int IEC61850_8_1_StartApp(std::int32_t, std::int32_t, void*);
int IEC61850_8_1_StopApp();
int LoopHDLC_StartApp(std::int32_t, std::int32_t, void*);
int LoopHDLC_StopApp();
int Pmu_StartApp(std::int32_t, std::int32_t, void*);
int Pmu_StopApp();
int PI_StartApp(std::int32_t, std::int32_t, void*);
int PI_StopApp();

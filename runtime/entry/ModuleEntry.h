// The module's entry from the simulation host and its start sequence: the
// exported pre_main, module_main and exit_module, the process start, main,
// the protocol application registry with the dl stand-ins, the console task
// "RtpConsole", the TaskSpy start-up trace, the system-call binding, the host
// services by number and the 66.67 MHz time base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HostAbi.h"
#include "StartHooks.h"

extern "C" {
// Stores the option string (at most 1023 characters) and binds the system
// calls; 0, or -1 for a null table or a name left unbound.
int pre_main(const char* optionString, const Platform::SHostSyscallTable* systemCallTable);
// Runs the process start and main; does not return while the module runs.
// -1 for a null record, and -1 when the system calls are not all bound.
int module_main(const Platform::SModuleArguments* arguments);
// 0; releases nothing.
int exit_module();
}

namespace ModuleEntry {

// ---- process start ----
inline constexpr std::size_t kOptionBufferSize = 1024;
const char* OptionBuffer();
// 1 when the option "DEBUGFILE" is present and does not begin with "0".
int DebugFileSwitch();
// Step 3 of the process start after the memory manager: fills the host
// option values from the option buffer and sets the debug-file switch.
void ReadHostOptions();
int StartProcess(Platform::Word argc, char** argv, char** envp, void* auxv, Platform::Word unused);
// Steps 1 to 19 of main (tests run them without the endless step 20).
void MainStartSequence(int argc, char** argv, char** envp, void* auxv);
[[noreturn]] int main(int argc, char** argv, char** envp, void* auxv);

// ---- protocol application registry ----
struct ProtocolApplicationEntry {
  const char* startName;
  TProtocolStart start;
  const char* stopName;
  TProtocolStop stop;
};
inline constexpr int kMaxProtocolApplications = 5;
// New count 1 to 5, or -1 when five are registered.
int AddProtocolApplication(const ProtocolApplicationEntry& entry);
int RegisterProtocolApplications();
int ProtocolApplicationCount();
void ResetProtocolApplicationsForTest();

// Stand-ins for the dynamic loader, over the registry.
void* dlopen(const char* path, int mode);
void* dlsym(void* handle, const char* name);
int dlclose(void* handle);
const char* dlerror();

// ---- console task ----
int StartRtpConsole();
// Handles one command word as the console loop does (for tests); clears it.
void HandleConsoleCommand(volatile std::int32_t* commandWord);

// ---- TaskSpy ----
#pragma pack(push, 1)
struct TaskSpyRecord {
  std::uint16_t stepId;
  std::uint32_t time;
};
struct TaskSpyNameRow {
  char name[32];
  std::uint16_t stepId;
};
#pragma pack(pop)
static_assert(sizeof(TaskSpyRecord) == 6 && sizeof(TaskSpyNameRow) == 34);
inline constexpr std::uint32_t kTaskSpyRecords = 0x20000;
inline constexpr int kTaskSpyNameRows = 2048;
void TaskSpyInit();
void TaskSpyStart();
int TaskSpyTracePoint(std::uint16_t stepId);
void TaskSpyWriteOut();
std::uint32_t TaskSpyRecordCount();
bool TaskSpyRecording();

// ---- host bindings ----
int BindSystemCalls(const Platform::SHostSyscallRecord* records, std::size_t count);
int HostConsolePrintf(Platform::Word w0, Platform::Word w1, Platform::Word w2, Platform::Word w3,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
int HostRegisterErrorFlag();
int HostStartupSync(int value);
// Services 131, 132, 133, 137, 140 and the wrappers nothing calls.
int HostReadFpgaVersion(std::uint32_t* version);
int HostGetComUBRdetail(std::uint32_t recordId, const std::uint8_t** record, std::uint32_t* length);
// Service 133: the address of the host's start-up state bytes (Platform::kHostStartupStateBytes,
// byte n for state n); 0, or -1 when the host has none (states stays null).
int HostGetStartupStates(const std::uint8_t** states);
int HostBoardService(int request);
// Service 140: gives a buffer taken from a raw Ethernet receive queue back to the host.
int HostFreeBuffer(void* buffer);
int HostService134();
int HostService135();
int HostService136();
int HostService138();
int HostService139();
// Address of the host's console command word, or null (service 143 answered -1).
volatile std::int32_t* HostConsoleCommandWord();
// The eight debug switch words handed over by service 129.
extern volatile std::uint32_t g_DebugSwitches[8];
extern volatile std::uint32_t g_SecondSwitchBlock[8];

// 66.67 MHz time base from the host's performance counter.
std::uint64_t GetTimeBase();
// Tests: a counter source and its frequency in place of the host's.
void SetPerformanceCounterForTest(std::uint64_t (*counter)(), std::uint64_t frequency);

}  // namespace ModuleEntry

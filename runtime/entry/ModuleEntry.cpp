// pre_main, module_main, exit_module, the process start and main.
#include "ModuleEntry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CTaskController.h"
#include "HostOutputBinding.h"
#include "MemMgmt.h"
#include "Platform.h"
#include "STaskParameter.h"
#include "VhxServices.h"

namespace ModuleEntry {
namespace {
char g_OptionBuffer[kOptionBufferSize] = {};
int g_DebugFileSwitch = 0;

struct SProcessArguments {
  int argc = 0;
  char** argv = nullptr;
  char** envp = nullptr;
  void* auxv = nullptr;
} g_Process;

void StartHook() {}

void InitRuntime() {
  // The C library and the operating-system library of this process are the
  // host's; what remains is the memory manager. Static objects are built by
  // the loader before pre_main.
  MemMgmtInit();
  ReadHostOptions();
}

void CallFini() { Platform::Detail::Call(Platform::ESlot::Fini); }

// argv as one block: argc + 1 pointers, then the strings.
char** CopyArgv(int argc, char** argv) {
  std::size_t bytes = (static_cast<std::size_t>(argc) + 1) * sizeof(char*);
  for (int i = 0; i < argc && argv != nullptr; ++i) bytes += std::strlen(argv[i] != nullptr ? argv[i] : "") + 1;
  char** block = static_cast<char**>(std::malloc(bytes));
  if (block == nullptr) return argv;
  char* text = reinterpret_cast<char*>(block + argc + 1);
  for (int i = 0; i < argc; ++i) {
    const char* s = argv != nullptr && argv[i] != nullptr ? argv[i] : "";
    const std::size_t n = std::strlen(s) + 1;
    std::memcpy(text, s, n);
    block[i] = text;
    text += n;
  }
  block[argc] = nullptr;
  return block;
}

char** CopyEnvp(char** envp) {
  std::size_t count = 0;
  while (envp != nullptr && envp[count] != nullptr) ++count;
  char** copy = static_cast<char**>(std::malloc((count + 1) * sizeof(char*)));
  if (copy == nullptr) return envp;
  for (std::size_t i = 0; i < count; ++i) copy[i] = ::strdup(envp[i]);
  copy[count] = nullptr;
  return copy;
}
}  // namespace

const char* OptionBuffer() { return g_OptionBuffer; }
int DebugFileSwitch() { return g_DebugFileSwitch; }

void ReadHostOptions() {
  Simulation::VHX::CModuleOptionValues& options = Simulation::VHX::ModuleOptions();
  options.InitOptionValues(g_OptionBuffer);
  const char* debugFile = options.GetOptionValue("DEBUGFILE");
  g_DebugFileSwitch = debugFile != nullptr && debugFile[0] != '0' ? 1 : 0;
}

int StartProcess(Platform::Word argc, char** argv, char** envp, void* auxv, Platform::Word) {
  StartHook();
  g_Process.argc = static_cast<int>(argc);
  g_Process.argv = argv;
  g_Process.envp = envp;
  g_Process.auxv = auxv;
  BindRuntimeToHost();
  InitRuntime();
  std::atexit(&CallFini);
  g_Process.argv = CopyArgv(g_Process.argc, argv);
  g_Process.envp = CopyEnvp(envp);
  main(g_Process.argc, g_Process.argv, g_Process.envp, g_Process.auxv);
}

void MainStartSequence(int argc, char** argv, char** envp, void*) {
  // Before any step: reports of the start reach the main board too, and
  // every document is built in the memory manager's pools.
  ServiceSystem::InstallErrorSink();
  UseDocumentMemoryManager();
  StartRtpConsole();
  TaskSpyInit();
  TaskSpyTracePoint(0x8000);
  RegisterProtocolApplications();
  TaskSpyTracePoint(0x8001);
  HostRegisterErrorFlag();
  TaskSpyTracePoint(0x8000);
  if (General::CTaskController* controller = General::CTaskController::GetInstance()) {
    controller->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
  }
  HostConsolePrintf(0, 0, 1, 0, "Init the logs \r\n");
  TaskSpyTracePoint(0x8002);
  InitLogs();
  StartFileIoProxy();
  TaskSpyTracePoint(0x8000);
  HostConsolePrintf(0, 0, 1, 0, "Startup the ServiceSystem\n");
  TaskSpyTracePoint(0x8003);
  ServiceSystem::Start();
  TaskSpyTracePoint(0x8000);
  HostConsolePrintf(0, 0, 1, 0, "Communication System is up and running\n");
  if (&RunComStartUp != nullptr) RunComStartUp(argc, argv, envp);
  TaskSpyTracePoint(0x80FF);
}

int main(int argc, char** argv, char** envp, void* auxv) {
  MainStartSequence(argc, argv, envp, auxv);
  for (;;) Platform::taskDelay(100);
}

}  // namespace ModuleEntry

extern "C" {

__attribute__((visibility("default"))) int pre_main(const char* optionString,
                                                    const Platform::SHostSyscallTable* systemCallTable) {
  using ModuleEntry::g_OptionBuffer;
  std::memset(g_OptionBuffer, 0, sizeof g_OptionBuffer);
  if (optionString != nullptr) std::strncpy(g_OptionBuffer, optionString, sizeof g_OptionBuffer - 1);
  if (systemCallTable == nullptr) return -1;
  return ModuleEntry::BindSystemCalls(systemCallTable->records, systemCallTable->count);
}

__attribute__((visibility("default"))) int module_main(const Platform::SModuleArguments* arguments) {
  if (arguments == nullptr) return -1;
  // Without every system call the module would call an empty slot: it does not start.
  if (!Platform::AllSlotsBound()) return -1;
  return ModuleEntry::StartProcess(arguments->argc, arguments->argv, arguments->envp, arguments->auxv,
                                   arguments->unused);
}

__attribute__((visibility("default"))) int exit_module() { return 0; }
}

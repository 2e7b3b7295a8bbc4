// daru-host: loads the module (libdaru.so) with the system's dynamic loader,
// hands it the host kernel's system calls and the option string, runs
// module_main on a task of its own and shows the module's console. Ends on
// SIGINT, SIGTERM, the console command "quit", or when the module exits.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "CDynFsKernel.h"
#include "CKernel.h"
#include "HostAbi.h"
#include "InProcessHost.h"
#include "MsgQ.h"

// Sanitizer builds (g++ and clang) check for leaks before leaving.
#if defined(__SANITIZE_ADDRESS__)
#define DARU_HAVE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DARU_HAVE_LEAK_CHECK 1
#endif
#endif
#ifdef DARU_HAVE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

// The sanitizers' run-time of g++ 12 notes the bounds of each thread's
// dynamic TLS block of the module (loaded with dlopen) at its first use.
// For a block that starts 16 bytes into a page it takes the two words in
// front of it for the block header of an old glibc; they are the sanitizer
// allocator's own chunk header, so the leak checker scans a made-up range
// and faults (whether a block lands there depends on the size of the
// module's TLS). The blocks are heap chunks that the checker reaches through
// each thread's DTV in any case, so their bounds are not noted at all.
// ASAN_OPTIONS still overrides this.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
  return "intercept_tls_get_addr=0";
}
#endif

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: daru-host [--module libdaru.so] [--run-dir DIR] [--module-address A]\n"
               "                 [--mainboard-address A] [--port-move auto|always|never]\n"
               "                 [--board-file FILE] [--goose-interface IF] [--option KEY=VALUE]...\n"
               "                 [--spin-us N]\n"
               "--spin-us: how long a busy task watches for its next wake before it sleeps\n"
               "           (microseconds, default 100; 0: tasks sleep at once)\n"
               "console: 'rtp N' sets the console command word to N, 'signal TASK N' sends signal N\n"
               "         to the module's task TASK, 'dynfs' lists the module's proxied files,\n"
               "         'dynfs PATH' reads one, 'dynfs row N' shows the answer to an open of proxy\n"
               "         table row N, 'memmgnt C [A]' sends command C (argument A) to the module's memory\n"
               "         manager as the kernel side does (0: statistics table and file), 'quit' ends the\n"
               "         host; other lines go to the module's console input.\n");
}

std::atomic<int> g_ExitStatus{0};
Host::CDynFsKernel g_DynFs;

// True when the leak checker of a sanitizer build found memory that nothing
// reaches; false in other builds. It runs when DARU_LEAK_CHECK is set (the
// system tests set it): the checker of g++ 12 can fault on the thread-local
// storage of a module that is left running, so it is asked for, not default.
bool LeakCheck() {
#ifdef DARU_HAVE_LEAK_CHECK
  const char* wanted = std::getenv("DARU_LEAK_CHECK");
  return wanted != nullptr && *wanted != 0 && *wanted != '0' && __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// "memmgnt C [A]": the 5-byte message of the kernel side to the module's
// memory manager (command word, argument byte) on its queue.
void MemoryManagerCommand(Host::CKernel& kernel, const std::string& arguments) {
  unsigned command = 0, argument = 0;
  char rest = 0;
  const int n = std::sscanf(arguments.c_str(), "%u %u %c", &command, &argument, &rest);
  if ((n != 1 && n != 2) || argument > 255) {
    kernel.ConsolePrintf("host: 'memmgnt' needs a command number and an argument of 0 to 255\n");
    return;
  }
  const Platform::MSG_Q_ID queue = Platform::msgQOpen("/MEMMGNT_KERNEL_TO_DARU", 8, 5, 0, 0, nullptr);
  if (queue == 0) {
    kernel.ConsolePrintf("host: memmgnt: the module's memory manager has no queue\n");
    return;
  }
  std::uint8_t message[5];
  const std::uint32_t word = command;
  std::memcpy(message, &word, 4);
  message[4] = static_cast<std::uint8_t>(argument);
  if (Platform::msgQSend(queue, message, sizeof message, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL) != Platform::OK)
    kernel.ConsolePrintf("host: memmgnt: the queue takes no message\n");
  Platform::msgQClose(queue);
}

// Reads the host's standard input: host commands, else module console input.
void ConsoleReader(Host::CKernel& kernel) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit" || line == "exit") {
      ::kill(::getpid(), SIGTERM);
      return;
    }
    if (line == "dynfs" || line.rfind("dynfs ", 0) == 0) {
      g_DynFs.Command(kernel, line.size() > 6 ? line.substr(6) : std::string());
      continue;
    }
    if (line.rfind("memmgnt ", 0) == 0) {
      MemoryManagerCommand(kernel, line.substr(8));
      continue;
    }
    if (line.rfind("rtp ", 0) == 0) {
      char* end = nullptr;
      const long value = std::strtol(line.c_str() + 4, &end, 0);
      if (end != nullptr && *end == '\0') {
        *kernel.ConsoleCommandWord() = static_cast<std::int32_t>(value);
        continue;
      }
      kernel.ConsolePrintf("host: 'rtp' needs a number\n");
      continue;
    }
    if (line.rfind("signal ", 0) == 0) {
      // signal TASK N: a diagnostic command to one of the module's tasks.
      char task[64] = {};
      int signo = 0;
      char rest = 0;
      if (std::sscanf(line.c_str() + 7, "%63s %d %c", task, &signo, &rest) != 2) {
        kernel.ConsolePrintf("host: 'signal' needs a task name and a number\n");
      } else if (!kernel.SignalTask(task, signo)) {
        kernel.ConsolePrintf("host: no signal %d for task '%s'\n", signo, task);
      }
      continue;
    }
    kernel.PushConsoleInput(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Host::SHostSettings settings;
  std::string modulePath = "./libdaru.so";
  std::string options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "daru-host: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--module") modulePath = value();
    else if (arg == "--run-dir") settings.runDirectory = value();
    else if (arg == "--module-address") settings.moduleAddress = value();
    else if (arg == "--mainboard-address") settings.mainboardAddress = value();
    else if (arg == "--board-file") settings.boardFile = value();
    else if (arg == "--goose-interface") settings.gooseInterface = value();
    else if (arg == "--option") options += value() + ";";
    else if (arg == "--spin-us") {
      const std::string v = value();
      char* end = nullptr;
      const unsigned long us = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || us > 10000) {
        std::fprintf(stderr, "daru-host: --spin-us takes 0 to 10000\n");
        return 2;
      }
      settings.spinMicros = static_cast<std::uint32_t>(us);
    }
    else if (arg == "--port-move") {
      const std::string v = value();
      if (v == "auto") settings.portMove = Host::EPortMove::kAuto;
      else if (v == "always") settings.portMove = Host::EPortMove::kAlways;
      else if (v == "never") settings.portMove = Host::EPortMove::kNever;
      else {
        std::fprintf(stderr, "daru-host: --port-move takes auto, always or never\n");
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      std::fprintf(stderr, "daru-host: unknown argument %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }

  // Every thread created from here on leaves these signals to the main thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Host::CKernel& kernel = Host::CKernel::Start(settings);
  kernel.SetExitHandler([](int status) {
    g_ExitStatus = status;
    ::kill(::getpid(), SIGUSR1);
  });
  kernel.ConsolePrintf("host: run directory %s, module %s, main board %s\n", kernel.RunDirectory().c_str(),
                       settings.moduleAddress.c_str(), settings.mainboardAddress.c_str());

  void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "daru-host: cannot load the module: %s\n", ::dlerror());
    return 1;
  }
  using TPreMain = int (*)(const char*, const Platform::SHostSyscallTable*);
  using TModuleMain = int (*)(const Platform::SModuleArguments*);
  using TExitModule = int (*)();
  auto preMain = reinterpret_cast<TPreMain>(::dlsym(module, "pre_main"));
  auto moduleMain = reinterpret_cast<TModuleMain>(::dlsym(module, "module_main"));
  auto exitModule = reinterpret_cast<TExitModule>(::dlsym(module, "exit_module"));
  if (preMain == nullptr || moduleMain == nullptr || exitModule == nullptr) {
    std::fprintf(stderr, "daru-host: %s lacks pre_main, module_main or exit_module\n", modulePath.c_str());
    return 1;
  }

  // The host settings travel in the option string too, for the module to read.
  const std::string optionString = "RUNDIR=" + kernel.RunDirectory() + ";MODULE_ADDRESS=" + settings.moduleAddress +
                                   ";MAINBOARD_ADDRESS=" + settings.mainboardAddress + ";" + options;
  if (optionString.size() > 1023) {
    std::fprintf(stderr, "daru-host: the option string is longer than 1023 characters; the module keeps the first 1023\n");
  }
  const Platform::SHostSyscallTable table = kernel.SyscallTable();
  if (preMain(optionString.c_str(), &table) != 0) {
    std::fprintf(stderr, "daru-host: the module could not bind its system calls; it is not started\n");
    return 1;
  }

  // The kernel's side of the dynamic file system is up before the module
  // starts its file I/O proxy; the host's own calls go to the same kernel.
  Host::BindSlotsFrom(table);
  g_DynFs.Start(kernel);

  static char arg0[] = "DARU";
  static char* moduleArgv[] = {arg0, nullptr};
  static Platform::SModuleArguments arguments{1, moduleArgv, environ, nullptr, 0};
  kernel.SpawnHostTask("tDaruMain", [moduleMain] {
    const int r = moduleMain(&arguments);
    Host::CKernel::Instance()->RequestExit(r);
  });
  std::thread(ConsoleReader, std::ref(kernel)).detach();

  int signo = 0;
  ::sigwait(&stopSignals, &signo);
  const int status = signo == SIGUSR1 ? g_ExitStatus.load() : 0;
  exitModule();
  kernel.ConsolePrintf("host: stopped (%s)\n", signo == SIGINT ? "SIGINT" : signo == SIGTERM ? "SIGTERM" : "module exit");
  std::fflush(stdout);
  // The module's tasks and objects are never torn down: leave without running
  // static destructors under their feet. A sanitizer build first looks for
  // memory of the whole run that nothing reaches any more, which _Exit would
  // skip; a leak makes the exit status 1.
  const bool leaked = LeakCheck();
  std::fflush(stderr);
  std::_Exit(status == 0 && !leaked ? 0 : 1);
}

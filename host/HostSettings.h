// Settings of the simulation host: where the module's files live, which
// loopback addresses it and the main board use, and how the kernel keeps time.
#pragma once

#include <cstdint>
#include <string>

namespace Host {

enum class EPortMove {
  kAuto,    // move a listening port below 1024 to port + 10000 when binding it is refused
  kAlways,  // always move ports below 1024
  kNever,
};

struct SHostSettings {
  // Every module path lives below this directory (created when missing).
  std::string runDirectory = "./run";
  std::string moduleAddress = "127.0.0.1";
  std::string mainboardAddress = "127.0.0.2";
  EPortMove portMove = EPortMove::kAuto;
  // 127.0.0.1 named by the program stands for moduleAddress (the module's own
  // loopback). Main-board programs turn it off: for them 127.0.0.1 is the
  // module at daru-host's default address, a peer.
  bool loopbackIsOwnAddress = true;
  // Ticks advance only through CKernel::AdvanceTicks (tests of time-outs).
  bool manualClock = false;
  // Console output also goes to the process's standard output.
  bool consoleEcho = true;
  // The host offers the console command word (service 143).
  bool consoleCommandWord = true;
  // Board description file; empty: "<runDirectory>/host.cfg" when it exists.
  std::string boardFile;
  // Keep the "/SystemTime" region current from a kernel-clock thread.
  bool systemTimeThread = true;
  // Linux interface of the raw Ethernet device "/eth0/0x88b8/Goose"; empty:
  // GOOSE is off.
  std::string gooseInterface;
  // How long a task that hands work back and forth watches for its next
  // wake before it sleeps, in microseconds; 0: tasks sleep at once.
  std::uint32_t spinMicros = 100;

  // Settings for unit tests: a fresh temporary run directory, removed when the
  // process ends unless DARU_KEEP_RUN=1, no echo (unless
  // the environment sets DARU_HOST_ECHO=1), real clock.
  static SHostSettings ForTests();
};

}  // namespace Host

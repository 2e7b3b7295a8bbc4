// The console command task "RtpConsole": polls the host's command word.
#include "ModuleEntry.h"
#include "Platform.h"

namespace ModuleEntry {
namespace {
volatile std::int32_t* g_CommandWord = nullptr;

void ConsoleLoop(void*) {
  for (;;) {
    if (*g_CommandWord == 0) {
      Platform::taskDelay(60);
      continue;
    }
    HandleConsoleCommand(g_CommandWord);
    Platform::taskDelay(60);
  }
}
}  // namespace

void HandleConsoleCommand(volatile std::int32_t* commandWord) {
  const std::int32_t command = *commandWord;
  switch (command) {
    case 0:
      return;
    case 1:
      Platform::printf("RtpTaskSpyStart command\n");
      TaskSpyStart();
      break;
    case 2:
      Platform::printf("RtpActualTraceItem command: %u\n", TaskSpyRecordCount());
      break;
    case 3:
      Platform::printf("RtpTaskSpyWriteoutBuffer command\n");
      TaskSpyWriteOut();
      break;
    case 4:
      if (&KOR_COM::ModBase::ShowModuleBase != nullptr) KOR_COM::ModBase::ShowModuleBase();
      break;
    default:
      Platform::printf("Unknown command\n");
      break;
  }
  *commandWord = 0;
}

int StartRtpConsole() {
  volatile std::int32_t* word = HostConsoleCommandWord();
  if (word == nullptr) return -1;
  g_CommandWord = word;
  const Platform::TASK_ID tid = Platform::taskSpawn("RtpConsole", 255, 0x1000000, 4096, &ConsoleLoop, nullptr);
  return tid == Platform::TASK_ID_ERROR ? -1 : 0;
}

}  // namespace ModuleEntry

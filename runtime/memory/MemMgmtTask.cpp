// Set-up of the memory manager at process start and its management task,
// which serves the statistics commands of the kernel side.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CMemMgmt.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "MsgQ.h"
#include "RuntimeOs.h"
#include "Task.h"

namespace MemMgmt {

int CMemMgmt::WriteStatisticsFile() const {
  std::string text = FormatStatisticsFile();
  std::string name = GetStatisticsFileName();
  std::string table = FormatStatisticsTable();
  General::RuntimeOs::WriteStdout(table.data(), table.size());
  return General::RuntimeOs::WriteFile(name.c_str(), text.data(), text.size());
}

void CMemMgmt::HandleCommand(std::uint32_t command, std::uint8_t argument, const char* label, int rtp) {
  char line[160];
  switch (command) {
    case 0:
      if (argument != 0) ResetSizeClassStatistics();
      WriteStatisticsFile();
      break;
    case 1: {
      std::snprintf(line, sizeof(line), "\n\n%s:\n", label);
      General::RuntimeOs::WriteStdout(line, std::strlen(line));
      PrintConsumerStatistics(argument);
      break;
    }
    case 2:
      ResetSizeClassStatistics();
      break;
    case 3:
      SetSizeClassStatistics(argument != 0);
      break;
    case 4: {
      std::string text = "\n\n *** Memory information of ";
      text += rtp == 1 ? "DARU ***\n" : (rtp == 2 ? "VRTP ***\n" : "unknown RTP ***\n");
      struct mallinfo2 heap = mallinfo2();
      long figures[6] = {static_cast<long>(heap.fordblks), static_cast<long>(heap.ordblks), -1,
                         static_cast<long>(heap.uordblks), -1, static_cast<long>(heap.usmblks)};
      static const char* const kNames[6] = {"numBytesFree     = %d\n", "numBlocksFree    = %d\n",
                                            "maxBlockSizeFree = %d\n", "numBytesAlloc    = %d\n",
                                            "numBlocksAlloc   = %d\n", "maxBytesAlloc    = %d\n\n"};
      for (int i = 0; i < 6; ++i) {
        std::snprintf(line, sizeof(line), kNames[i], static_cast<int>(figures[i]));
        text += line;
      }
      General::RuntimeOs::WriteStdout(text.data(), text.size());
      break;
    }
    default:
      break;
  }
}

}  // namespace MemMgmt

int MemMgmtTaskEntry(long argument) {
  const char* queueName = argument == 2 ? "/MEMMGNT_KERNEL_TO_VRTP" : "/MEMMGNT_KERNEL_TO_DARU";
  const char* label = argument == 2 ? "Vuln RTP" : "Com RTP";
  Platform::MSG_Q_ID queue = Platform::msgQOpen(queueName, 8, 5, 0, Platform::OM_CREATE, nullptr);
  if (queue == 0) {
    Platform::taskSuspend(0);
    return -1;
  }
  for (;;) {
    std::uint8_t message[5] = {};
    int n = Platform::msgQReceive(queue, message, sizeof(message), Platform::WAIT_FOREVER);
    if (n == 5) {
      std::uint32_t command = 0;
      std::memcpy(&command, message, 4);
      MemMgmt::CMemMgmt::GetInstance().HandleCommand(command, message[4], label, static_cast<int>(argument));
    }
    Platform::taskDelay(10);
  }
}

namespace {
void TaskEntry(void* argument) { MemMgmtTaskEntry(reinterpret_cast<long>(argument)); }
}  // namespace

void MemMgmtInit() {
  char name[64];
  General::RuntimeOs::ProcessName(name, sizeof(name));
  for (char* c = name; *c != 0; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  MemMgmt::CMemMgmt& mm = MemMgmt::CMemMgmt::GetInstance();  // sets the pools up
  bool ok = mm.IsSetUp();
  if (std::strstr(name, "DARU") != nullptr) {
    if (!ok) {
      CallError(5110, 1, 100, "Memory management initialization in DARU failed\n");
      return;
    }
    Platform::taskSpawn("MemMgntDARU", 255, 0x1000000, 8192, &TaskEntry, reinterpret_cast<void*>(1L));
  } else if (std::strstr(name, "VRTP") != nullptr) {
    if (!ok) {
      CallError(5112, 1, 100, "Memory management initialization in VRTP failed\n");
      return;
    }
    Platform::taskSpawn("MemMgntVRTP", 105, 0x1000000, 8192, &TaskEntry, reinterpret_cast<void*>(2L));
  } else if (!ok) {
    CallError(5113, 1, 100, "Memory management initialization for unknown RTP failed\n");
  }
}

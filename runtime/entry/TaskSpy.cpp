// TaskSpy: a start-up timing trace of step ids and time-base stamps.
#include <atomic>
#include <cstring>

#include "ModuleEntry.h"
#include "Platform.h"

namespace ModuleEntry {
namespace {
TaskSpyRecord g_Records[kTaskSpyRecords];
std::atomic<std::uint32_t> g_Count{0};
std::atomic<int> g_Recording{0};

struct SNameTable {
  TaskSpyNameRow rows[kTaskSpyNameRows];
  int count;
  SNameTable() : rows{}, count(0) {
    const struct {
      const char* name;
      std::uint16_t id;
    } initial[] = {{"IDLE", 0x0010},         {"RTP", 0x8000},          {"RTP_Log1", 0x8001},
                   {"RTP_Log2", 0x8002},     {"RTP_Service", 0x8003},  {"RTP_Dtt", 0x8004},
                   {"RTP_IPConf", 0x8005},   {"RTP_Startup", 0x8006},  {"RTP_Session", 0x8007},
                   {"RTP_Dispatch", 0x8008}, {"RTP_Web", 0x8009},      {"RTP_CLink", 0x800A},
                   {"RTP_ComObj", 0x800B},   {"RTP_ExtIf", 0x800C},    {"RTP_BaseScsm", 0x800D},
                   {"RTP_CCF", 0x800E},      {"RTP_Launch", 0x800F},   {"RTP_Health", 0x8010},
                   {"RTP_Stop", 0x80FF}};
    for (const auto& row : initial) {
      std::strncpy(rows[count].name, row.name, sizeof rows[count].name);
      rows[count].stepId = row.id;
      ++count;
    }
  }
};
SNameTable g_Names;

void WriteFile(const char* path, const void* data, std::size_t size) {
  Platform::FILE* f = Platform::fopen(path, "wb");
  if (f == nullptr) return;  // that file is skipped
  Platform::fwrite(data, 1, size, f);
  Platform::fflush(f);
  Platform::fclose(f);
}
}  // namespace

void TaskSpyInit() {
  g_Count = 0;
  g_Recording = 0;
}

void TaskSpyStart() {
  g_Count = 0;
  g_Recording = 1;
}

int TaskSpyTracePoint(std::uint16_t stepId) {
  if (g_Recording.load() == 0) return 0;
  const std::uint32_t index = g_Count.fetch_add(1);
  if (index < kTaskSpyRecords) {
    g_Records[index].stepId = stepId == 0 ? 0x0010 : stepId;
    g_Records[index].time = static_cast<std::uint32_t>(GetTimeBase());
    return 0;
  }
  // Full: the first task to see it stops the recording and writes the files.
  if (g_Recording.exchange(0) != 0) {
    g_Count = kTaskSpyRecords;
    TaskSpyWriteOut();
  }
  return 0;
}

void TaskSpyWriteOut() {
  const std::uint32_t count = std::min(g_Count.load(), kTaskSpyRecords);
  WriteFile("/tffs0/com/TaskSpyTrace.bin", g_Records, count * sizeof(TaskSpyRecord));
  WriteFile("/tffs0/com/TaskSpyBin.cfg", g_Names.rows, static_cast<std::size_t>(g_Names.count) * sizeof(TaskSpyNameRow));
  g_Count = 0;
  Platform::printf("+++ RTP TaskSpy Trace written +++\r\n");
}

std::uint32_t TaskSpyRecordCount() { return std::min(g_Count.load(), kTaskSpyRecords); }
bool TaskSpyRecording() { return g_Recording.load() != 0; }

}  // namespace ModuleEntry

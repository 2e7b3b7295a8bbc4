#include "RuntimeOs.h"

#include <atomic>
#include <cstring>

#include "CallError.h"

namespace General {
namespace RuntimeOs {

namespace {
std::atomic<int> g_NextId{1};
thread_local int t_TaskId = 0;
std::atomic<int> g_ConsoleFile{-1};
}  // namespace

int TaskIdSelf() {
  if (t_TaskId == 0) t_TaskId = g_NextId.fetch_add(1);
  return t_TaskId;
}

bool TaskName(int, char* buffer, std::size_t size) {
  if (buffer != nullptr && size != 0) buffer[0] = 0;
  return false;
}

bool AppendConsoleFile(const char*, std::size_t) { return false; }

}  // namespace RuntimeOs

int GetConsoleFile() { return RuntimeOs::g_ConsoleFile.load(); }
void SetConsoleFile(int fd) { RuntimeOs::g_ConsoleFile.store(fd); }

}  // namespace General

#include "RuntimeOs.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "CallError.h"
#include "IoLib.h"
#include "Slots.h"
#include "Task.h"

namespace General {
namespace RuntimeOs {

namespace {
std::atomic<long> g_NextStandIn{0x7F000000};
thread_local long t_StandInId = 0;
std::atomic<int> g_ConsoleFile{-1};
}  // namespace

long TaskIdSelf() {
  Platform::TASK_ID id = Platform::taskIdSelf();
  if (id != Platform::TASK_ID_ERROR && id != 0) return static_cast<long>(id);
  if (t_StandInId == 0) t_StandInId = g_NextStandIn.fetch_add(1);
  return t_StandInId;
}

bool TaskName(long taskId, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = 0;
  if (!Platform::taskNameGet(taskId, buffer, static_cast<int>(size))) {
    buffer[0] = 0;
    return false;
  }
  buffer[size - 1] = 0;
  return buffer[0] != 0;
}

bool ProcessName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::snprintf(buffer, size, "%s", "DARU");
  return true;
}

int ErrnoGet() { return Platform::errnoGet(); }

void WriteStdout(const char* text, std::size_t length) {
  if (Platform::write(Platform::STD_OUT, text, length) < 0) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
  }
}

bool AppendConsoleFile(const char* text, std::size_t length) {
  int fd = g_ConsoleFile.load();
  if (fd < 0) {
    fd = Platform::open("/tffs0/ramdisk/console.txt", Platform::O_WRONLY | Platform::O_CREAT | Platform::O_APPEND,
                        0644);
    if (fd < 0) return false;
    int expected = -1;
    if (!g_ConsoleFile.compare_exchange_strong(expected, fd)) {
      Platform::close(fd);
      fd = expected;
    }
  }
  return Platform::write(fd, text, length) == static_cast<long>(length);
}

long ReadFile(const char* path, char* buffer, std::size_t size) {
  int fd = Platform::open(path, Platform::O_RDONLY, 0);
  if (fd < 0) return -1;
  std::size_t total = 0;
  while (total < size) {
    long n = Platform::read(fd, buffer + total, size - total);
    if (n < 0) {
      Platform::close(fd);
      return -1;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  buffer[total < size ? total : size - 1] = 0;
  return Platform::close(fd) == Platform::OK ? static_cast<long>(total) : -1;
}

int WriteFile(const char* path, const char* data, std::size_t size) {
  int fd = Platform::open(path, Platform::O_WRONLY | Platform::O_CREAT | Platform::O_TRUNC, 0644);
  if (fd < 0) return -1;
  long n = Platform::write(fd, data, size);
  int rc = Platform::close(fd);
  return n == static_cast<long>(size) && rc == Platform::OK ? 0 : -1;
}

}  // namespace RuntimeOs

int GetConsoleFile() { return RuntimeOs::g_ConsoleFile.load(); }
void SetConsoleFile(int fd) { RuntimeOs::g_ConsoleFile.store(fd); }

}  // namespace General

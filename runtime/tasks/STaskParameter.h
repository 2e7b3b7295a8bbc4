// General::STaskParameter: one row of the task table.
#pragma once

#include <cstdint>

namespace General {

enum ERuntimeEnvironment : std::int32_t {
  RT_ENV_VRTP = 0,
  RT_ENV_SRTP = 1,
  RT_ENV_HWT = 2,
  RT_ENV_DARU = 3,
  RT_ENV_KERNEL = 4,
  RT_ENV_UNKNOWN = 5,
};

inline constexpr std::uint32_t kTaskOptions = 0x1000000;
inline constexpr int kTaskNameSize = 32;

struct STaskParameter {
  std::int32_t priority = 0;
  char name[kTaskNameSize] = {};
  std::uint32_t options = 0;
  std::uint32_t stackSize = 0;
  std::uint32_t reserved[2] = {0, 0};
  std::int32_t runtimeEnvironment = RT_ENV_UNKNOWN;
  std::uint32_t flagWord = 1;

  // Fills the row from the four text fields of a task list line: decimal
  // priority, name (cut to 31 characters), hexadecimal stack size, runtime
  // environment name. True when the row is usable (priority not 0, known
  // environment, every field present).
  bool InitFromStrings(const char* priority, const char* name, const char* stackSize, const char* environment);
};

// The compiled-in task table of the device (74 rows).
extern const STaskParameter kTaskTable[];
inline constexpr int kTaskTableRows = 74;
inline constexpr std::uint32_t kMinTaskStack = 4096;
inline constexpr std::uint32_t kMaxTaskStack = 0x16000;

}  // namespace General

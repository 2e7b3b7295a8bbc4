// The few operating-system services the error report and the debug trace
// need, kept in one place so that those two work from the first moment of the
// process (before any task object exists).
#pragma once

#include <cstddef>

namespace General {
namespace RuntimeOs {

// Operating-system id of the calling task (0 when the platform cannot tell).
int TaskIdSelf();
// Name of the task, copied into buffer (at most size - 1 characters);
// false when the task has no name.
bool TaskName(int taskId, char* buffer, std::size_t size);

// Appends text to the start-up console file "/tffs0/ramdisk/console.txt",
// opening it for appending on first use; false when it cannot be opened.
bool AppendConsoleFile(const char* text, std::size_t length);

}  // namespace RuntimeOs
}  // namespace General

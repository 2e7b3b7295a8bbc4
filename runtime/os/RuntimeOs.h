// The few operating-system services that the error report, the debug trace
// and the task table need, in one place. Each works (with a sound stand-in)
// also where the platform is not bound, as in unit tests of other components
// that never start the host kernel.
#pragma once

#include <cstddef>

namespace General {
namespace RuntimeOs {

// Operating-system id of the calling task (a process-unique stand-in when
// the platform cannot tell).
long TaskIdSelf();
// Name of the task, copied into buffer; false when the task has no name.
bool TaskName(long taskId, char* buffer, std::size_t size);
// Name of the module's process ("DARU": the simulation host runs the module
// as the communication runtime environment).
bool ProcessName(char* buffer, std::size_t size);
// The calling task's error number.
int ErrnoGet();

// Text to the process's standard output.
void WriteStdout(const char* text, std::size_t length);
// Appends text to the start-up console file "/tffs0/ramdisk/console.txt",
// opening it for appending on first use; false when it cannot be opened.
bool AppendConsoleFile(const char* text, std::size_t length);
// Reads a whole file into buffer (at most size bytes); bytes read or -1.
long ReadFile(const char* path, char* buffer, std::size_t size);
// Writes a whole file (created or truncated); 0 or -1.
int WriteFile(const char* path, const char* data, std::size_t size);

}  // namespace RuntimeOs
}  // namespace General

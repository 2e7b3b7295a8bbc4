// The one error report of the program and the debug trace.
//
// CallError(errorId, response, severity, format, ...): writes an error record
// to the host text-trace service "CallError" (two lines), optionally copies it
// to the host console and hands it to the registered error sink. Reports from
// all tasks are serialised; a report made by the task that is already inside
// CallError (for example from the sink) is dropped. Any task may call it.
//
// TracePrintf(format, ...): prints "<task>---TRACE--- : <text>\r\n" on the
// process's standard output and, while the console-save switch is 1, appends
// "[<task>] <text>\r\n" to "/tffs0/ramdisk/console.txt". Each call formats into
// its own bounded buffers, so concurrent and nested traces never share one.
#pragma once

#include <cstdarg>

void CallError(int errorId, int response, int severity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void CallErrorV(int errorId, int response, int severity, const char* format, va_list args);

int TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a failed assertion (error 5257) and lets execution go on.
// 0 for a null expression (no report), else 1.
int AssertReport(const char* expression, const char* file, const char* function, int line);

// Called where a null pointer is found; does nothing.
void NullCheckHook(const char* text, long value);

// Report helper of the templates: CallError(0, response, 100,
// "Function: %s  Line: %i", function, line).
void ReportFunctionLine(int response, const char* function, int line);

namespace General {

// Where an error record goes besides the trace: the trace tunnel to the main
// board registers itself here. Called inside the report lock.
class IErrorSink {
 public:
  virtual ~IErrorSink() = default;
  virtual void ReportError(int errorId, int response, int severity, int taskId, const char* moduleName,
                           const char* taskName, const char* message) = 0;
};

void SetErrorSink(IErrorSink* sink);
IErrorSink* GetErrorSink();

// Switches of the error report and the debug trace (Part of the host's
// switch block; the host and the module base may change them at any time).
extern volatile int g_CallErrorConsoleCopy;  // 1 at load: copy reports to the host console
extern volatile int g_ConsoleSaveSwitch;     // 1 at load: TracePrintf copies into console.txt

// The console file shared with the module base; opened on demand.
// Returns the open handle (a Platform file descriptor) or -1.
int GetConsoleFile();
// The module base opens the file itself and hands it over (-1 closes nothing).
void SetConsoleFile(int fd);

}  // namespace General

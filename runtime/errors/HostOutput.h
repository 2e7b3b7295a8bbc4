// The host services the error report and the trace write to.
//
// The module entry binds these to the simulation host (text-trace services and
// the console service); until it does, trace lines go to the process's
// standard error and console text to standard output. Tests install their own
// to capture what is written.
#pragma once

namespace General {

class IHostOutput {
 public:
  virtual ~IHostOutput() = default;
  // One line to the host text-trace service "service" (for example "CallError"
  // or "Trace"); reportId is the id the module gives a service it creates
  // itself (9 for "CallError", 10 for "Trace").
  virtual void TraceLine(const char* service, int reportId, const char* line) = 0;
  // Text to the host console (dynamic service 128 with the leading words
  // 0, 0, 0, 0).
  virtual void ConsolePrint(const char* text) = 0;
};

// Null restores the default output.
void SetHostOutput(IHostOutput* output);
IHostOutput& GetHostOutput();

// The 66.67 MHz time base of the host (low 32 bits are printed by the error
// report). The module entry installs the host's; default 0.
using TimeBaseFunction = unsigned long long (*)();
void SetTimeBaseFunction(TimeBaseFunction function);
unsigned long long ReadTimeBase();

}  // namespace General

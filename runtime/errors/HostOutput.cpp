#include "HostOutput.h"

#include <atomic>
#include <cstdio>

namespace General {

namespace {

class CDefaultHostOutput : public IHostOutput {
 public:
  void TraceLine(const char* service, int, const char* line) override {
    std::fprintf(stderr, "[%s] %s\n", service, line);
  }
  void ConsolePrint(const char* text) override {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
};

CDefaultHostOutput g_DefaultOutput;
std::atomic<IHostOutput*> g_Output{nullptr};
std::atomic<TimeBaseFunction> g_TimeBase{nullptr};

}  // namespace

void SetHostOutput(IHostOutput* output) { g_Output.store(output); }

IHostOutput& GetHostOutput() {
  IHostOutput* out = g_Output.load();
  return out != nullptr ? *out : g_DefaultOutput;
}

void SetTimeBaseFunction(TimeBaseFunction function) { g_TimeBase.store(function); }

unsigned long long ReadTimeBase() {
  TimeBaseFunction f = g_TimeBase.load();
  return f != nullptr ? f() : 0;
}

}  // namespace General

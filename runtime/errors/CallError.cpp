#include "CallError.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CErrorRecord.h"
#include "RuntimeOs.h"

namespace General {

volatile int g_CallErrorConsoleCopy = 1;
volatile int g_ConsoleSaveSwitch = 1;

namespace {
std::atomic<IErrorSink*> g_Sink{nullptr};

// The report lock: recursive, so that only a nested report of the same task
// reaches the busy flag; every other task waits here. It is the runtime's own
// so that reports work from the first moment of the process, before (and
// without) a bound platform.
class CReportLock {
 public:
  void Lock() {
    long self = RuntimeOs::TaskIdSelf();
    if (m_Owner.load(std::memory_order_acquire) == self) {
      ++m_Depth;
      return;
    }
    long none = 0;
    while (!m_Owner.compare_exchange_weak(none, self, std::memory_order_acquire)) {
      none = 0;
      std::this_thread::yield();
    }
    m_Depth = 1;
  }
  void Unlock() {
    if (--m_Depth == 0) m_Owner.store(0, std::memory_order_release);
  }

 private:
  std::atomic<long> m_Owner{0};
  int m_Depth = 0;
};

CReportLock g_ReportLock;
bool g_Busy = false;
}  // namespace

void SetErrorSink(IErrorSink* sink) { g_Sink.store(sink); }
IErrorSink* GetErrorSink() { return g_Sink.load(); }

}  // namespace General

void CallErrorV(int errorId, int response, int severity, const char* format, va_list args) {
  General::g_ReportLock.Lock();
  if (General::g_Busy) {
    General::g_ReportLock.Unlock();
    return;
  }
  General::g_Busy = true;
  CErrorRecord record(errorId, response, severity, nullptr, 0, nullptr, nullptr, 0, 0, CErrorRecord::kCallErrorKind);
  record.FormatMessage(format, args);
  record.WriteToTrace();
  if (General::IErrorSink* sink = General::GetErrorSink()) {
    sink->ReportError(record.GetErrorId(), record.GetResponse(), record.GetSeverity(), record.GetTaskId(),
                      record.GetModuleName(), record.GetTaskName(), record.GetMessage());
  }
  General::g_Busy = false;
  General::g_ReportLock.Unlock();
}

void CallError(int errorId, int response, int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CallErrorV(errorId, response, severity, format, args);
  va_end(args);
}

void ReportFunctionLine(int response, const char* function, int line) {
  CallError(0, response, 100, "Function: %s  Line: %i", function, line);
}

int TracePrintf(const char* format, ...) {
  if (format == nullptr || std::strlen(format) > 1021) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) return 0;
  char name[32];
  bool named = General::RuntimeOs::TaskName(General::RuntimeOs::TaskIdSelf(), name, sizeof(name)) && name[0] != 0;
  char line[1100];
  int m = std::snprintf(line, sizeof(line), "%s---TRACE--- : %s\r\n", named ? name : "RTPMain", text);
  if (m > 0) {
    std::size_t len = static_cast<std::size_t>(m) < sizeof(line) ? static_cast<std::size_t>(m) : sizeof(line) - 1;
    General::RuntimeOs::WriteStdout(line, len);
  }
  if (General::g_ConsoleSaveSwitch == 1 && text[0] != 0) {
    char fileLine[1024];
    int k = std::snprintf(fileLine, sizeof(fileLine), "[%-13s] %s\r\n", named ? name : "???", text);
    if (k > 0) {
      std::size_t len = static_cast<std::size_t>(k) < sizeof(fileLine) ? static_cast<std::size_t>(k) : sizeof(fileLine) - 1;
      General::RuntimeOs::AppendConsoleFile(fileLine, len);
    }
  }
  return n;
}

int AssertReport(const char* expression, const char* file, const char* function, int line) {
  if (expression == nullptr) return 0;
  CallError(5257, 1, 100, "Assertion failed: \"%s\" (line %d in \"%s\", %s)", expression, line,
            file != nullptr ? file : "", function != nullptr ? function : "");
  return 1;
}

void NullCheckHook(const char*, long) {}

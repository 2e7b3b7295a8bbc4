// Test helpers: capture what the error report and the trace write.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "CallError.h"
#include "HostOutput.h"

namespace RuntimeTest {

class CCapturedOutput : public General::IHostOutput {
 public:
  CCapturedOutput() { General::SetHostOutput(this); }
  ~CCapturedOutput() override { General::SetHostOutput(nullptr); }

  void TraceLine(const char* service, int, const char* line) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(std::string(service) + "|" + line);
  }
  void ConsolePrint(const char* text) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Console.push_back(text);
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
  }
  std::vector<std::string> Console() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Console;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
    m_Console.clear();
  }
  // Number of error-message lines (" ErrorMsg: ...") that contain text.
  int CountMessages(const std::string& text) {
    int n = 0;
    for (const std::string& l : Lines()) {
      if (l.find("| ErrorMsg: ") != std::string::npos && l.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  int CountHeaders(const std::string& text) {
    int n = 0;
    for (const std::string& l : Lines()) {
      if (l.rfind("CallError|CallError(", 0) == 0 && l.find(text) != std::string::npos) ++n;
    }
    return n;
  }

 private:
  std::mutex m_Mutex;
  std::vector<std::string> m_Lines;
  std::vector<std::string> m_Console;
};

}  // namespace RuntimeTest

// Support of the log framework's tests: captured error reports, a scratch
// directory per test, entries with a text body.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CLogEntry.h"
#include "CLogOs.h"
#include "InProcessHost.h"

namespace LogTest {

struct SReport {
  int id;
  std::string text;
};

inline std::mutex& ReportMutex() {
  static std::mutex m;
  return m;
}
inline std::vector<SReport>& Reports() {
  static std::vector<SReport> r;
  return r;
}
inline void Observe(int id, const char* text) {
  std::lock_guard<std::mutex> guard(ReportMutex());
  Reports().push_back({id, text != nullptr ? text : ""});
}
inline bool Reported(int id) {
  std::lock_guard<std::mutex> guard(ReportMutex());
  return std::any_of(Reports().begin(), Reports().end(), [id](const SReport& r) { return r.id == id; });
}

// The host path of a module path.
inline std::string HostPath(const std::string& modulePath) {
  return Host::BindInProcess().RunDirectory() + modulePath;
}

// Scratch directory named after the running test, emptied at the start.
class CLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(ReportMutex());
      Reports().clear();
    }
    FirmwareBase::ApplicationFramework::Log::Os::SetErrorObserver(&Observe);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Short relative names: log file names are limited to 96 characters.
    char tag[48];
    snprintf(tag, sizeof tag, "/tffs0/t/%016zx",
             std::hash<std::string>{}(std::string(info->test_suite_name()) + "." + info->name()));
    m_Dir = tag;
    std::filesystem::remove_all(HostPath(m_Dir));
    std::filesystem::create_directories(HostPath(m_Dir));
  }
  void TearDown() override { FirmwareBase::ApplicationFramework::Log::Os::SetErrorObserver(nullptr); }

  // Module path of a scratch file (below the host's run directory).
  std::string Path(const std::string& name) const { return m_Dir + "/" + name; }

  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(HostPath(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string m_Dir;
};

// An entry of `size` bytes (header included) whose body is `text` padded with '.'.
inline FirmwareBase::CLogEntry TextEntry(size_t size, const std::string& text, uint64_t time = 0,
                                         uint16_t type = 0x1101) {
  FirmwareBase::CLogEntry e;
  e.SetSize(static_cast<uint16_t>(size));
  e.SetType(type);
  e.SetTimeStamp(time != 0 ? time : (uint64_t{1700000000} << 32) | 0x7F);
  size_t body = size > 16 ? size - 16 : 0;
  body = std::min(body, FirmwareBase::CLogEntry::kBufferSize - 16);
  std::memset(e.GetBody(), '.', body);
  std::memcpy(e.GetBody(), text.data(), std::min(body, text.size()));
  return e;
}

inline std::string BodyText(const FirmwareBase::CLogEntry& e) {
  std::string s(reinterpret_cast<const char*>(e.GetBody()), e.GetBodySize());
  return s.substr(0, s.find('.'));
}

// Runs the independent decoder over a file; answers its exit status and output.
inline int Decode(const std::string& path, std::string& output) {
  std::string cmd = std::string("python3 ") + LOG_DECODER + " '" + HostPath(path) + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  output.clear();
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace LogTest

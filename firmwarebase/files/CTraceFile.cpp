#include "CTraceFile.h"

#include <cstdlib>
#include <string>

#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

bool SplitServiceName(const std::string& name, std::string& second, int& id, std::string& first) {
  size_t p3 = name.rfind('/');
  if (p3 == std::string::npos || p3 == 0) return false;
  size_t p2 = name.rfind('/', p3 - 1);
  if (p2 == std::string::npos || p2 == 0) return false;
  size_t p1 = name.rfind('/', p2 - 1);
  if (p1 == std::string::npos) return false;
  first = name.substr(p3 + 1);
  std::string idText = name.substr(p2 + 1, p3 - p2 - 1);
  second = name.substr(p1 + 1, p2 - p1 - 1);
  if (idText.empty() || first.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(idText.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  id = static_cast<int>(value);
  return true;
}

CTraceFile::CTraceFile(const SFileNameRecord& name) : CFileObject(name) {
  std::string second, first;
  int id = 0;
  if (SplitServiceName(name.name, second, id, first)) {
    m_Service = Os::TraceServiceOpen(first.c_str(), second.c_str(), id);
  }
  if (m_Service == nullptr) {
    m_LastStatus = kStatusNoResource;
    Os::ReportError(1073, 0, 100, nullptr);
  }
}

CTraceFile::~CTraceFile() { Os::TraceServiceClose(m_Service); }

TStatus CTraceFile::Write(const void* buffer, uint32_t length, uint32_t* done) {
  if (m_Service == nullptr) return m_LastStatus = kStatusNoResource;
  if (buffer == nullptr) return m_LastStatus = kStatusBadArgument;
  std::string line(static_cast<const char*>(buffer), length);
  Os::TraceServiceWriteLine(m_Service, line.c_str());
  if (done != nullptr) *done = length;
  return m_LastStatus = kStatusOk;
}

}  // namespace FirmwareBase::ApplicationFramework::Log

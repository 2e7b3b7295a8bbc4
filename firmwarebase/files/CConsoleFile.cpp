#include "CConsoleFile.h"

#include <cstring>

#include "CTraceFile.h"

namespace FirmwareBase::ApplicationFramework::Log {

CConsoleFile::CConsoleFile(const SFileNameRecord& name) : CFileObject(name) {
  std::string second, first;
  int id = 0;
  if (SplitServiceName(name.name, second, id, first)) {
    m_Service = Os::ConsoleServiceOpen(first.c_str(), second.c_str(), id);
  }
  if (m_Service == nullptr) {
    m_LastStatus = kStatusNoResource;
    Os::ReportError(2717, 0, 100, nullptr);
  }
}

CConsoleFile::~CConsoleFile() { Os::ConsoleServiceClose(m_Service); }

void CConsoleFile::OnCommand(const char* command) {
  if (command == nullptr) return;
  size_t n = std::strlen(command);
  Os::ConsoleServiceWrite(m_Service, command, n);
  Os::CScopedLock guard(m_LineLock);
  if (m_Line.size() + n <= kLineSize) m_Line.append(command, n);
}

TStatus CConsoleFile::Read(void* buffer, uint32_t length, uint32_t* done) {
  if (m_Service == nullptr) return m_LastStatus = kStatusNoResource;
  if (buffer == nullptr || done == nullptr || length == 0) return m_LastStatus = kStatusBadArgument;
  {
    Os::CScopedLock guard(m_LineLock);
    m_Line.clear();
  }
  std::string line;
  for (;;) {
    {
      Os::CScopedLock guard(m_LineLock);
      if (m_Line.size() >= length || m_Line.find('\r') != std::string::npos) {
        line = m_Line;
        break;
      }
    }
    char command[kLineSize + 2];
    int n = Os::ConsoleServiceRead(m_Service, command, kLineSize + 1, 100);
    if (n < 0) return m_LastStatus = kStatusFileFailed;
    if (n > static_cast<int>(kLineSize)) n = static_cast<int>(kLineSize);
    if (n > 0) {
      command[n] = '\r';
      command[n + 1] = '\0';
      OnCommand(command);
    }
  }
  size_t cr = line.find('\r');
  if (cr != std::string::npos) line.resize(cr);
  size_t n = std::min<size_t>(line.size(), length);
  char* out = static_cast<char*>(buffer);
  std::memcpy(out, line.data(), n);
  if (n < length) out[n] = '\0';
  else out[length - 1] = '\0';
  *done = static_cast<uint32_t>(n < length ? n : length - 1);
  return m_LastStatus = kStatusOk;
}

TStatus CConsoleFile::Write(const void* buffer, uint32_t length, uint32_t* done) {
  if (m_Service == nullptr) return m_LastStatus = kStatusNoResource;
  if (buffer == nullptr) return m_LastStatus = kStatusBadArgument;
  const char* text = static_cast<const char*>(buffer);
  if (length == 0) {
    Os::ConsoleServiceWrite(m_Service, text, std::strlen(text));
  } else {
    Os::ConsoleServiceWrite(m_Service, text, length);
    Os::ConsoleServiceWrite(m_Service, "\r\n", 2);
  }
  if (done != nullptr) *done = length;
  return m_LastStatus = kStatusOk;
}

}  // namespace FirmwareBase::ApplicationFramework::Log

#include "CPipeEvent.h"

#include "CallError.h"
#include "IoLib.h"

namespace General {

namespace {
void Report(int errorId) { CallError(errorId, 0, 100, " "); }
}  // namespace

CPipeEvent::CPipeEvent() : CSelector(-1), m_Tried(false), m_Created(false) {}

CPipeEvent::~CPipeEvent() {
  m_File.Close();
  m_Device.Delete();
}

bool CPipeEvent::Create(const char* pipeName) {
  if (m_Tried) return m_Created;
  m_Tried = true;
  if (!m_Device.Create(pipeName, 100, 1)) {
    CallError(3155, 0, 100, "pipeName='%s'", pipeName != nullptr ? pipeName : "");
    return false;
  }
  if (!m_File.Open(pipeName, Platform::O_RDWR)) {
    CallError(3156, 0, 100, "pipeName='%s'", pipeName);
    return false;
  }
  m_Created = true;
  return true;
}

bool CPipeEvent::Signal() {
  char b = 1;
  if (m_File.Write(&b, 1) != 1) {
    Report(3158);
    return false;
  }
  return true;
}

bool CPipeEvent::Wait() {
  if (m_Created) AddReadDescriptor(m_File.GetDescriptor());
  bool ready = CSelector::Wait();
  if (m_Created && ready && IsReadableDescriptor(m_File.GetDescriptor())) {
    char b = 0;
    if (m_File.Read(&b, 1) != 1) Report(3157);
    return false;
  }
  return ready;
}

}  // namespace General

#include "CPipeDevice.h"

#include "CallError.h"
#include "Pipe.h"

namespace General {

namespace {
void Report(int errorId) { CallError(errorId, 0, 100, " "); }
}  // namespace

CPipeDevice::CPipeDevice(const char* name, int messages, int bytes) : m_Name(nullptr) { Create(name, messages, bytes); }

bool CPipeDevice::Create(const char* name, int messages, int bytes) {
  if (name == nullptr) {
    Report(3161);
    return false;
  }
  if (Platform::pipeDevCreate(name, messages, bytes) != Platform::OK) {
    CallError(3162, 0, 100, "name='%s'", name);
    return false;
  }
  m_Name = name;
  return true;
}

bool CPipeDevice::Delete() {
  if (m_Name == nullptr) return true;
  bool ok = Platform::pipeDevDelete(m_Name, true) == Platform::OK;
  if (!ok) CallError(3163, 0, 100, "m_Name='%s'", m_Name);
  m_Name = nullptr;
  return ok;
}

}  // namespace General

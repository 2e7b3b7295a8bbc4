#include "CTimerObject.h"

namespace FirmwareBase::ApplicationFramework::Log {

CTimerObject::CTimerObject(const STaskRecord& record, std::function<void()> body, uint32_t defaultMs,
                           bool periodic)
    : m_Record(record), m_Body(std::move(body)), m_DefaultMs(defaultMs), m_Periodic(periodic) {
  m_State = kCreated;
}

CTimerObject::~CTimerObject() {
  if (m_HasTask) {
    m_Quit = true;
    m_Armed.Signal();
    m_Quitted.Wait(2000);
  }
}

TStatus CTimerObject::Start(uint32_t milliseconds) {
  int state = m_State.load();
  if (state != kCreated && state != kStopped) return kStatusWrongState;
  if (!m_HasTask) {
    long id = Os::TaskSpawn("tLogTimer", static_cast<int>(m_Record.priority), 0, 8192,
                            [](void* self) { static_cast<CTimerObject*>(self)->Loop(); }, this);
    if (id == -1) {
      m_State = kFailed;
      return SystemStatus(Os::Errno());
    }
    m_HasTask = true;
  }
  m_DelayMs = milliseconds != 0 ? milliseconds : m_DefaultMs;
  m_State = kRunning;
  m_Armed.Signal();
  return kStatusOk;
}

TStatus CTimerObject::Stop() {
  int expected = kRunning;
  if (!m_State.compare_exchange_strong(expected, kStopped)) return kStatusWrongState;
  m_Armed.Signal();
  return kStatusOk;
}

void CTimerObject::Loop() {
  while (!m_Quit.load()) {
    m_Armed.Wait(-1);
    while (!m_Quit.load() && m_State.load() == kRunning) {
      uint32_t delay = m_DelayMs.load();
      if (m_Armed.Wait(static_cast<int>(delay))) continue;  // re-armed or stopped
      if (m_State.load() != kRunning) break;
      if (m_Body) m_Body();
      if (!m_Periodic) {
        int expected = kRunning;
        m_State.compare_exchange_strong(expected, kStopped);
      }
    }
  }
  m_Quitted.Signal();
}

}  // namespace FirmwareBase::ApplicationFramework::Log

#include "CTaskObject.h"

#include <algorithm>

#include "LogStringIds.h"

namespace FirmwareBase::ApplicationFramework::Log {

CTaskManager& CTaskManager::GetInstance() {
  static CTaskManager* s_instance = new CTaskManager;
  return *s_instance;
}

void CTaskManager::Add(CTaskObject* task) {
  Os::CScopedLock guard(m_Lock);
  m_Tasks.push_back(task);
}

TStatus CTaskManager::Remove(CTaskObject* task) {
  Os::CScopedLock guard(m_Lock);
  auto it = std::find(m_Tasks.begin(), m_Tasks.end(), task);
  if (it == m_Tasks.end()) return kStatusNotRegistered;
  m_Tasks.erase(it);
  return kStatusOk;
}

size_t CTaskManager::Count() {
  Os::CScopedLock guard(m_Lock);
  return m_Tasks.size();
}

CTaskObject::CTaskObject(const STaskRecord& record, std::function<void()> body)
    : m_Record(record), m_Body(std::move(body)) {
  if (m_Record.options == 0) m_Record.options = kDefaultOptions;
  CTaskManager::GetInstance().Add(this);
  Spawn();
  Os::TaskDelayTicks(2);
}

CTaskObject::~CTaskObject() {
  CTaskManager::GetInstance().Remove(this);
  if (m_TaskId != -1 && m_State.load() != kReturned) Os::TaskDelete(m_TaskId);
}

TStatus CTaskObject::Spawn() {
  if (m_State.load() != kCreated && m_State.load() != kReturned) return m_LastStatus = kStatusWrongState;
  std::string name = StringIdText(m_Record.nameId);
  long id = Os::TaskSpawn(name.c_str(), static_cast<int>(m_Record.priority),
                          static_cast<int>(m_Record.options), static_cast<int>(m_Record.stackSize),
                          &CTaskObject::Entry, this);
  if (id == -1) {
    m_State = kFailed;
    return m_LastStatus = SystemStatus(Os::Errno());
  }
  m_TaskId = id;
  m_State = kSpawned;
  return m_LastStatus = kStatusOk;
}

void CTaskObject::Entry(void* argument) {
  auto* self = static_cast<CTaskObject*>(argument);
  self->m_Activate.Wait(-1);
  self->m_State = kRunning;
  self->m_Started.Signal();
  self->Run();
  self->m_State = kReturned;
  self->m_Finished.Signal();
}

void CTaskObject::Run() {
  if (m_Body) m_Body();
}

TStatus CTaskObject::Start(int timeoutMs) {
  int state = m_State.load();
  if (state == kReturned) {
    TStatus s = Spawn();
    if (s != kStatusOk) return s;
  } else if (state != kSpawned) {
    return m_LastStatus = kStatusWrongState;
  }
  m_Activate.Signal();
  Os::TaskDelayTicks(2);
  if (timeoutMs != 0) {
    if (m_State.load() != kRunning && m_State.load() != kReturned && !m_Started.Wait(timeoutMs)) {
      return m_LastStatus = kStatusTimeout;
    }
  }
  return m_LastStatus = kStatusOk;
}

TStatus CTaskObject::WaitFinished(int timeoutMs) {
  if (m_State.load() != kRunning) return kStatusWrongState;
  if (timeoutMs != 0 && !m_Finished.Wait(timeoutMs)) return kStatusTimeout;
  return kStatusOk;
}

bool CTaskObject::WaitWork(int timeoutMs) { return m_Work.Wait(timeoutMs); }

void CTaskObject::Trigger() { m_Work.Signal(); }

TStatus CTaskObject::Suspend() {
  int expected = kRunning;
  return m_State.compare_exchange_strong(expected, kSuspended) ? kStatusOk : kStatusWrongState;
}

TStatus CTaskObject::Resume() {
  int expected = kSuspended;
  return m_State.compare_exchange_strong(expected, kRunning) ? kStatusOk : kStatusWrongState;
}

TStatus CTaskObject::GetPriority(int& priority) const {
  if (m_TaskId == -1) return kStatusWrongState;
  return Os::TaskPriorityGet(m_TaskId, priority) == 0 ? kStatusOk : SystemStatus(Os::Errno());
}

TStatus CTaskObject::SetPriority(int priority) {
  if (m_TaskId == -1) return kStatusWrongState;
  return Os::TaskPrioritySet(m_TaskId, priority) == 0 ? kStatusOk : SystemStatus(Os::Errno());
}

TStatus CTaskObject::Delete() {
  if (m_TaskId == -1 || m_State.load() == kCreated) return kStatusWrongState;
  if (m_State.load() != kReturned) Os::TaskDelete(m_TaskId);
  m_TaskId = -1;
  m_State = kCreated;
  return kStatusOk;
}

void CTaskObject::Sleep(int milliseconds) {
  static const int s_rate = Os::ClockRate();
  if (milliseconds < 0) {
    for (;;) Os::TaskDelayTicks(s_rate);
  }
  Os::TaskDelayTicks(static_cast<int>(static_cast<long>(milliseconds) * s_rate / 1000));
}

}  // namespace FirmwareBase::ApplicationFramework::Log

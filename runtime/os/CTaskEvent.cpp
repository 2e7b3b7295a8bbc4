#include "CTaskEvent.h"

#include "CMutex.h"
#include "CScopedLock.h"
#include "CallError.h"
#include "Event.h"
#include "MemMgmt.h"
#include "OsTicks.h"
#include "Task.h"

namespace General {

namespace {

struct SOwner {
  long taskId;
  std::uint32_t bits;
};

constexpr int kOwnerTableSize = 256;
constexpr std::uint32_t kHighestBit = 0x1000000;

struct SOwnerTable {
  CMutex mutex{false};
  SOwner entries[kOwnerTableSize] = {};
  int used = 0;

  // The entry of the task, or null; creates it when create is set and the
  // table has room.
  SOwner* Find(long taskId, bool create) {
    for (int i = 0; i < used; ++i) {
      if (entries[i].taskId == taskId) return &entries[i];
    }
    if (!create || used >= kOwnerTableSize) return nullptr;
    entries[used] = SOwner{taskId, 0};
    return &entries[used++];
  }
};

SOwnerTable& Table() {
  static SOwnerTable* table = new (MemConsumer::MEM_OSWRAPPER, MemPool::NoDelete_C) SOwnerTable;
  return *table;
}

}  // namespace

int CTaskEventBase::GetOwnerTaskCount() {
  CScopedLock lock(Table().mutex);
  return Table().used;
}

bool CTaskEventBase::AttachTo(long taskId) {
  if (taskId == m_TaskId) return true;
  Release();
  m_TaskId = taskId;
  return Assign();
}

bool CTaskEventBase::AttachToCurrentTask() { return AttachTo(Platform::taskIdSelf()); }

bool CTaskEventBase::AttachToTask(const TBasicString<char>& taskName) {
  Platform::TASK_ID id = Platform::taskNameToId(taskName.GetText());
  if (id == Platform::TASK_ID_ERROR) return false;
  return AttachTo(id);
}

std::uint32_t CTaskEventBase::CommulateEvents(int count, std::uint32_t* events, bool clear) {
  if (events == nullptr) {
    if (count != 0) {
      AssertReport("(events != NULL)", ".\\Src\\CTaskEvent", "General::CTaskEventBase::CommulateEvents", 152);
    }
    return 0;
  }
  std::uint32_t all = 0;
  for (int i = 0; i < count; ++i) {
    all |= events[i];
    if (clear) events[i] = 0;
  }
  return all;
}

bool CTaskEventBase::InternalAssignEvents(int count, std::uint32_t* events) {
  if (!IsAssigned()) {
    CallError(4533, 0, 100, " ");
    return false;
  }
  SOwnerTable& table = Table();
  CScopedLock lock(table.mutex);
  SOwner* owner = table.Find(m_TaskId, true);
  if (owner == nullptr) {
    // The 257th task: refused rather than written beyond the table.
    CallError(4532, 0, 100, "event ownership table full (%d tasks), task 0x%08lx gets no event", kOwnerTableSize,
              m_TaskId);
    return false;
  }
  if (events == nullptr) {
    AssertReport("(events != NULL)", ".\\Src\\CTaskEvent", "General::CTaskEventBase::InternalAssignEvents", 178);
    return false;
  }
  std::uint32_t owned = owner->bits & ~CommulateEvents(count, events, true);
  std::uint32_t chosen[32] = {};
  for (int i = 0; i < count && i < 32; ++i) {
    std::uint32_t bit = 1;
    while (bit <= kHighestBit && (owned & bit) != 0) bit <<= 1;
    if (bit > kHighestBit) {
      CallError(4532, 0, 100, " ");
      return false;  // the entry keeps the bits it had
    }
    chosen[i] = bit;
    owned |= bit;
  }
  owner->bits = owned;
  for (int i = 0; i < count && i < 32; ++i) {
    events[i] = chosen[i];
    if (m_TaskId == Platform::taskIdSelf()) {
      unsigned got = 0;
      Platform::eventReceive(chosen[i], Platform::EVENTS_WAIT_ANY | Platform::EVENTS_KEEP_UNWANTED, Platform::NO_WAIT,
                             &got);
    }
  }
  return true;
}

bool CTaskEventBase::InternalReleaseEvents(int count, std::uint32_t* events) {
  if (!IsAssigned()) return true;
  SOwnerTable& table = Table();
  CScopedLock lock(table.mutex);
  SOwner* owner = table.Find(m_TaskId, false);
  std::uint32_t all = CommulateEvents(count, events, true);
  if (owner != nullptr) owner->bits &= ~all;
  return true;
}

bool CTaskEventBase::IsOwnerTask() const {
  if (!IsAssigned()) return false;
  SOwnerTable& table = Table();
  CScopedLock lock(table.mutex);
  return table.Find(Platform::taskIdSelf(), false) != nullptr;
}

bool CTaskEventBase::SendEvents(std::uint32_t mask) {
  if (!IsAssigned()) {
    CallError(4518, 0, 100, "Can not send event to task 0x%08x or taskId is NULL in interrupt context",
              static_cast<unsigned>(m_TaskId));
    return false;
  }
  return Platform::eventSend(m_TaskId, mask) == Platform::OK;
}

bool CTaskEventBase::ClearEvents(std::uint32_t mask) {
  if (!IsOwnerTask()) {
    CallError(4521, 0, 100, " ");
    return false;
  }
  unsigned got = 0;
  return Platform::eventReceive(mask, Platform::EVENTS_WAIT_ANY | Platform::EVENTS_KEEP_UNWANTED, 1, &got) ==
         Platform::OK;
}

std::uint32_t CTaskEventBase::ReceiveEvents(std::uint32_t mask, bool waitAny, int timeoutMs) {
  if (!IsOwnerTask()) {
    CallError(4519, 0, 100, " ");
    return 0;
  }
  int ticks = timeoutMs == -1 ? -1 : (timeoutMs == 0 ? 1 : MsToTicks(timeoutMs));
  int options = (waitAny ? Platform::EVENTS_WAIT_ANY : Platform::EVENTS_WAIT_ALL) | Platform::EVENTS_KEEP_UNWANTED;
  unsigned got = 0;
  if (Platform::eventReceive(mask, options, ticks, &got) != Platform::OK) return 0;
  unsigned again = 0;
  Platform::eventReceive(mask, Platform::EVENTS_WAIT_ANY | Platform::EVENTS_KEEP_UNWANTED, 1, &again);
  return got;
}

CTaskEvent::CTaskEvent(bool deferAttach) : m_Mask(0) {
  if (!deferAttach) AttachToCurrentTask();
}

CTaskEvent::~CTaskEvent() { Release(); }

bool CTaskEvent::Assign() {
  if (!InternalAssignEvents(1, &m_Mask)) {
    CallError(4522, 0, 100, " ");
    return false;
  }
  return true;
}

bool CTaskEvent::Release() { return InternalReleaseEvents(1, &m_Mask); }

}  // namespace General

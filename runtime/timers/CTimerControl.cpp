#include "CTimerControl.h"

#include "CallError.h"
#include "MemMgmt.h"
#include "RuntimeOs.h"
#include "Sem.h"

namespace RCTimerControl {

CDefaultNotify& CDefaultNotify::GetInstance() {
  static CDefaultNotify instance;
  return instance;
}

CTimerControl& CTimerControl::GetInstance() {
  static CTimerControl* instance = new (MemConsumer::TIMER_AND_TIMERCONTROL, MemPool::NoDelete_C) CTimerControl;
  return *instance;
}

CTimerControl::CTimerControl()
    : m_MsPerTick(1), m_TickCount(0), m_Sentinel(nullptr), m_QueueMutex(false), m_StartMutex(false),
      m_ResetMutex(false), m_DefaultNotify(&CDefaultNotify::GetInstance()), m_Slots{}, m_QueuedCount(0),
      m_Notifying(nullptr), m_NotifyingTask(0), m_NotifyWaiters(0),
      m_NotifyDone(Platform::semCCreate(Platform::SEM_Q_FIFO, 0)) {
  if (m_NotifyDone == 0) {
    CallError(0, 1, 100, "Function: %s  Line: %i", "RCTimerControl::CTimerControl::CTimerControl", 146);
  }
  m_Sentinel = new (MemConsumer::TIMER_AND_TIMERCONTROL, MemPool::Common_C) CTimer(*this);
  if (m_Sentinel != nullptr) {
    m_Sentinel->m_NextStart = m_Sentinel;
    m_Sentinel->m_NextReset = m_Sentinel;
  } else {
    CallError(0, 1, 100, "Function: %s  Line: %i", "RCTimerControl::CTimerControl::CTimerControl", 146);
  }
}

CTimerControl::~CTimerControl() {
  // Timers still alive must not reach back into a control that is gone.
  for (CTimer*& head : m_Slots) {
    for (CTimer* t = head; t != nullptr;) {
      CTimer* next = t->m_QueueNext;
      t->m_Queued = false;
      t->m_QueueNext = t->m_QueuePrevious = nullptr;
      t = next;
    }
    head = nullptr;
  }
  if (m_Sentinel != nullptr) {
    for (CTimer* t = m_Sentinel->m_NextStart; t != m_Sentinel;) {
      CTimer* next = t->m_NextStart;
      t->m_NextStart = nullptr;
      t = next;
    }
    for (CTimer* t = m_Sentinel->m_NextReset; t != m_Sentinel;) {
      CTimer* next = t->m_NextReset;
      t->m_NextReset = nullptr;
      t = next;
    }
    m_Sentinel->m_NextStart = m_Sentinel->m_NextReset = nullptr;
    delete m_Sentinel;
  }
  if (m_NotifyDone != 0) Platform::semDelete(m_NotifyDone);
}

bool CTimerControl::TakeLock(General::CMutex& mutex, const char* operation) {
  if (mutex.Lock(-1) == 0) return true;
  CallError(0, 1, 100, "SemTake error in CTimerControl::%s errno %#x Function: %s  Line: %i", operation,
            static_cast<unsigned>(General::RuntimeOs::ErrnoGet()), "RCTimerControl::CTimerControl::SemTakeCallError",
            558);
  return false;
}

void CTimerControl::GiveLock(General::CMutex& mutex, const char* operation) {
  if (mutex.Unlock() == 0) return;
  CallError(0, 1, 100, "SemGive error in CTimerControl::%s errno %#x", operation,
            static_cast<unsigned>(General::RuntimeOs::ErrnoGet()));
}

void CTimerControl::SetMsPerTick(std::int32_t ms) {
  if (ms < 1) {
    CallError(0, 0, 100, "wrong value of MsPerTick: %d Function: %s  Line: %i", ms,
              "RCTimerControl::CTimerControl::SetMsPerTick", 226);
    return;
  }
  m_MsPerTick = ms;
}

void CTimerControl::AddTimer2StartList(CTimer* timer) {
  if (m_Sentinel == nullptr || !TakeLock(m_StartMutex, "AddTimer2StartList")) return;
  if (timer->m_NextStart == nullptr) {
    timer->m_NextStart = m_Sentinel->m_NextStart;
    m_Sentinel->m_NextStart = timer;
  }
  GiveLock(m_StartMutex, "AddTimer2StartList");
}

void CTimerControl::AddTimer2ResetList(CTimer* timer) {
  if (m_Sentinel == nullptr || !TakeLock(m_ResetMutex, "AddTimer2ResetList")) return;
  if (timer->m_NextReset == nullptr) {
    timer->m_NextReset = m_Sentinel->m_NextReset;
    m_Sentinel->m_NextReset = timer;
  }
  GiveLock(m_ResetMutex, "AddTimer2ResetList");
}

void CTimerControl::ExtractTimer(CTimer* timer) {
  if (!timer->m_Queued) return;
  CTimer*& head = m_Slots[timer->m_Slot];
  if (timer->m_QueuePrevious != nullptr) {
    timer->m_QueuePrevious->m_QueueNext = timer->m_QueueNext;
  } else {
    head = timer->m_QueueNext;
  }
  if (timer->m_QueueNext != nullptr) timer->m_QueueNext->m_QueuePrevious = timer->m_QueuePrevious;
  timer->m_QueueNext = nullptr;
  timer->m_QueuePrevious = nullptr;
  timer->m_Queued = false;
  --m_QueuedCount;
}

void CTimerControl::Unlink(CTimer* CTimer::*next, CTimer* timer) {
  if (timer->*next == nullptr) return;
  for (CTimer* t = m_Sentinel; t->*next != m_Sentinel; t = t->*next) {
    if (t->*next == timer) {
      t->*next = timer->*next;
      break;
    }
  }
  timer->*next = nullptr;
}

void CTimerControl::ExtractTimerFromAllLists(CTimer* timer) {
  if (m_Sentinel == nullptr || timer == m_Sentinel) return;
  // Every link is looked at under its list's mutex: the tick task takes a
  // timer off the start list and queues it, or queues a cyclic one again,
  // under those mutexes, so a look without them can miss a timer it holds.
  // The order (reset, start, queue, one at a time) is the tick's, so that a
  // timer the tick has taken off a list is queued or dropped before it is
  // looked for in the queue.
  if (TakeLock(m_ResetMutex, "ExtractTimerFromAllLists_ResetList")) {
    Unlink(&CTimer::m_NextReset, timer);
    GiveLock(m_ResetMutex, "ExtractTimerFromAllLists_ResetList");
  }
  if (TakeLock(m_StartMutex, "ExtractTimerFromAllLists_startList")) {
    Unlink(&CTimer::m_NextStart, timer);
    GiveLock(m_StartMutex, "ExtractTimerFromAllLists_startList");
  }
  if (TakeLock(m_QueueMutex, "ExtractTimer")) {
    ExtractTimer(timer);
    // The tick task may be in this timer's notification: its owner frees
    // the listener next, so wait until the listener has returned. Off the
    // queue and both lists, the timer cannot be notified again. A timer
    // deleted from within its own notification (on the tick task) does not
    // wait for itself.
    const long self = General::RuntimeOs::TaskIdSelf();
    while (m_Notifying == timer && m_NotifyingTask != self && m_NotifyDone != 0) {
      ++m_NotifyWaiters;
      GiveLock(m_QueueMutex, "ExtractTimer");
      Platform::semTake(m_NotifyDone, Platform::WAIT_FOREVER);
      if (!TakeLock(m_QueueMutex, "ExtractTimer")) return;
    }
    GiveLock(m_QueueMutex, "ExtractTimer");
  }
}

void CTimerControl::EndNotification() {
  m_Notifying = nullptr;
  for (; m_NotifyWaiters > 0; --m_NotifyWaiters) Platform::semGive(m_NotifyDone);
}

void CTimerControl::InsertTimerCommon(CTimer* timer, std::int32_t counted) {
  ExtractTimer(timer);
  std::int32_t remaining = timer->m_Ticks >= 1 ? timer->m_Ticks - counted : 0;
  if (remaining < 0) remaining = 0;
  timer->m_DueTick = m_TickCount + static_cast<std::uint32_t>(remaining);
  timer->m_StartTick = m_TickCount - static_cast<std::uint32_t>(counted);
  // Head of its slot: the latest queued of one due tick comes first.
  timer->m_Slot = timer->m_DueTick % kSlots;
  CTimer*& head = m_Slots[timer->m_Slot];
  timer->m_QueuePrevious = nullptr;
  timer->m_QueueNext = head;
  if (head != nullptr) head->m_QueuePrevious = timer;
  head = timer;
  timer->m_Queued = true;
  ++m_QueuedCount;
}

void CTimerControl::ProcessTick() {
  if (m_Sentinel == nullptr) return;
  m_TickCount = m_TickCount + 1;

  if (TakeLock(m_ResetMutex, "ProcessTick_ResetList")) {
    while (m_Sentinel->m_NextReset != m_Sentinel) {
      CTimer* t = m_Sentinel->m_NextReset;
      m_Sentinel->m_NextReset = t->m_NextReset;
      t->m_NextReset = nullptr;
      if (t->m_State == kReset && TakeLock(m_QueueMutex, "ExtractTimer")) {
        ExtractTimer(t);
        GiveLock(m_QueueMutex, "ExtractTimer");
      }
    }
    GiveLock(m_ResetMutex, "ProcessTick_ResetList");
  }

  if (TakeLock(m_StartMutex, "ProcessTick_StartList")) {
    while (m_Sentinel->m_NextStart != m_Sentinel) {
      CTimer* t = m_Sentinel->m_NextStart;
      m_Sentinel->m_NextStart = t->m_NextStart;
      t->m_NextStart = nullptr;
      if (t->m_State != kReset && t->m_Ticks != -1 && TakeLock(m_QueueMutex, "InsertTimerCommon")) {
        InsertTimerCommon(t, 1);
        GiveLock(m_QueueMutex, "InsertTimerCommon");
      }
    }
    GiveLock(m_StartMutex, "ProcessTick_StartList");
  }

  bool expired = false;
  const std::uint32_t now = m_TickCount;
  const long self = General::RuntimeOs::TaskIdSelf();
  for (;;) {
    if (!TakeLock(m_QueueMutex, "ProcessTick_Expiry")) break;
    EndNotification();  // the listener notified last has returned
    CTimer* t = m_Slots[now % kSlots];
    while (t != nullptr && t->m_DueTick != now) t = t->m_QueueNext;
    if (t == nullptr) {
      GiveLock(m_QueueMutex, "ProcessTick_Expiry");
      break;
    }
    bool notify = true;
    if (t->m_State == kCyclic) {
      InsertTimerCommon(t, 0);
      if (t->m_DueTick == now) {  // cannot be due again in the same tick
        ExtractTimer(t);
        t->m_State = kElapsed;
      }
    } else {
      ExtractTimer(t);
      if (t->m_State == kReset) {
        notify = false;  // reset after this tick's reset list was taken
      } else {
        t->m_State = kElapsed;
      }
    }
    INotifyControl* listener = t->m_Listener;
    if (notify) {
      // From here the timer is not touched again: its owner may delete it
      // meanwhile, and waits only for the listener to return.
      m_Notifying = t;
      m_NotifyingTask = self;
    }
    GiveLock(m_QueueMutex, "ProcessTick_Expiry");
    if (notify) {
      expired = true;
      if (listener != nullptr) listener->Notify();
    }
  }
  if (expired && m_DefaultNotify != nullptr) m_DefaultNotify->Notify();
}

}  // namespace RCTimerControl

#include "CTimer.h"

#include "CTimerControl.h"
#include "CallError.h"
#include "MemMgmt.h"

namespace RCTimerControl {

CTimer::CTimer(CTimerControl& control)
    : m_Ticks(0), m_DueTick(0), m_StartTick(0), m_NextStart(nullptr), m_NextReset(nullptr),
      m_Listener(&CDefaultNotify::GetInstance()), m_State(kNew), m_QueueNext(nullptr), m_QueuePrevious(nullptr),
      m_Queued(false), m_Slot(0), m_Control(control) {}

CTimer::~CTimer() {
  m_Control.ExtractTimerFromAllLists(this);
  m_NextStart = nullptr;
  m_NextReset = nullptr;
  m_Listener = nullptr;
}

void CTimer::RegisterListener(INotifyControl* listener) {
  m_Listener = listener != nullptr ? listener : &CDefaultNotify::GetInstance();
}

void CTimer::SetTime(std::int32_t ms) {
  if (ms < 0 && ms != -1) {
    CallError(0, 0, 100, "to pass negative time value (%d) to SetTime() Function: %s  Line: %i", ms,
              "RCTimerControl::CTimer::SetTime", 130);
    return;
  }
  m_Ticks = m_Control.MsToTicks(ms);
  if (m_State == kNew) m_State = kReset;
}

std::int32_t CTimer::GetTime() const { return m_Control.TicksToMs(m_Ticks); }

void CTimer::Start() {
  if (m_State == kNew) {
    CallError(0, 1, 100, "Unallowed access to CTimer ::%s Function: %s  Line: %i", "Start()",
              "RCTimerControl::CTimer::InitError", 249);
    return;
  }
  Activate(kRunning);
}

void CTimer::Start(std::int32_t ms) {
  SetTime(ms);
  if (m_State == kNew) return;  // a refused time leaves a new timer as it is
  Activate(kRunning);
}

void CTimer::StartCyclic() {
  if (m_State == kNew) {
    CallError(0, 1, 100, "Unallowed access to CTimer ::%s Function: %s  Line: %i", "StartCyclic()",
              "RCTimerControl::CTimer::InitError", 249);
    return;
  }
  Activate(kCyclic);
}

void CTimer::StartCyclic(std::int32_t ms) {
  SetTime(ms);
  if (m_State == kNew) return;
  Activate(kCyclic);
}

void CTimer::Activate(std::int32_t state) {
  m_DueTick = 0;
  m_StartTick = 0;
  m_State = m_Ticks == 0 ? kElapsed : state;
  m_Control.AddTimer2StartList(this);
}

void CTimer::ReStart(std::int32_t ms) {
  if (ms == -1) {
    Start(-1);
    return;
  }
  std::int32_t elapsed = GetElapsedTime();
  Start(ms < elapsed ? 0 : ms - elapsed);
}

void CTimer::Reset() {
  if (m_State == kNew) return;
  if (m_State == kRunning || m_State == kCyclic) m_Control.AddTimer2ResetList(this);
  m_State = kReset;
}

std::int32_t CTimer::GetRemainingTime() const {
  if (m_State != kRunning && m_State != kCyclic) return 0;
  if (m_Queued) return m_Control.TicksToMs(static_cast<std::int32_t>(m_DueTick - m_Control.GetTickCount()));
  return m_Ticks == -1 ? -1 : m_Control.TicksToMs(m_Ticks);
}

std::int32_t CTimer::GetElapsedTime() const {
  if (m_State != kRunning && m_State != kCyclic) return 0;
  if (m_Queued) return m_Control.TicksToMs(static_cast<std::int32_t>(m_Control.GetTickCount() - m_StartTick));
  return m_Ticks == -1 ? -1 : 0;
}

ITimer* CreateTimer(int consumerId, int poolId) {
  CTimer* timer = new (consumerId, poolId) CTimer(CTimerControl::GetInstance());
  if (timer == nullptr) return &CNullTimer::GetInstance();
  return timer;
}

void DestroyTimer(ITimer* timer) {
  if (timer == nullptr || timer == &CNullTimer::GetInstance()) return;
  delete timer;
}

}  // namespace RCTimerControl

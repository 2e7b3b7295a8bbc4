#include "CTimerTickTask.h"

#include "CTimerControl.h"
#include "CallError.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "Pipe.h"
#include "Task.h"

namespace RCTimerControl {

CTimerTickTask* CTimerTickTask::GetInstance() {
  static CTimerTickTask* instance = new (MemConsumer::TIMER_AND_TIMERCONTROL, MemPool::NoDelete_C) CTimerTickTask;
  return instance;
}

CTimerTickTask::CTimerTickTask() : m_Device(-1) { CTimerControl::GetInstance().SetMsPerTick(kMsPerTick); }

CTimerTickTask::~CTimerTickTask() {
  if (m_Device >= 0) Platform::close(m_Device);
}

int CTimerTickTask::StartTick() {
  if (m_Device < 0) m_Device = Platform::open("/timer/0", 0, 0);
  if (m_Device < 0) return -1;
  if (Platform::ioctl(m_Device, Platform::Abi::kTimerSetPeriodMs, static_cast<Platform::Word>(kMsPerTick)) < 0) {
    return -1;
  }
  if (GetState() == kNotCreated && Init("tCTmrCtrl") != 0) return -1;
  return Start();
}

void CTimerTickTask::Run() {
  Platform::ioctl(m_Device, Platform::Abi::kTimerPrepare, static_cast<Platform::Word>(0));
  CTimerControl& control = CTimerControl::GetInstance();
  for (;;) {
    char tick = 0;
    if (Platform::read(m_Device, &tick, 1) == 1) {
      control.ProcessTick();
    } else {
      SetExitStatus(-1);
      Platform::taskDelay(1);
    }
  }
}

}  // namespace RCTimerControl

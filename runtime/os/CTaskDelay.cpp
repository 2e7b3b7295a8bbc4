#include "CTaskDelay.h"

#include "OsTicks.h"
#include "Task.h"

namespace General {

int CTaskDelay::Delay(int ms) {
  SetDelay(ms);
  return Delay();
}

void CTaskDelay::SetDelay(int ms) { m_Ticks = MsToTicks(ms < 0 ? 0 : ms); }

int CTaskDelay::Delay() { return Platform::taskDelay(m_Ticks); }

}  // namespace General

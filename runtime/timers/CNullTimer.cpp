#include "CNullTimer.h"

#include "CallError.h"

namespace RCTimerControl {

CNullTimer& CNullTimer::GetInstance() {
  static CNullTimer instance;
  return instance;
}

void CNullTimer::Report(const char* operation) {
  CallError(0, 1, 100, "Unallowed access to CNullTimer::%s Function: %s  Line: %i", operation,
            "RCTimerControl::CNullTimer::NullTimerCallError", 157);
}

}  // namespace RCTimerControl

#include "Event.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

STATUS eventSend(TASK_ID tid, unsigned events) {
  return static_cast<STATUS>(Call(ESlot::EventSend, tid, static_cast<Word>(events)));
}
STATUS eventReceive(unsigned events, int options, int timeoutTicks, unsigned* eventsReceived) {
  return static_cast<STATUS>(
      Call(ESlot::EventReceive, static_cast<Word>(events), options, timeoutTicks, eventsReceived));
}
STATUS eventClear() { return static_cast<STATUS>(Call(ESlot::EventCtl, Abi::kEventCtlClear, 0)); }

}  // namespace Platform

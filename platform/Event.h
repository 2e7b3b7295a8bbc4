// Task event registers: 32 bits per task. Send ORs bits into a task's register;
// receive waits for any or all of a set with a time-out in ticks and takes the
// matched bits out (the others stay with EVENTS_KEEP_UNWANTED, else cleared).
#pragma once

#include "Types.h"

namespace Platform {

inline constexpr int EVENTS_WAIT_ALL = Abi::kEventsWaitAll;
inline constexpr int EVENTS_WAIT_ANY = Abi::kEventsWaitAny;
inline constexpr int EVENTS_RETURN_ALL = Abi::kEventsReturnAll;
inline constexpr int EVENTS_KEEP_UNWANTED = Abi::kEventsKeepUnwanted;
inline constexpr int EVENTS_FETCH = Abi::kEventsFetch;
inline constexpr int EVENTS_SEND_ONCE = Abi::kEventsSendOnce;

STATUS eventSend(TASK_ID tid, unsigned events);
STATUS eventReceive(unsigned events, int options, int timeoutTicks, unsigned* eventsReceived);
// Clears the calling task's register.
STATUS eventClear();

}  // namespace Platform

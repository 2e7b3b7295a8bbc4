// The GOOSE start: called once by the MMS main task "tIEC8" after the first
// general interrogation of its internal reports. It registers the two GOOSE
// channels to the main board, opens the Ethernet port and starts the GOOSE
// tasks: "tGoPub" and "tGoHpSup" with publishers, "tGoSub" and "tTalChck"
// with subscriptions. With publishers it waits until "tGoPub" has finished
// its GOOSE GI, at most kGoStartWaitTicks: a "tGoPub" that ended early or
// hangs does not keep "tIEC8" (and MMS) from going on.
#pragma once

#include <cstdint>

#include "CGooseChannel.h"

namespace MMS::Goose {

inline constexpr int kErrGooseInit = 5167;
// The GI of "tGoPub" lasts at most 20 x 500 ms; the start waits a little longer.
inline constexpr int kGoStartWaitTicks = 12 * 60;

// 0 on success, when already started or when no GOOSE is configured; 1 when
// the GOOSE channels could not be registered.
int GooseStart();
// Creates the protocol-2 and protocol-4 channels once: 0, or 1 when either is missing.
int GooseRegisterChannels();
const CGooseChannel* GooseDataChannel();
const CGooseChannel* GooseStatusChannel();
bool GooseStarted();
// Whether the last start had to stop waiting for "tGoPub".
bool GooseStartWaitTimedOut();

}  // namespace MMS::Goose

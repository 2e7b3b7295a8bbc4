// The mapping's services towards the main board, attached in one step: the
// Health summaries are written as the server's own status values (stVal, q
// good, t now, each under a session "IEC61850OwnObjects"), and every polled
// setting-group control block is read with GETSGCBVALUES (FC SP) under the
// mapping's session, its answer written into the SGCB's memory. The read
// waits at most `sgcbTimeoutMs`: on the task that polls (the main task), or,
// with `offload`, in the task that it hands the wait to, the answer being
// written when `offload` runs the second part on the polling task again; a
// block is not asked for again while its last read still waits.
// The channel-live object is written by the module base; its writer is set
// by the caller (CMmsMapping::SetChannelLiveWriter).
#pragma once

#include <cstdint>
#include <functional>

#include "CMmsMapping.h"
#include "MmsOwnObjects.h"

namespace MMS {

// How long a setting-group block read waits for the main board.
constexpr int kSgcbReadTimeoutMs = 2000;

void MmsAttachMappingServices(CMmsMapping& mapping, std::int32_t session, const COwnObjectWriter& writer,
                              int sgcbTimeoutMs = kSgcbReadTimeoutMs);
// The same with the mapping's session read at each call (it is opened
// again after the ComLink was lost).
using TOffloadWait = std::function<void(std::function<void()> wait, std::function<void()> then)>;
void MmsAttachMappingServices(CMmsMapping& mapping, std::function<std::int32_t()> session,
                              const COwnObjectWriter& writer, int sgcbTimeoutMs = kSgcbReadTimeoutMs,
                              TOffloadWait offload = {});

}  // namespace MMS

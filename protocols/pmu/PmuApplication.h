// The IEEE C37.118 synchrophasor unit. This build does not carry it (PMU
// adaptor, server on TCP 4712 and UDP 4713): Pmu_StartApp refuses to start
// (console line and error 6103) and Pmu_StopApp has nothing to release.
//
// The static objects the module's initialisers construct: the largest PMU
// payload of one high-priority channel frame (1024 bytes less the channel
// header), the buffer-size table by C37.118 frame type, and the allocator of
// PMU buffers (consumer SynchroPhasor_PMU, pool Common_C). None allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CChannelHeader.h"
#include "TAllocator.h"

namespace SynchroPhasor {

inline constexpr int kStartRefusedError = 6103;
inline constexpr std::size_t kMaxPmuPayload = 1024 - KOR_COM::HighPrioAPI::kChannelHeaderSize;

// C37.118 frame types (bits 6-4 of the SYNC word's second byte).
enum EFrameType : int { kData = 0, kHeader = 1, kConfig1 = 2, kConfig2 = 3, kCommand = 4, kFrameTypes = 5 };

// Buffer size of each frame type; every entry fits into one channel frame.
inline constexpr std::size_t kBufferSizes[kFrameTypes] = {kMaxPmuPayload, 256, kMaxPmuPayload, kMaxPmuPayload, 64};

const General::TAllocator<std::uint8_t>& GetBufferAllocator();

}  // namespace SynchroPhasor

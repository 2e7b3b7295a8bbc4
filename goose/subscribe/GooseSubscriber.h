// GOOSE subscribing: the subscriptions of the object directory, their
// multicast filters, the acceptance rules for received frames (identity,
// sequence, loss, time allowed to live) in "tGoSub", the supervision of the
// time allowed to live in "tTalChck", and the subscription data blocks to
// the main board (protocol-2 channel) with their re-send on the main
// board's subscription status (protocol-4 channel).
//
// A subscription's data set is given at creation as the runtime types of its
// members, and its inputs (the values the main board knows by address) as
// places inside the members' value memory; the caller resolves both from
// the object directory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CGoSubInfo.h"
#include "CGooseAgent.h"
#include "CGooseControl.h"
#include "GooseDecoder.h"
#include "Platform.h"

namespace MMS::Goose {

inline constexpr std::uint16_t kReasonNewData = 0x001;
inline constexpr std::uint16_t kReasonTalExpired = 0x002;
inline constexpr std::uint16_t kReasonSequenceGap = 0x004;
inline constexpr std::uint16_t kReasonConfRev = 0x008;
inline constexpr std::uint16_t kReasonNdsCom = 0x010;
inline constexpr std::uint16_t kReasonTest = 0x020;
inline constexpr std::uint16_t kReasonGocbRef = 0x040;
inline constexpr std::uint16_t kReasonGoId = 0x080;
inline constexpr std::uint16_t kReasonDatSet = 0x100;
inline constexpr std::uint16_t kReasonDecode = 0x200;
inline constexpr std::uint32_t kGoStartTimeAllowedToLive = 10000;
// Subscriptions at list positions below this add their own multicast filter.
inline constexpr std::size_t kGoMaxMulticastFilters = 32;

inline constexpr std::uint8_t kSubFlagInvalid = 0x02;
inline constexpr std::uint8_t kSubFlagResync = 0x04;

// One input: where its value lies in member `member`'s memory.
struct SGoSubInputSpec {
  std::size_t member = 0;
  SGoObjectAddress address;
  std::uint32_t doName = 0;
  std::uint32_t daName = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct SGooseSubscription {
  MmsKit::CGooseControl control;
  std::vector<MmsKit::RtSpan> types;
  std::vector<std::vector<std::uint8_t>> memory;
  std::vector<int> qualityOffset;  // per member, -1 without a quality "q"
  std::uint32_t frames = 0;
  std::atomic<std::uint32_t> timeAllowedToLive{0};
  std::uint16_t appId = 0;
  std::uint8_t destination[6] = {};
  std::uint32_t lastAccepted = 0;
  std::uint8_t flags = 0;
  SGoSubCounters* counters = nullptr;
  Platform::SEM_ID sem{};
  std::uint32_t handle = 0;
  std::uint32_t blockSequence = 0;
  CGoSubInfo block;
  std::uint32_t sends = 0;  // data blocks sent
};

SGooseSubscription* iecGooseSubCreate(const std::uint8_t (&destination)[6], const char* gocbRef, const char* datSet,
                                      const char* goId, std::uint32_t confRev,
                                      const std::vector<MmsKit::RtSpan>& memberTypes,
                                      const std::vector<SGoSubInputSpec>& inputs, std::uint16_t appId);
const std::vector<SGooseSubscription*>& GooseSubscriptions();
SGooseSubscription* iecGooseSubFind(const std::uint8_t* destination, std::string_view gocbRef);
SGooseSubscription* iecGooseSubFindByHandle(std::uint32_t handle);
// 1 when the last subscription of the list failed, else 0. Subscriptions
// beyond the filter table switch the device to every multicast (reported once).
int iecGooseSetMcastFilters();
// One received frame (destination MAC first): 0 taken or dropped by rule, -1 malformed (counted).
int iecGooseSubReceive(const std::uint8_t* frame, std::size_t length);
void iecGooseSubProcess(SGooseSubscription& s, const std::uint8_t* frame, std::size_t length,
                        const MmsKit::SGooseFrameInfo& info);
void GooseSubDataChanged(SGooseSubscription& s, std::uint16_t reason);

// Where the data blocks go (set by the GOOSE start once its channel exists).
using TGoSubDataSender = bool (*)(std::uint8_t* frame, std::size_t size);
void SetGoSubDataSender(TGoSubDataSender sender);
// The main board's subscription status (protocol-4 payload).
void GooseSubStatusReceived(const std::uint8_t* payload, std::size_t size);
void SetGoSubModuleLocation(std::uint32_t location);

// Task bodies "tGoSub" and "tTalChck".
void GooseSubTask(void*);
void GooseTalCheckTask(void*);
// Frames the port delivered that did not decode as GOOSE.
std::uint32_t GooseMalformedFrames();

}  // namespace MMS::Goose

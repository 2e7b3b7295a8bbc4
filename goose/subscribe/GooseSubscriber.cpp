#include "GooseSubscriber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CGoStatusMessages.h"
#include "CallError.h"
#include "CIec61850Diagnosis.h"
#include "GooseCounters.h"
#include "GoosePort.h"
#include "GoosePublisher.h"

namespace MMS::Goose {
namespace {

using namespace Platform;

// Lives for the process: the GOOSE tasks never end, not even at exit.
std::vector<SGooseSubscription*>& g_Subscriptions = *new std::vector<SGooseSubscription*>;
std::uint32_t g_NextHandle = 1;
std::atomic<std::uint32_t> g_FrameTime{0};
std::atomic<std::uint32_t> g_Malformed{0};
TGoSubDataSender g_Sender = nullptr;
std::uint32_t g_Location = 0;

// Offset of the quality "q" of a member: the member itself when it is a bit
// string named "q", else its first bit-string component named "q"; -1 none.
int QualityOffset(MmsKit::RtSpan type) {
  const std::int32_t base = type[0].dataOffset;
  for (const MmsKit::SRuntimeElement& e : type) {
    if (e.tag == MmsKit::RtTag::BitString && e.name != nullptr && std::strcmp(e.name, "q") == 0)
      return e.dataOffset - base + (e.value < 0 ? 2 : 0);
  }
  return -1;
}

void SendBlock(SGooseSubscription& s) {
  s.block.Seal(s.blockSequence);
  ++s.sends;
  if (g_Sender != nullptr) g_Sender(s.block.GetFrame(), s.block.GetFrameSize());
}

}  // namespace

std::uint32_t GooseMalformedFrames() { return g_Malformed.load(); }
void SetGoSubDataSender(TGoSubDataSender sender) { g_Sender = sender; }
void SetGoSubModuleLocation(std::uint32_t location) { g_Location = location; }
const std::vector<SGooseSubscription*>& GooseSubscriptions() { return g_Subscriptions; }

SGooseSubscription* iecGooseSubCreate(const std::uint8_t (&destination)[6], const char* gocbRef, const char* datSet,
                                      const char* goId, std::uint32_t confRev,
                                      const std::vector<MmsKit::RtSpan>& memberTypes,
                                      const std::vector<SGoSubInputSpec>& inputs, std::uint16_t appId) {
  if (gocbRef == nullptr || datSet == nullptr || goId == nullptr || memberTypes.empty() || inputs.empty())
    return nullptr;
  auto* s = new SGooseSubscription;
  s->control = MmsKit::CGooseControl(gocbRef, datSet, goId, memberTypes.size());
  s->control.confRev = confRev;
  s->types = memberTypes;
  s->memory.resize(memberTypes.size());
  for (std::size_t i = 0; i < memberTypes.size(); ++i) {
    const std::size_t size = memberTypes[i].empty() ? 0 : static_cast<std::size_t>(memberTypes[i][0].dataSpan);
    s->memory[i].assign(size == 0 ? 1 : size, 0);
    if (memberTypes[i].empty() ||
        s->control.BindEntry(i, memberTypes[i], s->memory[i].data(), s->memory[i].size()) != 0) {
      delete s;
      return nullptr;
    }
    s->qualityOffset.push_back(QualityOffset(memberTypes[i]));
  }
  for (const SGoSubInputSpec& in : inputs) {
    if (in.member >= s->memory.size() || in.offset + in.size > s->memory[in.member].size() ||
        s->block.AddInput(in.address, in.doName, in.daName, static_cast<std::uint32_t>(in.size),
                          s->memory[in.member].data() + in.offset) == nullptr) {
      CallError(5398, 0, 100, "Error occured when generating a COMLINK Telegram for GOOSE control block: %s", gocbRef);
      delete s;
      return nullptr;
    }
  }
  if (s->block.Finish() != 0) {
    CallError(5398, 0, 100, "Error occured when generating a COMLINK Telegram for GOOSE control block: %s", gocbRef);
    delete s;
    return nullptr;
  }
  std::memcpy(s->destination, destination, 6);
  s->appId = appId;
  s->sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
  s->handle = g_NextHandle++;
  s->block.SetHandle(s->handle);
  g_Subscriptions.push_back(s);
  return s;
}

SGooseSubscription* iecGooseSubFind(const std::uint8_t* destination, std::string_view gocbRef) {
  for (SGooseSubscription* s : g_Subscriptions)
    if (std::memcmp(s->destination, destination, 6) == 0 && s->control.gocbRef == gocbRef) return s;
  return nullptr;
}

SGooseSubscription* iecGooseSubFindByHandle(std::uint32_t handle) {
  for (SGooseSubscription* s : g_Subscriptions)
    if (s->handle == handle) return s;
  return nullptr;
}

int iecGooseSetMcastFilters() {
  int result = 0;
  bool allMulticast = false;
  for (std::size_t i = 0; i < g_Subscriptions.size();) {
    SGooseSubscription* s = g_Subscriptions[i];
    bool shared = false;
    for (std::size_t j = 0; j < i; ++j)
      if (std::memcmp(g_Subscriptions[j]->destination, s->destination, 6) == 0) shared = true;
    int failed = 0;
    if (!shared && i < kGoMaxMulticastFilters) {
      failed = GooseAddMulticast(s->destination);
    } else if (!shared && !allMulticast) {
      // The filter table is full: without a filter this subscription's frames
      // would never arrive, so the device takes every multicast frame.
      failed = GooseAllMulticast();
      allMulticast = failed == 0;
      if (allMulticast)
        CallError(5398, 0, 100,
                  "GOOSE: more than %u subscribed multicast addresses, receiving every multicast frame",
                  static_cast<unsigned>(kGoMaxMulticastFilters));
    }
    result = failed != 0 ? 1 : 0;
    if (failed != 0) {
      CallError(5398, 0, 100, "GOOSE: no multicast filter for GoCb %s, subscription removed",
                s->control.gocbRef.c_str());
      g_Subscriptions.erase(g_Subscriptions.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    char mac[24];
    FormatGooseMac(s->destination, mac);
    SGoDiagRecord record{0, 0, s->appId, s->control.confRev, 0, static_cast<std::uint32_t>(s->memory.size()),
                         s->control.gocbRef.c_str(), s->control.datSet.c_str(), mac, s->control.goId.c_str()};
    s->counters = CIec61850Diagnosis::GetInstance().AddSubscriber(record);
    ++i;
  }
  return result;
}

int iecGooseSubReceive(const std::uint8_t* frame, std::size_t length) {
  MmsKit::SGooseFrameInfo info;
  const std::span<const std::uint8_t> bytes(frame, length);
  if (MmsKit::DecodeGooseFrame(bytes, info) != 0) {
    const std::uint32_t n = ++g_Malformed;
    if (n <= 10 || n % 1000 == 0)
      CallError(5398, 0, 100, "GOOSE: malformed frame dropped (%s), %u so far",
                info.error != nullptr ? info.error : "not GOOSE", n);
    return -1;
  }
  SGooseSubscription* s = iecGooseSubFind(info.destination, info.gocbRef);
  if (s == nullptr || info.timeAllowedToLive == 0 || info.appId != s->appId) return 0;
  semTake(s->sem, WAIT_FOREVER);
  s->timeAllowedToLive = info.timeAllowedToLive;
  s->control.timeAllowedToLive = info.timeAllowedToLive;
  g_FrameTime = GooseMsNow();
  if (s->counters != nullptr) ++s->counters->rxCounter;
  iecGooseSubProcess(*s, frame, length, info);
  semGive(s->sem);
  return 0;
}

void iecGooseSubProcess(SGooseSubscription& s, const std::uint8_t* frame, std::size_t length,
                        const MmsKit::SGooseFrameInfo& info) {
  MmsKit::CGooseControl& c = s.control;
  ++s.frames;
  if (info.test) return;
  if (info.confRev != c.confRev || info.goId != c.goId || info.datSet != c.datSet || info.gocbRef != c.gocbRef) {
    GooseCountRxMismatch();
    return;
  }
  c.ndsCom = info.ndsCom;
  if (info.ndsCom) return;
  const std::uint32_t age = g_FrameTime.load() - s.lastAccepted;
  const std::uint32_t tal = s.timeAllowedToLive.load();
  std::uint16_t reason = 0;
  if (c.stNum != 0) {
    if (info.stNum == c.stNum) {
      const std::int32_t d = static_cast<std::int32_t>(info.sqNum - c.sqNum);
      if (d == 1 || d == 2) {
        GooseCountRxLost(static_cast<std::uint32_t>(d - 1));
      } else {
        const std::int64_t lost = static_cast<std::int64_t>(info.sqNum) - c.sqNum - 1;
        GooseCountRxLost(static_cast<std::uint32_t>(lost < 0 ? -lost : lost));
        if (age <= tal) return;
        s.flags |= kSubFlagResync;
      }
    } else if (info.stNum == c.stNum + 1) {
      GooseCountRxLost(info.sqNum);
      if (info.sqNum > 1) reason = kReasonSequenceGap;
    } else if (info.stNum == 1 && info.sqNum <= 1) {
      s.flags |= kSubFlagResync;
    } else {
      if (static_cast<std::int32_t>(info.stNum - c.stNum) < 0) {
        if (static_cast<std::uint64_t>(age) <= 4ull * tal) return;
        s.flags |= kSubFlagResync;
      }
      reason = kReasonSequenceGap;
      const std::int64_t lost = static_cast<std::int64_t>(info.stNum) - c.stNum - 1;
      GooseCountRxLost(static_cast<std::uint32_t>(lost < 0 ? -lost : lost));
    }
  }
  bool decodeFailed = false;
  if (reason == 0 && (info.stNum != c.stNum || (s.flags & (kSubFlagInvalid | kSubFlagResync)) != 0)) {
    s.flags &= static_cast<std::uint8_t>(~kSubFlagResync);
    if (info.numDatSetEntries != c.EntryCount()) {
      GooseCountRxMismatch();
      return;
    }
    for (std::size_t i = 0; i < c.EntryCount(); ++i) {
      if (c.DecodeEntry(i, std::span<const std::uint8_t>(frame, length), info) != MmsKit::BerStatus::Ok) {
        reason = kReasonDecode;
        decodeFailed = true;
        break;
      }
    }
    if (reason == 0) reason = kReasonNewData;
  }
  if (!decodeFailed) {
    c.sqNum = info.sqNum;
    c.test = info.test;
    c.t = info.t;
    s.lastAccepted = g_FrameTime.load();
    c.stNum = info.stNum;
  }
  if (reason != 0) {
    if (reason == kReasonNewData) s.flags &= static_cast<std::uint8_t>(~kSubFlagInvalid);
    GooseSubDataChanged(s, reason);
  }
}

void GooseSubDataChanged(SGooseSubscription& s, std::uint16_t reason) {
  if ((reason & (kReasonNewData | kReasonTalExpired | kReasonSequenceGap | kReasonDecode)) == 0) return;
  const bool wasInvalid = (s.flags & kSubFlagInvalid) != 0;
  const bool bad = (reason & (kReasonTalExpired | kReasonSequenceGap | kReasonDecode)) != 0;
  if (bad) {
    s.flags |= kSubFlagInvalid;
    for (std::size_t i = 0; i < s.memory.size(); ++i) {
      // Validity questionable: the first two bits of the quality word.
      if (s.qualityOffset[i] >= 0 && static_cast<std::size_t>(s.qualityOffset[i]) < s.memory[i].size())
        s.memory[i][static_cast<std::size_t>(s.qualityOffset[i])] |= 0xC0;
    }
  }
  s.block.CopyValues();
  if (wasInvalid && (s.flags & kSubFlagInvalid) != 0) return;
  s.blockSequence = s.blockSequence == 0xFFFFFFFFu ? 1 : s.blockSequence + 1;
  SendBlock(s);
}

void GooseSubStatusReceived(const std::uint8_t* payload, std::size_t size) {
  CGoSubStatus status;
  const EGoMessageCheck check = status.Parse(payload, size);
  if (check == EGoMessageCheck::kBadCrc) GooseCountClRxError();
  if (check != EGoMessageCheck::kOk || status.GetType() != kGoStatusType || status.GetLocation() != g_Location) return;
  for (std::uint32_t i = 0; i < status.GetCount(); ++i) {
    std::uint32_t handle = 0;
    std::uint32_t sequence = 0;
    if (!status.GetRecord(i, handle, sequence)) break;
    SGooseSubscription* s = iecGooseSubFindByHandle(handle);
    if (s == nullptr) continue;
    semTake(s->sem, WAIT_FOREVER);
    if (static_cast<std::int32_t>(s->blockSequence - sequence) > 0) SendBlock(*s);
    semGive(s->sem);
  }
}

void GooseSubTask(void*) {
  TracePrintf("executing as subscriber.....\n");
  if (iecGooseSetMcastFilters() == 1) TracePrintf("Error occured when setting Multicast Filter\n");
  const std::uint32_t now = GooseMsNow();
  for (SGooseSubscription* s : g_Subscriptions) {
    s->lastAccepted = now;
    s->timeAllowedToLive = kGoStartTimeAllowedToLive;
  }
  for (;;) clnp_snet_read([](const std::uint8_t* frame, std::size_t length) { return iecGooseSubReceive(frame, length); });
}

void GooseTalCheckTask(void*) {
  for (;;) {
    taskDelay(1);
    const std::uint32_t now = GooseMsNow();
    for (SGooseSubscription* s : g_Subscriptions) {
      const std::uint32_t tal = s->timeAllowedToLive.load();
      if (tal == 0 || semTake(s->sem, NO_WAIT) != OK) continue;
      if (static_cast<std::int32_t>(now - s->lastAccepted) >= static_cast<std::int32_t>(tal) &&
          (s->flags & kSubFlagInvalid) == 0)
        GooseSubDataChanged(*s, kReasonTalExpired);
      semGive(s->sem);
    }
  }
}

}  // namespace MMS::Goose

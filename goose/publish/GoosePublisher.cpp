#include "GoosePublisher.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CCommunicationData.h"
#include "CGoStatusMessages.h"
#include "CUtcTimeStamp.h"
#include "CSystemLog.h"
#include "CallError.h"
#include "CIec61850Diagnosis.h"
#include "GooseCounters.h"
#include "GoosePort.h"
#include "ModuleEntry.h"

namespace MMS::Goose {
namespace {

using namespace Platform;

// Lives for the process: the GOOSE tasks never end, not even at exit.
std::vector<SGoosePublisher*>& g_Publishers = *new std::vector<SGoosePublisher*>;
SEM_ID g_ScheduleSem{};
std::atomic<bool> g_Reschedule{false};
std::atomic<std::int8_t> g_GiPending{0};
std::atomic<std::uint32_t> g_Created{0};
std::atomic<std::uint32_t> g_Enabled{0};
std::atomic<TASK_ID> g_PubTask{0};
std::atomic<bool> g_PubTaskEnded{false};
TGoStatusSender g_StatusSender = nullptr;
SEM_ID g_StartSem{};
std::uint32_t g_Location = 0;
std::atomic<std::uint32_t> g_Edition{2};

std::atomic<std::uint32_t> g_TraceSwitch{0};
struct STraceStamps {
  std::uint64_t stamps[kGoTraceStamps] = {};
  std::size_t next = 0;
  std::size_t count = 0;
};
STraceStamps g_TraceStamps;  // written only by the channel task

// The publisher's texts go to the module's system log (message id 0).
void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SystemLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FirmwareBase::ApplicationFramework::Log::CSystemLog::LogV(
      FirmwareBase::ApplicationFramework::Log::CSystemLog::Com(), 0, format, args);
  va_end(args);
}

void TracePoint(std::uint16_t id) {
  if (g_TraceSwitch.load(std::memory_order_relaxed) != 0) ModuleEntry::TaskSpyTracePoint(id);
}
void TraceStamp() {
  if (g_TraceSwitch.load(std::memory_order_relaxed) == 0) return;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  g_TraceStamps.stamps[g_TraceStamps.next] = static_cast<std::uint64_t>(us.count());
  g_TraceStamps.next = (g_TraceStamps.next + 1) % kGoTraceStamps;
  if (g_TraceStamps.count < kGoTraceStamps) ++g_TraceStamps.count;
}

MmsKit::SUtcTime UtcNow() {
  const CUtcTimeStamp now = CUtcTimeStamp::Now();
  return MmsKit::SUtcTime{now.GetSeconds(), now.GetFraction(), now.GetQuality()};
}

// Writes both MAC addresses in front of the encoded frame and sends it.
void SendEncoded(SGoosePublisher& p) {
  MmsKit::CGooseControl::WriteMacs(p.buffer, p.frame, p.destination, GooseOwnMac());
  clnp_snet_send_frame(p.buffer + p.frame.frameStart, p.frame.frameLength);
}

// The element reference of an entry's value: selector A replaces the name
// id when given.
FirmwareBase::SDTT_ElementRef ElementOf(const CGoPubInfoMember& entry) {
  const std::uint32_t element = entry.GetSelectorA() != 0 ? entry.GetSelectorA() : entry.GetNameId();
  return FirmwareBase::SDTT_ElementRef{const_cast<std::uint8_t*>(entry.GetValue()), entry.GetValueSize(),
                                       entry.GetType(), element};
}

// Converts an entry's value (the data type tree's memory form) with the
// member's table into its MMS memory; false when it does not fit the table.
bool ApplyEntry(SGoosePublisher& p, std::size_t member, const CGoPubInfoMember& entry, bool& changed) {
  std::vector<std::uint8_t>& memory = p.memory[member];
  return MmsApplyGooseMember(p.tables[member], entry.GetValue(), entry.GetValueSize(), memory.data(),
                             memory.size(), changed, g_Edition.load()) == 0;
}

// The first block's entries make every member's table and its first value.
// A member without an entry, an entry no table can be made from or a value
// that does not fit it leaves the publisher without valid data: the tables
// and values made so far are cleared and the member's index and entry type
// are given (the block is not to be published).
bool InitialiseMembers(SGoosePublisher& p, const CGoPubInfo& block, bool& changed, std::uint32_t& failed,
                       std::uint32_t& failedType) {
  for (std::uint32_t i = 0; i < p.memory.size(); ++i) {
    CGoPubInfoMember entry;
    bool ok = i < block.GetCount() && block.GetMember(i, entry);
    failedType = ok ? entry.GetType() : 0;
    ok = ok && MmsPrepareGooseMember(ElementOf(entry), p.types[i], p.tables[i]) == 0 &&
         ApplyEntry(p, i, entry, changed);
    if (!ok) {
      failed = i;
      for (std::size_t k = 0; k < p.memory.size(); ++k) {
        p.tables[k].clear();
        std::fill(p.memory[k].begin(), p.memory[k].end(), std::uint8_t{0});
      }
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint32_t GooseMsNow() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::vector<std::uint32_t> BuildRetransmissionCurve(std::uint32_t minTime, std::uint32_t maxTime) {
  std::uint32_t n = 2;
  std::uint64_t v = minTime;
  while (v < maxTime && n < 256) {
    v *= 2;
    ++n;
  }
  std::vector<std::uint32_t> curve(n);
  curve[0] = minTime;
  curve[1] = minTime;
  for (std::uint32_t i = 2; i < n; ++i) curve[i] = curve[i - 1] * 2;
  curve[n - 1] = maxTime;
  return curve;
}

CManagedGooseRegistry& CManagedGooseRegistry::GetInstance() {
  static CManagedGooseRegistry* registry = new CManagedGooseRegistry;  // lives for the process
  return *registry;
}

int CManagedGooseRegistry::RegisterPublisher(const SGoObjectAddress& address, SGoosePublisher* publisher) {
  if (FindByAddress(address) != nullptr) return -1;
  m_Publishers.push_back(new CManagedGoosePub(publisher, address));
  return 0;
}

CManagedGoosePub* CManagedGooseRegistry::FindByAddress(const SGoObjectAddress& address) const {
  for (CManagedGoosePub* m : m_Publishers)
    if (m->GetAddress() == address) return m;
  return nullptr;
}

CManagedGoosePub* CManagedGooseRegistry::FindByPublisher(const SGoosePublisher* publisher) const {
  for (CManagedGoosePub* m : m_Publishers)
    if (m->GetPublisher() == publisher) return m;
  return nullptr;
}

const std::vector<SGoosePublisher*>& GoosePublishers() { return g_Publishers; }
std::uint32_t GoosePubCreatedCount() { return g_Created.load(); }
std::uint32_t GoosePubEnabledCount() { return g_Enabled.load(); }
void SetGoStatusSender(TGoStatusSender sender) { g_StatusSender = sender; }
void SetGoStartSemaphore(SEM_ID semaphore) { g_StartSem = semaphore; }
void SetGoModuleLocation(std::uint32_t location) { g_Location = location; }
void SetGoEdition(std::uint32_t edition) { g_Edition = edition; }
TASK_ID GoosePubTaskId() { return g_PubTask.load(); }
bool GoosePubTaskEnded() { return g_PubTaskEnded.load(); }

SGoosePublisher* iecGoosePubCreate(const std::uint8_t (&destination)[6], const char* gocbRef, const char* datSet,
                                   const char* goId, std::uint32_t confRev, std::uint8_t /*ndsCom*/,
                                   std::uint16_t vlan, std::uint16_t etherType, std::uint16_t appId,
                                   std::uint32_t minTime, std::uint32_t maxTime, const SGoObjectAddress* address,
                                   const std::vector<MmsKit::RtSpan>& memberTypes) {
  if (gocbRef == nullptr || datSet == nullptr || goId == nullptr || address == nullptr || memberTypes.empty())
    return nullptr;
  for (const MmsKit::RtSpan& type : memberTypes)
    if (type.empty()) return nullptr;
  auto* p = new SGoosePublisher;
  p->control = MmsKit::CGooseControl(gocbRef, datSet, goId, memberTypes.size());
  p->control.confRev = confRev;
  p->control.ndsCom = true;
  p->types = memberTypes;
  p->memory.resize(memberTypes.size());
  p->tables.resize(memberTypes.size());
  for (std::size_t i = 0; i < memberTypes.size(); ++i) {
    const std::size_t size = static_cast<std::size_t>(memberTypes[i][0].dataSpan);
    p->memory[i].assign(size == 0 ? 1 : size, 0);
    if (p->control.BindEntry(i, memberTypes[i], p->memory[i].data(), p->memory[i].size()) != 0) {
      delete p;
      return nullptr;
    }
  }
  std::memcpy(p->destination, destination, 6);
  p->control.vlanTci = vlan;
  p->control.appId = appId;
  p->etherType = etherType;
  p->sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
  p->address = *address;
  g_Publishers.push_back(p);
  ++g_Created;
  ++g_Enabled;
  if (p->sem == SEM_ID{} || CManagedGooseRegistry::GetInstance().RegisterPublisher(*address, p) != 0) {
    SystemLog("[%s] Couldn't register GcRef[%s] to the Goose ComLink Manager", "Goose", gocbRef);
    p->control.ndsCom = true;
    p->state = kGoPubNotRegistered;
    p->lastBlockSequence = 0;
  } else {
    SystemLog("[%s] Goose Publisher created: GcRef[%s] to DstMac[%02x:%02x,%02x:%02x,%02x:%02x]", "Goose", gocbRef,
                destination[0], destination[1], destination[2], destination[3], destination[4], destination[5]);
    char mac[24];
    FormatGooseMac(destination, mac);
    SGoDiagRecord record{maxTime, minTime, appId, confRev, 1, static_cast<std::uint32_t>(memberTypes.size()),
                         gocbRef, datSet, mac, goId};
    p->counters = CIec61850Diagnosis::GetInstance().AddPublisher(record);
  }
  p->curve = BuildRetransmissionCurve(minTime, maxTime);
  p->control.timeAllowedToLive = TimeAllowedToLiveOf(p->curve);
  return p;
}

SGoosePublisher* iecGoosePubFindByRef(const char* gocbRef) {
  for (SGoosePublisher* p : g_Publishers)
    if (p->control.gocbRef == gocbRef) return p;
  return nullptr;
}

void iecGoosePubSetEnabled(SGoosePublisher* p, bool enabled) {
  if (p == nullptr) return;
  if (enabled && p->state == kGoPubStopped) {
    p->state = kGoPubRunning;
    ++g_Enabled;
  } else if (!enabled && p->state != kGoPubStopped) {
    p->state = kGoPubStopped;
    --g_Enabled;
  }
}

int iecGoosePubSendChange(SGoosePublisher* p, bool reencode) {
  if (p == nullptr || p->curve.empty()) return 1;
  p->state = kGoPubSending;
  p->control.stNum = p->control.stNum == 0xFFFFFFFFu ? 1 : p->control.stNum + 1;
  p->control.sqNum = 0;
  int encoded = 0;
  if (reencode) {
    p->control.t = UtcNow();
    encoded = p->control.Encode(p->buffer, p->frame);
  }
  if (encoded != 0 || !p->control.Encoded()) {
    SystemLog("[%s] ERROR: IEC GOOSE encode for GcRef[%s] failed", "Goose", p->control.gocbRef.c_str());
    p->state = kGoPubRunning;
    return 1;
  }
  if (p->frame.frameLength <= kGoEncodeBufferSize) {
    SendEncoded(*p);
    g_Reschedule = true;
    if (g_ScheduleSem != SEM_ID{}) semTake(g_ScheduleSem, WAIT_FOREVER);
    p->lastTransmission = GooseMsNow();
    p->index = 0;
    if (g_ScheduleSem != SEM_ID{}) semGive(g_ScheduleSem);
    if (g_PubTask.load() != 0) eventSend(g_PubTask.load(), kGoEventChangeSent);
  }
  if (p->counters != nullptr) ++p->counters->txCounter;
  p->state = kGoPubRunning;
  return 0;
}

void iecGoosePubRetransmit() {
  for (SGoosePublisher* p : g_Publishers) {
    if (p->state != kGoPubRunning || !p->control.Encoded()) continue;
    if (semTake(p->sem, NO_WAIT) != OK) continue;
    const std::uint32_t now = GooseMsNow();
    if (now - p->lastTransmission >= p->curve[p->index]) {
      p->control.sqNum = p->control.sqNum == 0xFFFFFFFFu ? 1 : p->control.sqNum + 1;
      if (p->control.ReencodeHeader(p->buffer, p->frame) == 0) {
        if (p->index + 1 < p->curve.size()) ++p->index;
        if (p->counters != nullptr) ++p->counters->txCounter;
        SendEncoded(*p);
      }
      p->lastTransmission = now;
    }
    semGive(p->sem);
  }
}

std::atomic<std::uint32_t>& GooseTraceSwitch() { return g_TraceSwitch; }

std::vector<std::uint64_t> GooseTraceTimestamps() {
  std::vector<std::uint64_t> out;
  const std::size_t first = (g_TraceStamps.next + kGoTraceStamps - g_TraceStamps.count) % kGoTraceStamps;
  for (std::size_t i = 0; i < g_TraceStamps.count; ++i)
    out.push_back(g_TraceStamps.stamps[(first + i) % kGoTraceStamps]);
  return out;
}

CGoPubDataReceiver::CGoPubDataReceiver() {
  Platform::printf("     Enable Goose Trace address: %p\n     TimestampBuffer: %p\n",
                   static_cast<void*>(&g_TraceSwitch), static_cast<void*>(g_TraceStamps.stamps));
}

void CGoPubDataReceiver::DataIndication(KOR_COM::HighPrioAPI::CCommunicationChannel&,
                                        KOR_COM::HighPrioAPI::CCommunicationData& message) {
  Apply(message.GetData(), message.GetLength());
}

void CGoPubDataReceiver::Apply(const std::uint8_t* payload, std::size_t size) {
  TracePoint(kGoTraceBlockIn);
  ApplyBlock(payload, size);
  TraceStamp();
  TracePoint(kGoTraceBlockDone);
}

void CGoPubDataReceiver::ApplyBlock(const std::uint8_t* payload, std::size_t size) {
  if (payload == nullptr || size > kGoMaxReceivedPayload) return;
  std::uint8_t local[kGoMaxReceivedPayload] = {};
  std::memcpy(local, payload, size);
  CGoPubInfo block;
  const EGoMessageCheck check = block.Parse(local, size);
  if (check == EGoMessageCheck::kBadCrc) {
    GooseCountClRxError();
    return;
  }
  if (check != EGoMessageCheck::kOk) {
    TracePrintf("[%s] publication data block dropped: %s", "Goose", DescribeGoMessageCheck(check));
    return;
  }
  CManagedGoosePub* managed = CManagedGooseRegistry::GetInstance().FindByAddress(block.GetAddress());
  if (managed == nullptr) return;
  SGoosePublisher* p = managed->GetPublisher();
  if (!block.IsValid()) {
    semTake(p->sem, WAIT_FOREVER);
    p->state = kGoPubStopped;
    semGive(p->sem);
    return;
  }
  const bool previousHeld = managed->m_Held;
  const std::int32_t newer = static_cast<std::int32_t>(block.GetSequence() - p->lastBlockSequence.load());
  if (newer > 0 && semTake(p->sem, WAIT_FOREVER) == OK) {
    bool changed = false;
    if (p->state != kGoPubNotRegistered && p->control.ndsCom && !managed->m_MembersInitialised) {
      std::uint32_t failed = 0;
      std::uint32_t type = 0;
      if (!InitialiseMembers(*p, block, changed, failed, type)) {
        // Nothing goes out with values the main board did not give: the
        // block is dropped and the next one tries again.
        semGive(p->sem);
        CallError(kErrMemberInit, 0, 100,
                  "GOOSE: GcRef[%s]: data-set member %u of %u cannot be initialised from the data block (entry "
                  "type %u); block %u dropped",
                  p->control.gocbRef.c_str(), failed + 1, static_cast<unsigned>(p->memory.size()), type,
                  block.GetSequence());
        managed->m_Held = block.IsTransmissionHeld();
        return;
      }
    } else if (p->state != kGoPubNotRegistered && !p->control.ndsCom) {
      const std::uint32_t count = block.GetCount() < p->memory.size() ? block.GetCount()
                                                                       : static_cast<std::uint32_t>(p->memory.size());
      for (std::uint32_t i = 0; i < count; ++i) {
        CGoPubInfoMember entry;
        if (block.GetMember(i, entry)) ApplyEntry(*p, i, entry, changed);
      }
    }
    if (p->state != kGoPubNotRegistered) {
      if (!managed->m_MembersInitialised) {
        managed->m_MembersInitialised = true;
        if (g_GiPending > 0) --g_GiPending;
        p->control.ndsCom = false;
        if (p->counters != nullptr) p->counters->needsCom = 0;
      }
    }
    p->lastBlockSequence = block.GetSequence();
    if (!block.IsTransmissionEnabled() || block.IsTransmissionHeld()) {
      p->state = kGoPubStopped;
      p->control.stNum = 1;
      p->control.sqNum = 0;
      p->control.t = UtcNow();
      p->control.Encode(p->buffer, p->frame);
    } else if (p->state != kGoPubNotRegistered) {
      const bool wasCreated = p->state == kGoPubCreated;
      if (p->state == kGoPubStopped) {
        p->state = kGoPubRunning;
        p->index = 0;
        if (changed || previousHeld) {
          p->control.stNum = 0;
        } else {
          p->control.stNum = 1;
          p->control.sqNum = 0;
        }
      }
      if (changed || previousHeld || wasCreated) iecGoosePubSendChange(p, true);
    }
    semGive(p->sem);
  }
  managed->m_Held = block.IsTransmissionHeld();
}

void GoosePubTask(void*) {
  g_PubTask = taskIdSelf();
  TracePrintf("executing as publisher.....\n");
  const int delay = open("/usdelay", Platform::Abi::kORdWr, 0);
  if (delay < 0) {
    TracePrintf("Fatal Error! Couldn't create Timer for Goose publisher\n");
    g_PubTaskEnded = true;
    if (g_StartSem != SEM_ID{}) semGive(g_StartSem);  // the GOOSE start must not wait for a task that is gone
    return;
  }
  g_ScheduleSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (g_ScheduleSem == SEM_ID{}) {
    g_PubTaskEnded = true;
    if (g_StartSem != SEM_ID{}) semGive(g_StartSem);
    return;
  }
  for (SGoosePublisher* p : g_Publishers) {
    ++g_GiPending;
    p->lastTransmission = GooseMsNow();
  }
  TracePrintf("Running Goose GI...\n");
  std::uint8_t gi[kGoGiRequestFrame];
  BuildGiRequest(gi, g_Location);
  if (g_StatusSender != nullptr) g_StatusSender(gi, sizeof gi);
  for (int i = 0; i < 20 && g_GiPending > 0; ++i) taskDelay(30);
  if (g_GiPending > 0)
    TracePrintf("Goose GI finished with error!! GOOSE signals\n are not synchronized with initialization values on Mainboard\n");
  eventClear();
  if (g_StartSem != SEM_ID{}) semGive(g_StartSem);
  for (;;) {
    std::uint32_t wait = 0xFFFFFFFFu;
    semTake(g_ScheduleSem, WAIT_FOREVER);
    const std::uint32_t now = GooseMsNow();
    for (SGoosePublisher* p : g_Publishers) {
      if (g_Reschedule.exchange(false)) {
        wait = 0;
        break;
      }
      std::uint32_t last = p->lastTransmission;
      if (p->state == kGoPubCreated || p->state == kGoPubStopped || p->state == kGoPubNotRegistered) {
        p->index = static_cast<std::uint32_t>(p->curve.size() - 1);
        last = now;
      }
      const std::uint32_t interval = p->curve[p->index];
      if (interval > now - last) {
        const std::uint32_t remaining = interval - (now - last);
        if (remaining < wait) wait = remaining;
      } else {
        wait = 0;
        break;
      }
    }
    semGive(g_ScheduleSem);
    if (wait == 0xFFFFFFFFu) wait = 1000;
    if (wait > 0) {
      const std::uint32_t us = wait * 1000;
      Platform::write(delay, &us, sizeof us);
      unsigned received = 0;
      // The tick wait is only the backstop of the delay device.
      eventReceive(kGoEventDelayExpired | kGoEventChangeSent, EVENTS_WAIT_ANY, static_cast<int>(wait / 8) + 2,
                   &received);
      Platform::write(delay, &us, 0);
      eventClear();
    }
    iecGoosePubRetransmit();
  }
}

void GooseHpSupTask(void*) {
  static CGoPubStatus status;
  status.SetHeader(g_Location);
  for (std::uint32_t i = 0; i < g_Publishers.size(); ++i) {
    CManagedGoosePub* m = CManagedGooseRegistry::GetInstance().FindByPublisher(g_Publishers[i]);
    status.SetPublisher(i, m != nullptr ? m->GetAddress() : SGoObjectAddress{}, 0);
  }
  bool omittedReported = false;
  for (;;) {
    taskDelay(62);
    status.SetPublisherCount(static_cast<std::uint32_t>(g_Publishers.size()));
    for (std::uint32_t i = 0; i < g_Publishers.size(); ++i) status.SetSequence(i, g_Publishers[i]->lastBlockSequence);
    if (status.GetOmitted() != 0 && !omittedReported) {
      omittedReported = true;
      TracePrintf("[%s] publication status lists %u publishers, %u omitted", "Goose", status.GetListed(),
                  status.GetOmitted());
    }
    status.Seal();
    if (g_StatusSender != nullptr) g_StatusSender(status.GetFrame(), CGoPubStatus::kFrameSize);
  }
}

}  // namespace MMS::Goose

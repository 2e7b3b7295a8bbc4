// GOOSE publishing: the publishers of the object directory, their
// retransmission curve, the publication data blocks of the main board
// (protocol-2 channel) that feed their data sets, the send on change, the
// retransmissions paced by "/usdelay" in "tGoPub", and the periodic
// publication status of "tGoHpSup".
//
// A publisher's data set is given at creation as the runtime types of its
// members (the caller resolves the named variable list); every member gets
// zeroed value memory of its type's size. A data-block entry carries its
// member's value in the data type tree's memory form (GooseMembers.h):
// entry i is converted into member i and counts as a change when the MMS
// memory changes. The first block that is applied makes every member's
// conversion table; when one of them cannot be made (or the block lacks the
// entry) nothing is published: error kErrMemberInit is reported, the block
// is dropped with the tables cleared, and the next block tries again.
//
// Locks: a publisher's semaphore guards it between the channel task, the
// publishing task and the status task; the schedule semaphore (taken inside
// a publisher's, never the other way) guards the time of last transmission
// and the retransmission index.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CGoPubInfo.h"
#include "CGooseAgent.h"
#include "CGooseControl.h"
#include "GooseChannelFormat.h"
#include "GooseMembers.h"
#include "IChannelListener.h"
#include "Platform.h"

namespace MMS::Goose {

inline constexpr std::size_t kGoEncodeBufferSize = 1540;
inline constexpr std::uint16_t kGoEtherType = 35000;  // 0x88B8 as the reader passes it
inline constexpr std::uint32_t kGoEventDelayExpired = 0x200;
inline constexpr std::uint32_t kGoEventChangeSent = 0x400;
inline constexpr int kErrMemberInit = 5300;

enum EGoPubState : std::uint8_t { kGoPubNotRegistered = 0, kGoPubCreated = 1, kGoPubSending = 2, kGoPubStopped = 3, kGoPubRunning = 4 };

// Intervals in ms: MinTime, MinTime, doubling, the last replaced by MaxTime.
std::vector<std::uint32_t> BuildRetransmissionCurve(std::uint32_t minTime, std::uint32_t maxTime);
inline std::uint32_t TimeAllowedToLiveOf(const std::vector<std::uint32_t>& curve) {
  return curve.empty() ? 0 : curve.back() + curve.back() / 2;
}
// Milliseconds of a monotonic counter (wraps at 32 bits).
std::uint32_t GooseMsNow();

struct SGoosePublisher {
  std::atomic<std::uint8_t> state{kGoPubCreated};
  std::uint32_t lastTransmission = 0;
  std::uint32_t index = 0;
  std::vector<std::uint32_t> curve;
  MmsKit::CGooseControl control;
  std::vector<std::vector<std::uint8_t>> memory;  // value memory per member (MMS form)
  std::vector<TGooseMemberTable> tables;          // per member, made from its first data block entry
  std::vector<MmsKit::RtSpan> types;
  std::uint8_t destination[6] = {};
  std::uint16_t etherType = kGoEtherType;
  SGoPubCounters* counters = nullptr;
  std::uint8_t buffer[kGoEncodeBufferSize] = {};
  MmsKit::SGooseFrameSpan frame;
  Platform::SEM_ID sem{};
  std::atomic<std::uint32_t> lastBlockSequence{0};
  SGoObjectAddress address;
};

class CManagedGoosePub {
 public:
  CManagedGoosePub(SGoosePublisher* publisher, const SGoObjectAddress& address)
      : m_Publisher(publisher), m_Address(address) {}
  SGoosePublisher* GetPublisher() const { return m_Publisher; }
  const SGoObjectAddress& GetAddress() const { return m_Address; }
  bool m_MembersInitialised = false;
  bool m_Held = false;

 private:
  SGoosePublisher* m_Publisher;
  SGoObjectAddress m_Address;
};

class CManagedGooseRegistry {
 public:
  static CManagedGooseRegistry& GetInstance();
  int RegisterPublisher(const SGoObjectAddress& address, SGoosePublisher* publisher);
  CManagedGoosePub* FindByAddress(const SGoObjectAddress& address) const;
  CManagedGoosePub* FindByPublisher(const SGoosePublisher* publisher) const;

 private:
  std::vector<CManagedGoosePub*> m_Publishers;
};

// The GOOSE trace switch: a word in memory, 0 at start (the host option
// GOOSETRACE presets it at the GOOSE start). While it is not 0 the data-block
// receiver records trace points in the task trace (kGoTrace...) and keeps
// the time stamps (microseconds of the monotonic clock) of the last
// kGoTraceStamps processed data blocks.
inline constexpr std::size_t kGoTraceStamps = 124;
inline constexpr std::uint16_t kGoTraceBlockIn = 0x4701;    // a data block arrived
inline constexpr std::uint16_t kGoTraceBlockDone = 0x4702;  // it was applied (and sent on change)
std::atomic<std::uint32_t>& GooseTraceSwitch();
// The recorded time stamps, oldest first.
std::vector<std::uint64_t> GooseTraceTimestamps();

// Listener of the protocol-2 channel: applies publication data blocks.
class CGoPubDataReceiver : public KOR_COM::HighPrioAPI::IChannelListener {
 public:
  // Prints where the trace switch and the time-stamp buffer are.
  CGoPubDataReceiver();
  void DataIndication(KOR_COM::HighPrioAPI::CCommunicationChannel& channel,
                      KOR_COM::HighPrioAPI::CCommunicationData& message) override;
  // The block of a payload (what DataIndication does with it), with the
  // trace points and time stamp while the trace switch is on.
  static void Apply(const std::uint8_t* payload, std::size_t size);

 private:
  static void ApplyBlock(const std::uint8_t* payload, std::size_t size);
};

// Creates a publisher (state 1, appended to the publisher list); null when a
// text is missing, the data set has no member or a member's type is empty.
SGoosePublisher* iecGoosePubCreate(const std::uint8_t (&destination)[6], const char* gocbRef, const char* datSet,
                                   const char* goId, std::uint32_t confRev, std::uint8_t ndsCom, std::uint16_t vlan,
                                   std::uint16_t etherType, std::uint16_t appId, std::uint32_t minTime,
                                   std::uint32_t maxTime, const SGoObjectAddress* address,
                                   const std::vector<MmsKit::RtSpan>& memberTypes);
SGoosePublisher* iecGoosePubFindByRef(const char* gocbRef);
// 0 when the new state went out, 1 when nothing was done.
int iecGoosePubSendChange(SGoosePublisher* publisher, bool reencode);
void iecGoosePubRetransmit();

// The publisher list, in creation order.
const std::vector<SGoosePublisher*>& GoosePublishers();
std::uint32_t GoosePubCreatedCount();
std::uint32_t GoosePubEnabledCount();
// GoEna written and confirmed: true restarts a stopped publisher, false stops it.
void iecGoosePubSetEnabled(SGoosePublisher* publisher, bool enabled);

// Sends a message on the status channel (GI request, publication status);
// set by the GOOSE start once its channels exist.
using TGoStatusSender = bool (*)(std::uint8_t* frame, std::size_t size);
void SetGoStatusSender(TGoStatusSender sender);
// Where the GOOSE start waits for "tGoPub" to finish its GI.
void SetGoStartSemaphore(Platform::SEM_ID semaphore);
// The module location written into the status messages.
void SetGoModuleLocation(std::uint32_t location);
// IEC 61850 edition of the model (2 at start): edition 1 publishes time
// stamps with the accuracy 10.
void SetGoEdition(std::uint32_t edition);

// Task bodies "tGoPub" and "tGoHpSup".
void GoosePubTask(void*);
void GooseHpSupTask(void*);
// The publishing task's id (0 before it runs); whether it ended early.
Platform::TASK_ID GoosePubTaskId();
bool GoosePubTaskEnded();

}  // namespace MMS::Goose

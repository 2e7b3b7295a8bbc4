// Publishers driven by publication data blocks as the protocol-2 listener
// hands them over, without a network (the frames go nowhere): the
// retransmission curve, the state and stNum/sqNum rules of the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "CWatchAgent.h"
#include "CallError.h"
#include "DttRecords.h"
#include "GooseChannelFormat.h"
#include "GoosePublisher.h"
#include "InProcessHost.h"

namespace {
using namespace MMS::Goose;
using Bytes = std::vector<std::uint8_t>;
using FirmwareBase::DTT_VISSTRING129;

const MmsKit::SRuntimeElement kBoolean[] = {{MmsKit::RtTag::Boolean, 1, 1, 1, 0, "general"}};

TEST(RetransmissionCurve, DoublesFromMinTimeAndEndsAtMaxTime) {
  struct SCase {
    std::uint32_t min, max;
    std::vector<std::uint32_t> curve;
    std::uint32_t tal;
  };
  const SCase cases[] = {
      {4, 1000, {4, 4, 8, 16, 32, 64, 128, 256, 512, 1000}, 1500},
      {10, 10, {10, 10}, 15},
      {4, 2000, {4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2000}, 3000},
  };
  for (const SCase& c : cases) {
    const std::vector<std::uint32_t> curve = BuildRetransmissionCurve(c.min, c.max);
    EXPECT_EQ(curve, c.curve) << c.min << " " << c.max;
    EXPECT_EQ(TimeAllowedToLiveOf(curve), c.tal);
  }
}

// A block from the layout (see GooseWirePeer.h for the fields): N, address,
// flags, sequence, then per entry {L, name id, selector A, selector B, value
// size, DTT type, a byte, value}, the check word.
struct SEntry {
  std::uint8_t type;
  Bytes value;
};
Bytes Block(const std::uint8_t (&address)[16], std::uint32_t sequence, std::uint32_t flags,
            const std::vector<SEntry>& entries) {
  Bytes b(28, 0);
  PutLe32(&b[0], static_cast<std::uint32_t>(entries.size()));
  std::memcpy(&b[4], address, 16);
  PutLe32(&b[20], flags);
  PutLe32(&b[24], sequence);
  for (const SEntry& e : entries) {
    Bytes head(22, 0);
    PutLe32(&head[0], static_cast<std::uint32_t>(22 + e.value.size()));
    PutLe32(&head[16], static_cast<std::uint32_t>(e.value.size()));
    head[20] = e.type;
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), e.value.begin(), e.value.end());
  }
  b.resize(b.size() + 4);
  GoChannelSeal(b.data(), b.size() - 4);
  return b;
}
// One BOOLEAN entry (DTT type 4, one byte).
Bytes Block(const std::uint8_t (&address)[16], std::uint32_t sequence, std::uint32_t flags, std::uint8_t value) {
  return Block(address, sequence, flags, {{4, {value}}});
}

// The error ids reported while it is registered.
class CErrorIds : public General::IErrorSink {
 public:
  CErrorIds() { General::SetErrorSink(this); }
  ~CErrorIds() override { General::SetErrorSink(nullptr); }
  void ReportError(int errorId, int, int, int, const char*, const char*, const char*) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Ids.push_back(errorId);
  }
  std::size_t Count(int id) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<std::size_t>(std::count(m_Ids.begin(), m_Ids.end(), id));
  }

 private:
  std::mutex m_Lock;
  std::vector<int> m_Ids;
};

class CPublish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Host::BindInProcess(); }
  static SGoosePublisher* Create(std::uint8_t id, const std::uint8_t (&address)[16], std::size_t members = 1) {
    const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, id};
    SGoObjectAddress a;
    std::memcpy(a.bytes, address, 16);
    const std::string ref = "LD/LLN0$GO$g" + std::to_string(id);
    return iecGoosePubCreate(mac, ref.c_str(), "LD/LLN0$DS", "id", 1, 1, 0x8000, kGoEtherType, 1, 4, 1000, &a,
                             std::vector<MmsKit::RtSpan>(members, MmsKit::RtSpan(kBoolean)));
  }
  static void Apply(const Bytes& b) { CGoPubDataReceiver::Apply(b.data(), b.size()); }
};

TEST_F(CPublish, DataBlocksDriveStateAndStateNumber) {
  const std::uint8_t address[16] = {2, 0, 0, 0, 0xA1, 0xB2};
  SGoosePublisher* p = Create(1, address);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->state, kGoPubCreated);
  EXPECT_EQ(p->control.timeAllowedToLive, 1500u);

  Apply(Block(address, 1, 0x3, 0));  // first valid block: sent although nothing differs
  EXPECT_EQ(p->state, kGoPubRunning);
  EXPECT_EQ(p->control.stNum, 1u);
  EXPECT_FALSE(p->control.ndsCom);
  Apply(Block(address, 1, 0x3, 1));  // same sequence: ignored
  EXPECT_EQ(p->memory[0][0], 0);
  Apply(Block(address, 1 + 0x80000000u, 0x3, 1));  // 2^31 newer counts as older
  EXPECT_EQ(p->memory[0][0], 0);
  Apply(Block(address, 2, 0x3, 1));  // a change
  EXPECT_EQ(p->control.stNum, 2u);
  EXPECT_EQ(p->control.sqNum, 0u);
  Apply(Block(address, 3, 0x7, 1));  // held: stopped, fresh message prepared
  EXPECT_EQ(p->state, kGoPubStopped);
  EXPECT_EQ(p->control.stNum, 1u);
  Apply(Block(address, 4, 0x3, 1));  // not held again: sent at once with stNum 1
  EXPECT_EQ(p->state, kGoPubRunning);
  EXPECT_EQ(p->control.stNum, 1u);
  EXPECT_EQ(p->lastBlockSequence, 4u);
  Apply(Block(address, 5, 0x0, 1));  // not valid: stopped
  EXPECT_EQ(p->state, kGoPubStopped);

  p->control.stNum = 0xFFFFFFFFu;
  p->state = kGoPubRunning;
  EXPECT_EQ(iecGoosePubSendChange(p, true), 0);
  EXPECT_EQ(p->control.stNum, 1u) << "0xFFFFFFFF is followed by 1";
}

TEST_F(CPublish, ASecondPublisherOfTheSameAddressStaysUnregistered) {
  const std::uint8_t address[16] = {2, 0, 0, 0, 0xC1, 0xD2};
  SGoosePublisher* first = Create(2, address);
  SGoosePublisher* second = Create(3, address);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->state, kGoPubNotRegistered);
  Apply(Block(address, 1, 0x3, 1));
  EXPECT_EQ(first->state, kGoPubRunning);
  EXPECT_EQ(second->state, kGoPubNotRegistered);
  EXPECT_EQ(second->control.stNum, 0u);
}

// A block the members cannot be made from (an entry without a value, as the
// main board sends a member it has none for; a type without a conversion; a
// member without an entry) publishes nothing: error 5300 each time, the
// block not taken, no frame, NeedsCom still 1. The next block that gives
// every member its value is the first one published.
TEST_F(CPublish, AMemberThatCannotBePreparedPublishesNothingUntilABlockGivesEveryValue) {
  // The diagnosis keeps its folder for the process, past the host's end.
  static auto* root = new ServiceSystem::CWatchAgent("IEC61850_8_1");
  if (!CGooseAgent::GetInstance().IsInitialised()) {
    ASSERT_EQ(CGooseAgent::GetInstance().Init(root), 0);
  }
  const std::uint8_t address[16] = {2, 0, 0, 0, 0xE1, 0xF2};
  SGoosePublisher* p = Create(4, address, 2);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->counters, nullptr);
  CErrorIds errors;
  const std::vector<SEntry> unfit[] = {
      {{4, {1}}, {0, {}}},
      {{4, {1}}, {DTT_VISSTRING129, Bytes(131, 0)}},
      {{4, {1}}},
  };
  std::uint32_t sequence = 0;
  for (const std::vector<SEntry>& entries : unfit) {
    Apply(Block(address, ++sequence, 0x3, entries));
    EXPECT_EQ(errors.Count(kErrMemberInit), sequence);
    EXPECT_EQ(p->state, kGoPubCreated) << sequence;
    EXPECT_EQ(p->control.stNum, 0u) << "no state went out";
    EXPECT_FALSE(p->control.Encoded());
    EXPECT_EQ(p->counters->txCounter, 0u);
    EXPECT_TRUE(p->control.ndsCom);
    EXPECT_EQ(p->counters->needsCom, 1u);
    EXPECT_EQ(p->lastBlockSequence, 0u) << "the block is not taken";
    EXPECT_EQ(p->memory[0][0], 0) << "what was made of the block is cleared";
    EXPECT_TRUE(p->tables[0].empty() && p->tables[1].empty());
  }
  Apply(Block(address, ++sequence, 0x3, {{4, {1}}, {4, {1}}}));
  EXPECT_EQ(errors.Count(kErrMemberInit), sequence - 1);
  EXPECT_EQ(p->state, kGoPubRunning);
  EXPECT_EQ(p->control.stNum, 1u);
  EXPECT_TRUE(p->control.Encoded());
  EXPECT_EQ(p->counters->txCounter, 1u);
  EXPECT_FALSE(p->control.ndsCom);
  EXPECT_EQ(p->counters->needsCom, 0u);
  EXPECT_EQ(p->lastBlockSequence, sequence);
  EXPECT_EQ(p->memory[0][0], 1);
  EXPECT_EQ(p->memory[1][0], 1);
  // Once initialised, an entry that does not fit its member changes only that member.
  Apply(Block(address, ++sequence, 0x3, {{4, {0}}, {0, {}}}));
  EXPECT_EQ(errors.Count(kErrMemberInit), sequence - 2);
  EXPECT_EQ(p->control.stNum, 2u);
  EXPECT_EQ(p->memory[0][0], 0);
  EXPECT_EQ(p->memory[1][0], 1);
}

// The trace switch: off, data blocks leave no time stamps; on, the last 124
// are kept, oldest first.
TEST_F(CPublish, TraceSwitchKeepsTheLastDataBlockTimeStamps) {
  const std::uint8_t address[16] = {2, 0, 0, 0, 0xC1, 0xD2};
  ASSERT_NE(Create(9, address), nullptr);
  ASSERT_EQ(GooseTraceSwitch().load(), 0u);
  Apply(Block(address, 1, 0x3, 0));
  EXPECT_TRUE(GooseTraceTimestamps().empty());
  GooseTraceSwitch() = 1;
  for (std::uint32_t i = 0; i < 3; ++i) Apply(Block(address, 2 + i, 0x3, 0));
  EXPECT_EQ(GooseTraceTimestamps().size(), 3u);
  for (std::uint32_t i = 0; i < 130; ++i) Apply(Block(address, 5 + i, 0x3, 0));  // no change, nothing sent
  const std::vector<std::uint64_t> stamps = GooseTraceTimestamps();
  GooseTraceSwitch() = 0;
  ASSERT_EQ(stamps.size(), kGoTraceStamps);
  for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_LE(stamps[i - 1], stamps[i]) << i;
  Apply(Block(address, 200, 0x3, 0));
  EXPECT_EQ(GooseTraceTimestamps(), stamps);
}

}  // namespace

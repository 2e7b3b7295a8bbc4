// Publishers driven by publication data blocks as the protocol-2 listener
// hands them over, without a network (the frames go nowhere): the
// retransmission curve, the state and stNum/sqNum rules of the blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GooseChannelFormat.h"
#include "GoosePublisher.h"
#include "InProcessHost.h"

namespace {
using namespace MMS::Goose;
using Bytes = std::vector<std::uint8_t>;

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

// Block with one BOOLEAN entry (DTT type 4, one byte) from the layout (see
// GooseWirePeer.h for the fields).
Bytes Block(const std::uint8_t (&address)[16], std::uint32_t sequence, std::uint32_t flags, std::uint8_t value) {
  Bytes b(28 + 23 + 4, 0);
  PutLe32(&b[0], 1);
  std::memcpy(&b[4], address, 16);
  PutLe32(&b[20], flags);
  PutLe32(&b[24], sequence);
  PutLe32(&b[28], 23);
  PutLe32(&b[28 + 16], 1);
  b[28 + 20] = 4;
  b[28 + 22] = value;
  GoChannelSeal(b.data(), b.size() - 4);
  return b;
}

class CPublish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Host::BindInProcess(); }
  static SGoosePublisher* Create(std::uint8_t id, const std::uint8_t (&address)[16]) {
    const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, id};
    SGoObjectAddress a;
    std::memcpy(a.bytes, address, 16);
    const std::string ref = "LD/LLN0$GO$g" + std::to_string(id);
    return iecGoosePubCreate(mac, ref.c_str(), "LD/LLN0$DS", "id", 1, 1, 0x8000, kGoEtherType, 1, 4, 1000, &a,
                             {MmsKit::RtSpan(kBoolean)});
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

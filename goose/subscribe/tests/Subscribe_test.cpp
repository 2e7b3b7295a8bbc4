// The acceptance rules of received GOOSE frames, fed to the receive
// function as the port hands them over: sequence, loss, identity, test and
// ndsCom, and the data blocks they send to the main board.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GooseChannelFormat.h"
#include "GooseCounters.h"
#include "GooseSubscriber.h"
#include "InProcessHost.h"

namespace {
using namespace MMS::Goose;
using Bytes = std::vector<std::uint8_t>;

const MmsKit::SRuntimeElement kDbpos[] = {{MmsKit::RtTag::BitString, 1, 1, 2, 0, "stVal"}};
const MmsKit::SRuntimeElement kQuality[] = {{MmsKit::RtTag::BitString, 2, 2, 13, 0, "q"}};
const std::uint8_t kMac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x22};

std::vector<Bytes> g_Blocks;
bool Capture(std::uint8_t* frame, std::size_t size) {
  g_Blocks.emplace_back(frame + kGoChannelHeaderRoom, frame + size);
  return true;
}

struct SFrame {
  std::uint32_t stNum;
  std::uint32_t sqNum;
  bool test = false;
  bool ndsCom = false;
  std::uint32_t confRev = 3;
  std::uint8_t stVal = 0x80;
};

class CSubscribe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Host::BindInProcess();
    SetGoSubDataSender(&Capture);
    SGoSubInputSpec stVal{0, {}, 1, 2, 0, 1};
    SGoSubInputSpec q{1, {}, 1, 3, 0, 2};
    s_Sub = iecGooseSubCreate(kMac, "REMOTE/LLN0$GO$gcbPos", "REMOTE/LLN0$DS_Pos", "BAY2_POS", 3,
                              {MmsKit::RtSpan(kDbpos), MmsKit::RtSpan(kQuality)}, {stVal, q}, 0x3022);
    ASSERT_NE(s_Sub, nullptr);
    s_Sub->timeAllowedToLive = kGoStartTimeAllowedToLive;
  }
  void SetUp() override { g_Blocks.clear(); }

  static Bytes Encode(const SFrame& f) {
    MmsKit::CGooseControl c("REMOTE/LLN0$GO$gcbPos", "REMOTE/LLN0$DS_Pos", "BAY2_POS", 2);
    std::uint8_t stVal[1] = {f.stVal};
    std::uint8_t q[2] = {};
    c.BindEntry(0, MmsKit::RtSpan(kDbpos), stVal, 1);
    c.BindEntry(1, MmsKit::RtSpan(kQuality), q, 2);
    c.confRev = f.confRev;
    c.appId = 0x3022;
    c.stNum = f.stNum;
    c.sqNum = f.sqNum;
    c.test = f.test;
    c.ndsCom = f.ndsCom;
    c.timeAllowedToLive = 5000;
    std::uint8_t buffer[1540];
    MmsKit::SGooseFrameSpan span;
    EXPECT_EQ(c.Encode(buffer, span), 0);
    const std::uint8_t source[6] = {2, 0, 0, 0, 0, 1};
    MmsKit::CGooseControl::WriteMacs(buffer, span, kMac, source);
    return Bytes(buffer + span.frameStart, buffer + span.frameStart + span.frameLength);
  }
  static void Receive(const SFrame& f) {
    const Bytes b = Encode(f);
    EXPECT_EQ(iecGooseSubReceive(b.data(), b.size()), 0);
  }
  static inline SGooseSubscription* s_Sub = nullptr;
};

TEST_F(CSubscribe, SequenceRulesCountLossAndSendOnlyNewStates) {
  struct SCase {
    SFrame frame;
    std::uint32_t lost;      // RxLost added
    std::uint32_t mismatch;  // RxMismatch added
    bool sends;
    bool questionable;
  };
  const SCase cases[] = {
      {{5, 0}, 0, 0, true, false},                   // first frame of a state: new data
      {{5, 1}, 0, 0, false, false},                  // retransmission
      {{5, 3}, 1, 0, false, false},                  // one frame lost, accepted
      {{5, 2}, 2, 0, false, false},                  // older sqNum within the time to live: ignored
      {{6, 3}, 3, 0, true, true},                    // new state with sqNum 3: values lost
      {{7, 0, true}, 0, 0, false, false},            // test: not accepted, not a mismatch
      {{7, 0, false, true}, 0, 0, false, false},     // ndsCom: not accepted
      {{7, 0, false, false, 4}, 0, 1, false, false}, // another confRev: mismatch
      {{1, 0}, 0, 0, true, false},                   // publisher restart: accepted at once
  };
  for (const SCase& c : cases) {
    g_Blocks.clear();
    const std::uint32_t lost = GooseRxLost();
    const std::uint32_t mismatch = GooseRxMismatch();
    Receive(c.frame);
    const std::string at = "stNum " + std::to_string(c.frame.stNum) + " sqNum " + std::to_string(c.frame.sqNum);
    EXPECT_EQ(GooseRxLost() - lost, c.lost) << at;
    EXPECT_EQ(GooseRxMismatch() - mismatch, c.mismatch) << at;
    ASSERT_EQ(g_Blocks.size(), c.sends ? 1u : 0u) << at;
    if (c.sends) {
      const Bytes& b = g_Blocks[0];
      EXPECT_TRUE(GoChannelCrcMatches(b.data(), b.size()));
      EXPECT_EQ(b[12 + 29], 0x80) << at;
      EXPECT_EQ(b[12 + 30 + 29] & 0xC0, c.questionable ? 0xC0 : 0x00) << at;
    }
  }
}

TEST_F(CSubscribe, StatusWithAnOlderSequenceResendsTheBlockUnchanged) {
  Receive({20, 0, false, false, 3, 0x40});
  ASSERT_EQ(g_Blocks.size(), 1u);
  const std::uint32_t sequence = GetLe32(g_Blocks[0].data() + 4);
  auto status = [&](std::uint32_t seq) {
    Bytes p(16 + 8 + 4);
    PutLe32(p.data(), 1);
    PutLe32(p.data() + 12, 1);
    PutLe32(p.data() + 16, s_Sub->handle);
    PutLe32(p.data() + 20, seq);
    GoChannelSeal(p.data(), p.size() - 4);
    GooseSubStatusReceived(p.data(), p.size());
  };
  status(sequence);
  EXPECT_EQ(g_Blocks.size(), 1u) << "current sequence: nothing";
  status(sequence - 1);
  ASSERT_EQ(g_Blocks.size(), 2u);
  EXPECT_EQ(g_Blocks[1], g_Blocks[0]);
}

}  // namespace

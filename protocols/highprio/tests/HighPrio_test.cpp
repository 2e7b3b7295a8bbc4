// The channel header, the message view, sending on a channel and the
// dispatch of received frames, apart from the UDP transport (which the
// main-board peer's tests run over loopback).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CChannelTable.h"
#include "HighPrioAPI.h"
#include "InProcessHost.h"
#include "MemIds.h"

namespace {
using namespace KOR_COM::HighPrioAPI;
using Bytes = std::vector<std::uint8_t>;

class CEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Host::BindInProcess(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CEnvironment);

// Hand-written from the layout: five words, most significant byte first.
TEST(ChannelHeaderTest, IsFiveBigEndianWords) {
  std::uint8_t out[20] = {};
  WriteChannelHeader(out, SChannelHeader{0x01020304, 1, 0x0A0B0C0D, 0x11121314, 0x21222324});
  const std::uint8_t golden[20] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x0B,
                                   0x0C, 0x0D, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24};
  EXPECT_EQ(std::memcmp(out, golden, 20), 0);
  // The GOOSE status channel carrying a 16-byte GI request: 36 bytes in all.
  WriteChannelHeader(out, SChannelHeader{36, 1, 0, 1, 4});
  const std::uint8_t gi[20] = {0, 0, 0, 0x24, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4};
  EXPECT_EQ(std::memcmp(out, gi, 20), 0);
}

TEST(ChannelHeaderTest, ReadingChecksLengthAndKind) {
  struct SCase {
    Bytes frame;
    EHeaderCheck expected;
  };
  Bytes good = {0, 0, 0, 22, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0xAA, 0xBB};
  Bytes longer = good;
  longer.push_back(0);
  Bytes kind2 = good;
  kind2[7] = 2;
  Bytes huge(kMaxChannelFrameSize + 1, 0);
  huge[2] = 0x08;
  huge[3] = 0x01;
  const SCase cases[] = {
      {good, EHeaderCheck::kOk},
      {Bytes(good.begin(), good.begin() + 19), EHeaderCheck::kTooShort},
      {longer, EHeaderCheck::kLengthMismatch},
      {Bytes(good.begin(), good.end() - 1), EHeaderCheck::kLengthMismatch},
      {kind2, EHeaderCheck::kUnknownKind},
      {huge, EHeaderCheck::kTooLong},
  };
  for (const SCase& c : cases) {
    SChannelHeader h;
    EXPECT_EQ(ReadChannelHeader(c.frame.data(), c.frame.size(), h), c.expected) << c.frame.size() << " bytes";
  }
  SChannelHeader h;
  ASSERT_EQ(ReadChannelHeader(good.data(), good.size(), h), EHeaderCheck::kOk);
  EXPECT_EQ(h.totalLength, 22u);
  EXPECT_EQ(h.channelId, 1u);
  EXPECT_EQ(h.protocolId, 2u);
  EXPECT_EQ(ReadChannelHeader(nullptr, 0, h), EHeaderCheck::kTooShort);
}

TEST(CommunicationDataTest, PayloadLiesBehindTheHeader) {
  std::uint8_t buffer[24] = {};
  const CCommunicationData empty(2, buffer, 20);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetLength(), 0u);
  const CCommunicationData some(2, buffer, 24);
  EXPECT_EQ(some.GetData(), buffer + 20);
  EXPECT_EQ(some.GetLength(), 4u);
  EXPECT_EQ(some.GetTotalLength(), 24u);
  EXPECT_EQ(CCommunicationData(2, buffer, 5).GetLength(), 0u);
}

// Keeps what a channel sends; fails when told to.
class CRecordingSender : public IFrameSender {
 public:
  bool SendFrame(const std::uint8_t* frame, std::size_t size) override {
    if (fail) return false;
    frames.emplace_back(frame, frame + size);
    return true;
  }
  bool fail = false;
  std::vector<Bytes> frames;
};

class CRecordingListener : public IChannelListener {
 public:
  void DataIndication(CCommunicationChannel& channel, CCommunicationData& message) override {
    channels.push_back(&channel);
    payloads.emplace_back(message.GetData(), message.GetData() + message.GetLength());
    protocols.push_back(message.GetProtocolId());
  }
  std::vector<CCommunicationChannel*> channels;
  std::vector<Bytes> payloads;
  std::vector<std::uint32_t> protocols;
};

TEST(CommunicationChannelTest, SendWritesTheHeaderInFrontAndCounts) {
  CRecordingSender sender;
  CCommunicationChannel channel(sender, 0, 1, 2, nullptr);
  std::uint8_t buffer[23] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                             0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x01, 0x02, 0x03};
  CCommunicationData message(2, buffer, sizeof buffer);
  ASSERT_TRUE(channel.Send(message));
  ASSERT_EQ(sender.frames.size(), 1u);
  const Bytes golden = {0, 0, 0, 23, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0x01, 0x02, 0x03};
  EXPECT_EQ(sender.frames[0], golden);
  EXPECT_EQ(channel.GetSentFrames(), 1u);

  // Refused: only the header, another protocol, no buffer, too long; and a failing transport.
  CCommunicationData headerOnly(2, buffer, 20);
  CCommunicationData otherProtocol(4, buffer, sizeof buffer);
  CCommunicationData none(2, nullptr, 40);
  static std::uint8_t big[kMaxChannelFrameSize + 1];
  CCommunicationData tooLong(2, big, sizeof big);
  for (CCommunicationData* m : {&headerOnly, &otherProtocol, &none, &tooLong}) EXPECT_FALSE(channel.Send(*m));
  sender.fail = true;
  EXPECT_FALSE(channel.Send(message));
  EXPECT_EQ(channel.GetSentFrames(), 1u);
  EXPECT_EQ(channel.GetFailedFrames(), 5u);
  EXPECT_EQ(sender.frames.size(), 1u);
}

Bytes Frame(std::uint32_t module, std::uint32_t channel, std::uint32_t protocol, const Bytes& payload) {
  Bytes f(20);
  WriteChannelHeader(f.data(), SChannelHeader{static_cast<std::uint32_t>(20 + payload.size()), 1, module, channel, protocol});
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

TEST(ChannelTableTest, FramesGoToTheListenerOfTheirChannel) {
  CRecordingSender sender;
  CChannelTable table(sender);
  CRecordingListener data, status;
  CCommunicationChannel* two = table.Open(0, 1, 2, MemConsumer::ZB420_GOOSE, MemPool::Common_C, &data);
  CCommunicationChannel* four = table.Open(0, 1, 4, MemConsumer::ZB420_GOOSE, MemPool::Common_C, &status);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(table.Open(0, 1, 2, MemConsumer::ZB420_GOOSE, MemPool::Common_C, &data), nullptr) << "open already";

  table.Dispatch(Frame(0, 1, 2, {1, 2, 3}).data(), 23, "mb");
  table.Dispatch(Frame(0, 1, 4, {9}).data(), 21, "mb");
  table.Dispatch(Frame(0, 2, 2, {7}).data(), 21, "mb");  // no such channel
  table.Dispatch(Frame(5, 1, 2, {7}).data(), 21, "mb");  // nor this
  Bytes bad = Frame(0, 1, 2, {1});
  bad[3] = 99;
  table.Dispatch(bad.data(), bad.size(), "mb");
  table.Dispatch(bad.data(), 3, "mb");

  ASSERT_EQ(data.payloads.size(), 1u);
  EXPECT_EQ(data.payloads[0], (Bytes{1, 2, 3}));
  EXPECT_EQ(data.channels[0], two);
  EXPECT_EQ(data.protocols[0], 2u);
  ASSERT_EQ(status.payloads.size(), 1u);
  EXPECT_EQ(status.payloads[0], (Bytes{9}));
  EXPECT_EQ(two->GetReceivedFrames(), 1u);
  const CChannelTable::SCounters c = table.GetCounters();
  EXPECT_EQ(c.received, 6u);
  EXPECT_EQ(c.delivered, 2u);
  EXPECT_EQ(c.noChannel, 2u);
  EXPECT_EQ(c.refused, 2u);
}

TEST(ChannelTableTest, HoldsAtMost32Channels) {
  CRecordingSender sender;
  CChannelTable table(sender);
  for (std::uint32_t i = 0; i < CChannelTable::kMaxChannels; ++i) {
    ASSERT_NE(table.Open(0, i, 2, MemConsumer::ZB420_GOOSE, MemPool::Common_C, nullptr), nullptr) << i;
  }
  EXPECT_EQ(table.Open(0, 99, 2, MemConsumer::ZB420_GOOSE, MemPool::Common_C, nullptr), nullptr);
}

TEST(CreateChannelTest, AnswersNullWhileTheManagerDoesNotRun) {
  ASSERT_FALSE(CChannelManager::GetInstance()->IsRunning());
  EXPECT_EQ(CreateChannel(0, 1, 2, MemConsumer::ZB420_GOOSE, MemPool::NoDelete_C, nullptr, 0, 0), nullptr);
}

}  // namespace

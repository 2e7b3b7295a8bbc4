// The module's channel manager and the main board's peer, both for real over
// loopback UDP 5658 on addresses of this build tree and process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CChannelManager.h"
#include "CHighPrioPeer.h"
#include "CTaskController.h"
#include "HighPrioAPI.h"
#include "InProcessHost.h"
#include "IoLib.h"
#include "MemIds.h"
#include "STaskParameter.h"
#include "Socket.h"

namespace {
using namespace KOR_COM::HighPrioAPI;
using MainBoard::CHighPrioPeer;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t g_Base = 0;  // module address; main board +1, a stranger +2 (host byte order)

std::string Dotted(std::uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return text;
}

class CEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    unsigned h = 2166136261u;
    const std::string key = std::string(HIGHPRIO_TEST_TREE) + "|" + ::testing::GTEST_FLAG(filter);
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    h = (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
    g_Base = (127u << 24) | (16u << 16) | ((1 + h % 250) << 8) | (3 * (1 + (h >> 8) % 80));
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.moduleAddress = Dotted(g_Base);
    settings.mainboardAddress = Dotted(g_Base + 1);
    Host::BindInProcess(settings);
    General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
  }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CEnvironment);

// Keeps copies of the payloads it is given (in "tChMgr").
class CListener : public IChannelListener {
 public:
  void DataIndication(CCommunicationChannel&, CCommunicationData& message) override {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Payloads.emplace_back(message.GetData(), message.GetData() + message.GetLength());
  }
  bool Wait(std::size_t count) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Payloads.size() >= count) return true;
      }
      ::usleep(5000);
    }
    return false;
  }
  std::vector<Bytes> Payloads() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Payloads;
  }

 private:
  std::mutex m_Lock;
  std::vector<Bytes> m_Payloads;
};

bool Send(CCommunicationChannel& channel, const Bytes& payload) {
  Bytes buffer(20, 0);
  buffer.insert(buffer.end(), payload.begin(), payload.end());
  CCommunicationData message(channel.GetProtocolId(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  return channel.Send(message);
}

// One test: the manager, its channels and the port live for the process.
TEST(HighPrioLoopbackTest, ModuleAndMainBoardExchangeFramesOnTheGooseChannels) {
  CHighPrioPeer peer;
  ASSERT_TRUE(peer.Start(g_Base + 1, g_Base));
  ASSERT_EQ(CChannelManager::GetInstance()->StartManager(), 0);
  EXPECT_EQ(CChannelManager::GetInstance()->StartManager(), 0) << "a second start answers 0";
  CListener data, status;
  CCommunicationChannel* two = CreateChannel(0, 1, 2, MemConsumer::ZB420_GOOSE, MemPool::NoDelete_C, &data, 0, 0);
  CCommunicationChannel* four = CreateChannel(0, 1, 4, MemConsumer::ZB420_GOOSE, MemPool::NoDelete_C, &status, 0, 0);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(four, nullptr);

  // Module to main board: a GI request on protocol 4, a data block on protocol 2.
  const Bytes gi = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_TRUE(Send(*four, gi));
  const Bytes block(700, 0x5C);
  ASSERT_TRUE(Send(*two, block));
  ASSERT_TRUE(peer.WaitFrames(CHighPrioPeer::kGooseStatusProtocol, 1, 5000));
  ASSERT_TRUE(peer.WaitFrames(CHighPrioPeer::kGooseDataProtocol, 1, 5000));
  const auto giFrames = peer.Received(CHighPrioPeer::kGooseStatusProtocol);
  EXPECT_EQ(giFrames[0].payload, gi);
  EXPECT_EQ(giFrames[0].header.totalLength, 36u);
  EXPECT_EQ(giFrames[0].header.moduleId, 0u);
  EXPECT_EQ(giFrames[0].header.channelId, 1u);
  EXPECT_EQ(peer.Received(CHighPrioPeer::kGooseDataProtocol)[0].payload, block);
  EXPECT_EQ(two->GetSentFrames(), 1u);
  EXPECT_EQ(four->GetSentFrames(), 1u);

  // Main board to module: a publication data block and a subscription status.
  const Bytes publication = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes subscriptionStatus = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(peer.SendPublicationData(publication));
  ASSERT_TRUE(peer.SendSubscriptionStatus(subscriptionStatus));
  ASSERT_TRUE(data.Wait(1));
  ASSERT_TRUE(status.Wait(1));
  EXPECT_EQ(data.Payloads()[0], publication);
  EXPECT_EQ(status.Payloads()[0], subscriptionStatus);
  EXPECT_EQ(two->GetReceivedFrames(), 1u);

  // A main-board frame of no open channel is counted, not delivered.
  const auto before = CChannelManager::GetInstance()->GetCounters();
  ASSERT_TRUE(peer.Send(0, 9, 2, publication.data(), publication.size()));

  // Datagrams from anyone but the main board are dropped, whatever they hold.
  const int stranger = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in local{16, Platform::AF_INET, 0, {Platform::htonl(g_Base + 2)}, {}};
  ASSERT_EQ(Platform::bind(stranger, reinterpret_cast<Platform::sockaddr*>(&local), 16), Platform::OK);
  Bytes forged(20 + publication.size());
  WriteChannelHeader(forged.data(), SChannelHeader{static_cast<std::uint32_t>(forged.size()), 1, 0, 1, 2});
  std::memcpy(forged.data() + 20, publication.data(), publication.size());
  Platform::sockaddr_in to{16, Platform::AF_INET, Platform::htons(kHighPrioPort), {Platform::htonl(g_Base)}, {}};
  ASSERT_EQ(Platform::sendto(stranger, forged.data(), forged.size(), 0, reinterpret_cast<Platform::sockaddr*>(&to), 16),
            static_cast<long>(forged.size()));
  // And the peer drops what does not come from the module.
  Platform::sockaddr_in toPeer{16, Platform::AF_INET, Platform::htons(kHighPrioPort), {Platform::htonl(g_Base + 1)}, {}};
  ASSERT_EQ(Platform::sendto(stranger, forged.data(), forged.size(), 0, reinterpret_cast<Platform::sockaddr*>(&toPeer), 16),
            static_cast<long>(forged.size()));
  // A last good frame shows that everything before it was handled.
  ASSERT_TRUE(peer.SendPublicationData(publication));
  ASSERT_TRUE(data.Wait(2));
  const auto after = CChannelManager::GetInstance()->GetCounters();
  EXPECT_EQ(after.noChannel - before.noChannel, 1u);
  EXPECT_EQ(after.refused - before.refused, 1u);
  EXPECT_EQ(data.Payloads().size(), 2u);
  for (int i = 0; i < 200 && peer.GetRefused() == 0; ++i) ::usleep(5000);
  EXPECT_EQ(peer.GetRefused(), 1u);
  Platform::close(stranger);
  peer.Stop();
}

}  // namespace

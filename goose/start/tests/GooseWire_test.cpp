// GOOSE on the wire: the module's GOOSE start (driven as the MMS main task
// drives it) on a veth pair in a network namespace that the test makes
// itself, with the main board's end of the high-priority channels for real
// over loopback. The sample relay's directory gives the published GoCB and
// the subscription. The peer end of the veth captures what the module sends
// (tshark decodes it) and injects frames for the subscription.
// Needs root and the ip tool; skipped without.
#include "WaitFor.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CChannelManager.h"
#include "CKor5Groups.h"
#include "GooseWirePeer.h"
#include "CDocument.h"
#include "CGooseAgent.h"
#include "CHighPrioPeer.h"
#include "CObjectDirectoryBuilder.h"
#include "CTaskController.h"
#include "GooseChannelFormat.h"
#include "GooseCounters.h"
#include "GoosePort.h"
#include "GoosePublisher.h"
#include "GooseSnmp.h"
#include "GooseStart.h"
#include "GooseSubscriber.h"
#include "InProcessHost.h"
#include "STaskParameter.h"
#include "SchemaFactory.h"

namespace {
using namespace MMS::Goose;
using namespace GooseWire;

std::uint32_t g_Base = 0;  // module address, main board + 1 (host byte order)

// Runtime types of the members used here.
const MmsKit::SRuntimeElement kBoolean[] = {{MmsKit::RtTag::Boolean, 1, 1, 1, 0, "general"}};
const MmsKit::SRuntimeElement kQuality[] = {{MmsKit::RtTag::BitString, 2, 2, 13, 0, "q"}};
const MmsKit::SRuntimeElement kDbpos[] = {{MmsKit::RtTag::BitString, 1, 1, 2, 0, "stVal"}};

class CGooseWire : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_Network.skip.empty()) return;
    unsigned h = 2166136261u;
    for (const char* c = GOOSE_TEST_TREE; *c != 0; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    h = (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
    g_Base = (127u << 24) | (17u << 16) | ((1 + h % 250) << 8) | (2 * (1 + (h >> 8) % 100));
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.moduleAddress = Dotted(g_Base);
    settings.mainboardAddress = Dotted(g_Base + 1);
    settings.gooseInterface = g_Network.module;
    Host::BindInProcess(settings);
    General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
    ASSERT_EQ(KOR_COM::HighPrioAPI::CChannelManager::GetInstance()->StartManager(), 0);
    s_Peer = new MainBoard::CHighPrioPeer;
    ASSERT_TRUE(s_Peer->Start(g_Base + 1, g_Base));
    s_Wire = new CWirePeer;

    // The sample relay's directory: its GoCB and its subscription.
    Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
    std::ifstream in(std::string(GOOSE_TEST_DATA_DIR) + "/relay.scd", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Orvanta::Korvelan::Scl::CDocument document;
    ASSERT_EQ(document.ReadXmlString(text.str()), Orvanta::Korvelan::Scl::XCL_OK);
    MMS::CObjectDirectoryBuilder builder;
    ASSERT_EQ(builder.DoMapping(document.GetRootElement(), {}), 0) << builder.GetError();
    // As the MMS server start builds its diagnosis.
    ASSERT_EQ(CGooseAgent::GetInstance().Init(ServiceSystem::GetRootFolder()->GetFolder("IEC61850_8_1", true)), 0);
    // 33 other subscriptions first, so that the sample's subscription stands
    // at list position 33, beyond the 32 multicast filters.
    for (std::uint8_t i = 0; i < 33; ++i) {
      const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x01, i};
      SGoSubInputSpec in{0, {}, 1, 2, 0, 1};
      ASSERT_NE(iecGooseSubCreate(mac, ("OTHER/LLN0$GO$g" + std::to_string(i)).c_str(), "OTHER/LLN0$DS", "o",
                                  1, {MmsKit::RtSpan(kDbpos)}, {in}, 0x4000),
                nullptr);
    }
    for (const MMS::SParDbGoCb& g : builder.GetImage().goCbs) {
      std::uint8_t mac[6];
      std::memcpy(mac, g.mac.data(), 6);
      const std::string gocbRef = *g.domain + "/" + *g.name;
      if (g.subscription == 0) {
        s_Pub = g;
        SGoObjectAddress address;
        std::memcpy(address.bytes, kPubAddress, 16);
        s_Publisher = iecGoosePubCreate(mac, gocbRef.c_str(), g.datSet->c_str(), g.goId->c_str(), g.confRev, 1,
                                        g.vlan, kGoEtherType, g.appId, g.minTime, g.maxTime, &address,
                                        {MmsKit::RtSpan(kBoolean), MmsKit::RtSpan(kQuality)});
        ASSERT_NE(s_Publisher, nullptr);
      } else {
        s_Sub = g;
        SGoSubInputSpec stVal{0, {}, 11, 12, 0, 1};
        stVal.address.bytes[0] = 4;
        stVal.address.bytes[4] = 0x55;
        SGoSubInputSpec q{1, {}, 11, 13, 0, 2};
        q.address = stVal.address;
        s_Subscription = iecGooseSubCreate(mac, gocbRef.c_str(), g.datSet->c_str(), g.goId->c_str(), g.confRev,
                                           {MmsKit::RtSpan(kDbpos), MmsKit::RtSpan(kQuality)}, {stVal, q}, g.appId);
        ASSERT_NE(s_Subscription, nullptr);
      }
    }
    ASSERT_NE(s_Publisher, nullptr);
    ASSERT_NE(s_Subscription, nullptr);

    // The main board answers the GI request with the first data block.
    s_Peer->SetHandler([](const MainBoard::CHighPrioPeer::SFrame& f) {
      if (f.header.protocolId == kGoStatusProtocol && f.payload.size() == 16 && GetLe(f.payload, 0) == 0) {
        s_GiAt = Clock::now();
        s_Peer->SendPublicationData(PublicationBlock(1, 0x3, {{1}, {0x00, 0x00}}, {4, 26}));
      }
    });
    // As the MMS main task does after its first general interrogation.
    const auto before = Clock::now();
    ASSERT_EQ(GooseStart(), 0);
    s_StartMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
  }

  void SetUp() override {
    if (!g_Network.skip.empty()) GTEST_SKIP() << g_Network.skip;
  }

  static inline MainBoard::CHighPrioPeer* s_Peer = nullptr;
  static inline CWirePeer* s_Wire = nullptr;
  static inline MMS::SParDbGoCb s_Pub;
  static inline MMS::SParDbGoCb s_Sub;
  static inline SGoosePublisher* s_Publisher = nullptr;
  static inline SGooseSubscription* s_Subscription = nullptr;
  static inline Clock::time_point s_GiAt;
  static inline long s_StartMs = 0;
};

// Object 1 to 4 of the SNMP GOOSE group, with 8-1 launched.
static std::uint32_t GooseGroupValue(int object) {
  SNMP::CKor5Goose::SetLaunchQuery([](const char*) { return true; });
  std::uint32_t value = 0;
  EXPECT_TRUE(SNMP::GetKor5Goose().GetGauge32(object, &value));
  return value;
}

TEST_F(CGooseWire, StartsAfterTheGiAndDoesNotStartTwice) {
  EXPECT_TRUE(GooseStarted());
  EXPECT_FALSE(GooseStartWaitTimedOut());
  EXPECT_LT(s_StartMs, 10000);
  EXPECT_EQ(GooseStart(), 0);
  EXPECT_EQ(GoosePubCreatedCount(), 1u);
  // The SNMP GOOSE group answers from the counters once GOOSE started.
  EXPECT_EQ(GooseGroupValue(1), 1u);
  EXPECT_EQ(GooseGroupValue(2), 1u);
  iecGoosePubSetEnabled(s_Publisher, false);
  EXPECT_EQ(GooseGroupValue(2), 0u);
  iecGoosePubSetEnabled(s_Publisher, true);
  EXPECT_EQ(GooseGroupValue(2), 1u);
}

TEST_F(CGooseWire, SubscriptionsBeyondTheFilterTableStillReceive) {
  ASSERT_EQ(GooseSubscriptions().size(), 34u);
  EXPECT_EQ(GooseSubscriptions()[33], s_Subscription);
  // The first 32 addresses are filtered; the rest needs every multicast.
  // The subscriber task sets the filter after the subscriptions are made.
  const std::string show = "ip -d link show dev " + g_Network.module + " 2>/dev/null";
  EXPECT_TRUE(DaruTest::WaitFor([&] { return RunCommand(show).find("allmulti 1") != std::string::npos; }, 5000, 20));
  const std::string maddr = RunCommand("ip maddr show dev " + g_Network.module + " 2>/dev/null");
  for (unsigned i = 0; i < 33; ++i) {
    char mac[20];
    std::snprintf(mac, sizeof mac, "01:0c:cd:01:01:%02x", i);
    EXPECT_EQ(maddr.find(mac) != std::string::npos, i < 32) << mac << "\n" << maddr;
  }
  const std::string link = RunCommand(show);
  EXPECT_NE(link.find("allmulti 1"), std::string::npos) << link;
}

TEST_F(CGooseWire, PublishesTheSampleGoCbOnTheRetransmissionCurve) {
  // The curve of MinTime 4, MaxTime 2000.
  const std::vector<std::uint32_t> curve = BuildRetransmissionCurve(s_Pub.minTime, s_Pub.maxTime);
  ASSERT_EQ(curve, (std::vector<std::uint32_t>{4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2000}));
  // A change: the first frame at once, then the curve.
  // BOOLEAN false and the quality word 0x4000 (invalid), little-endian.
  s_Peer->SendPublicationData(PublicationBlock(2, 0x3, {{0}, {0x00, 0x40}}, {4, 26}));
  std::vector<SCaptured> frames;
  for (int skipped = 0;; ++skipped) {
    ASSERT_LT(skipped, 100) << "no frame of the new state";
    SCaptured c = s_Wire->Capture(3000);
    ASSERT_FALSE(c.frame.empty()) << "frames so far " << frames.size();
    // Retransmissions of the state before the change may still be in flight.
    if (frames.empty() && c.frame.size() > 40) {
      const std::string probe = "/tmp/goose_probe_" + std::to_string(::getpid()) + ".pcap";
      WritePcap(probe, {c});
      const std::string f = RunCommand("tshark -r " + probe + " -T fields -E separator=, -e goose.stNum -e goose.sqNum 2>/dev/null");
      std::remove(probe.c_str());
      if (f != "2,0\n") continue;
    }
    frames.push_back(c);
    if (frames.size() == curve.size() + 1) break;
  }
  const std::string pcap = "/tmp/goose_wire_" + std::to_string(::getpid()) + ".pcap";
  WritePcap(pcap, frames);
  const std::string fields =
      RunCommand("tshark -r " + pcap +
          " -T fields -E separator=, -e goose.goID -e goose.stNum -e goose.sqNum -e goose.timeAllowedtoLive "
          "-e goose.boolean -e goose.bit_string -e _ws.malformed -e _ws.expert 2>/dev/null");
  std::remove(pcap.c_str());
  std::istringstream lines(fields);
  std::string line;
  std::uint32_t sq = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
    ASSERT_GE(f.size(), 6u) << line;
    EXPECT_EQ(f[0], *s_Pub.goId);
    EXPECT_EQ(f[1], "2") << "the state after the change";
    EXPECT_EQ(f[2], std::to_string(sq++));
    EXPECT_EQ(f[3], "3000");
    EXPECT_EQ(f[4], "0");
    EXPECT_EQ(f[5], "4000") << "quality bits as sent";
    EXPECT_TRUE(f.size() < 7 || (f[6].empty() && (f.size() < 8 || f[7].empty()))) << line;
  }
  EXPECT_EQ(sq, frames.size()) << fields;
  // The diagnosis counts what went out.
  char text[64] = {};
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("IEC61850_8_1.GOOSE.Publishers.Publisher1", "TxCounter", text,
                                                         sizeof text));
  EXPECT_GE(std::stoul(text), frames.size());
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("IEC61850_8_1.GOOSE.Publishers.Publisher1", "NeedsCom", text,
                                                         sizeof text));
  EXPECT_STREQ(text, "0");
  // Intervals from the capture time stamps, within one tick (1/60 s). A
  // loaded machine may hold one frame back, which makes the interval before
  // it long and the one after it short: two intervals may be off by up to
  // four ticks, no more.
  const double tick = 1000.0 / 60;
  int late = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const double ms = static_cast<double>(frames[i].ns - frames[i - 1].ns) / 1e6;
    const double off = std::abs(ms - curve[i - 1]);
    if (off > tick) ++late;
    EXPECT_LE(off, 4 * tick) << "interval " << i << ": " << ms << " ms";
  }
  EXPECT_LE(late, 2) << "intervals off by more than a tick";
}

TEST_F(CGooseWire, InjectedFramesReachTheMainBoardAndTurnQuestionableAfterTheirTimeToLive) {
  std::uint8_t peerMac[6] = {0x02, 0, 0, 0, 0, 0x22};
  MmsKit::CGooseControl remote(*s_Sub.domain + "/" + *s_Sub.name, *s_Sub.datSet, *s_Sub.goId, 2);
  std::uint8_t stVal[1] = {0x80};  // on
  std::uint8_t q[2] = {0, 0};
  ASSERT_EQ(remote.BindEntry(0, MmsKit::RtSpan(kDbpos), stVal, 1), 0);
  ASSERT_EQ(remote.BindEntry(1, MmsKit::RtSpan(kQuality), q, 2), 0);
  remote.confRev = s_Sub.confRev;
  remote.appId = s_Sub.appId;
  remote.stNum = 1;
  remote.timeAllowedToLive = 300;
  std::uint8_t buffer[1540];
  MmsKit::SGooseFrameSpan span;
  ASSERT_EQ(remote.Encode(buffer, span), 0);
  std::uint8_t dst[6];
  std::memcpy(dst, s_Sub.mac.data(), 6);
  MmsKit::CGooseControl::WriteMacs(buffer, span, dst, peerMac);
  const Bytes frame(buffer + span.frameStart, buffer + span.frameStart + span.frameLength);

  // The blocks of this subscription (the others expire after 10 s).
  auto blocks = [] {
    std::vector<Bytes> mine;
    for (const auto& f : s_Peer->Received(kGoDataProtocol))
      if (f.payload.size() >= 12 && GetLe(f.payload, 8) == s_Subscription->handle) mine.push_back(f.payload);
    return mine;
  };
  auto waitBlocks = [&](std::size_t n) {
    return DaruTest::WaitFor([&] { return blocks().size() >= n; }, 1000);
  };
  ASSERT_TRUE(s_Wire->Send(frame));
  ASSERT_TRUE(waitBlocks(1));
  const auto sentAt = Clock::now();
  // Subscription data block: M, sequence, handle, inputs {address, doName,
  // daName, size, 0, value}, CRC.
  Bytes block = blocks()[0];
  ASSERT_EQ(block.size(), 12u + 2 * 29 + 1 + 2 + 4);
  EXPECT_TRUE(GoChannelCrcMatches(block.data(), block.size()));
  EXPECT_EQ(GetLe(block, 0), 2u);
  EXPECT_EQ(GetLe(block, 8), s_Subscription->handle);
  EXPECT_EQ(block[12 + 4], 0x55);
  EXPECT_EQ(GetLe(block, 12 + 20), 12u);
  EXPECT_EQ(block[12 + 29], 0x80) << "stVal on";
  EXPECT_EQ(block[12 + 30 + 29], 0x00) << "quality good";

  // No more frames: after 300 ms the inputs turn questionable, once.
  ASSERT_TRUE(waitBlocks(2));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count();
  EXPECT_GE(ms, 300 - 1000.0 / 60);
  block = blocks()[1];
  EXPECT_EQ(GetLe(block, 4), 2u) << "block sequence";
  EXPECT_EQ(block[12 + 29], 0x80);
  EXPECT_EQ(block[12 + 30 + 29] & 0xC0, 0xC0) << "quality questionable";
}

TEST_F(CGooseWire, MalformedFramesAreCountedAndDropped) {
  std::uint8_t peerMac[6] = {0x02, 0, 0, 0, 0, 0x22};
  const std::uint32_t before = GooseMalformedFrames();
  for (const Bytes& body : {Bytes{0x61, 0x7F, 0x80}, Bytes{0x61, 0x03, 0x80, 0x01}, Bytes(40, 0xFF)}) {
    Bytes f(s_Sub.mac.begin(), s_Sub.mac.end());
    f.insert(f.end(), peerMac, peerMac + 6);
    f.insert(f.end(), {0x88, 0xB8, 0x30, 0x22, 0, static_cast<std::uint8_t>(8 + body.size()), 0, 0, 0, 0});
    f.insert(f.end(), body.begin(), body.end());
    ASSERT_TRUE(s_Wire->Send(f));
  }
  DaruTest::WaitFor([&] { return GooseMalformedFrames() >= before + 3; }, 5000, 10);
  EXPECT_EQ(GooseMalformedFrames(), before + 3);
  // Subscriber slots: 16, the first sixteen subscriptions.
  char text[160] = {};
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("IEC61850_8_1.GOOSE.Subscribers.Subscriber1", "MC Address",
                                                         text, sizeof text));
  EXPECT_STREQ(text, "01:0c:cd:01:01:00");
  EXPECT_FALSE(ServiceSystem::GetRootFolder()->GetVarText("IEC61850_8_1.GOOSE.Subscribers.Subscriber17", "AppId",
                                                          text, sizeof text));
}

// The ports' link state as the MMS main task reads it: a change is reported
// once; a port whose device is not open makes the state unread.
TEST_F(CGooseWire, LinkStateReportsEachChangeOnce) {
  const int eth0 = Platform::open(kGooseLinkDevices[0], Platform::O_RDWR | Platform::O_NONBLOCK, 0);
  const int eth1 = Platform::open(kGooseLinkDevices[1], Platform::O_RDWR | Platform::O_NONBLOCK, 0);
  ASSERT_GE(eth0, 0);
  ASSERT_GE(eth1, 0);
  std::uint8_t link = 9, valid = 9;
  EXPECT_EQ(GooseLinkState(eth0, eth1, link, valid), 1);  // up, after the initial down
  EXPECT_EQ(link, 1);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(GooseLinkState(eth0, eth1, link, valid), 0);
  EXPECT_EQ(GooseLinkState(eth0, -1, link, valid), 1);
  EXPECT_EQ(link, 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(GooseLinkState(eth0, eth1, link, valid), 1);
  EXPECT_EQ(link, 1);
  Platform::close(eth0);
  Platform::close(eth1);
}

}  // namespace

// GOOSE on the wire: the module's GOOSE start (driven as the MMS main task
// drives it) on a veth pair in a network namespace that the test makes
// itself, with the main board's end of the high-priority channels for real
// over loopback. The sample relay's directory gives the published GoCB and
// the subscription. The peer end of the veth captures what the module sends
// (tshark decodes it) and injects frames for the subscription.
// Needs root and the ip tool; skipped without.
#include <gtest/gtest.h>
#include <arpa/inet.h>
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
#include "CDocument.h"
#include "CGooseAgent.h"
#include "CHighPrioPeer.h"
#include "CObjectDirectoryBuilder.h"
#include "CTaskController.h"
#include "GooseChannelFormat.h"
#include "GooseCounters.h"
#include "GoosePublisher.h"
#include "GooseSnmp.h"
#include "GooseStart.h"
#include "GooseSubscriber.h"
#include "InProcessHost.h"
#include "STaskParameter.h"
#include "SchemaFactory.h"

namespace {
using namespace MMS::Goose;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

std::uint32_t g_Base = 0;  // module address, main board + 1 (host byte order)

// Made before main, while the process has one thread.
struct SNetwork {
  std::string skip;
  std::string module = "go" + std::to_string(::getpid()) + "m";
  std::string peer = "go" + std::to_string(::getpid()) + "p";
  SNetwork() {
    if (::geteuid() != 0) {
      skip = "needs root to make a network namespace and a veth pair";
      return;
    }
    if (std::system("ip -V >/dev/null 2>&1") != 0) {
      skip = "needs the ip tool (iproute2)";
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      skip = std::string("cannot make a network namespace: ") + std::strerror(errno);
      return;
    }
    std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << "1";
    const std::string command = "ip link set lo up && ip link add " + module + " type veth peer name " + peer +
                                " && ip link set " + module + " up && ip link set " + peer + " up";
    if (std::system(command.c_str()) != 0) skip = "cannot make the veth pair: " + command;
  }
};
SNetwork g_Network;

std::string Dotted(std::uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return text;
}

struct SCaptured {
  Bytes frame;
  std::int64_t ns = 0;  // capture time stamp
};

// The test's end of the pair: captures with kernel time stamps, injects.
class CWirePeer {
 public:
  CWirePeer() {
    m_Fd = ::socket(AF_PACKET, SOCK_RAW, ::htons(ETH_P_ALL));
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = ::htons(ETH_P_ALL);
    local.sll_ifindex = static_cast<int>(::if_nametoindex(g_Network.peer.c_str()));
    m_IfIndex = local.sll_ifindex;
    ::bind(m_Fd, reinterpret_cast<::sockaddr*>(&local), sizeof local);
    int one = 1;
    ::setsockopt(m_Fd, SOL_PACKET, PACKET_AUXDATA, &one, sizeof one);
    ::setsockopt(m_Fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  }
  ~CWirePeer() { ::close(m_Fd); }
  void Send(const Bytes& frame) {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_IfIndex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    ASSERT_EQ(::sendto(m_Fd, frame.data(), frame.size(), 0, reinterpret_cast<::sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(frame.size()));
  }
  // The next incoming GOOSE frame (802.1Q tag put back), or an empty frame after timeoutMs.
  SCaptured Capture(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      pollfd p{m_Fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buffer[2048];
      sockaddr_ll from{};
      alignas(cmsghdr) char control[512];
      iovec iov{buffer, sizeof buffer};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(m_Fd, &msg, 0);
      if (n < 14 || from.sll_pkttype == PACKET_OUTGOING) continue;
      SCaptured c;
      c.frame.assign(buffer, buffer + n);
      for (cmsghdr* h = CMSG_FIRSTHDR(&msg); h != nullptr; h = CMSG_NXTHDR(&msg, h)) {
        if (h->cmsg_level == SOL_PACKET && h->cmsg_type == PACKET_AUXDATA) {
          const auto* aux = reinterpret_cast<const tpacket_auxdata*>(CMSG_DATA(h));
          if ((aux->tp_status & TP_STATUS_VLAN_VALID) != 0) {
            const std::uint8_t tag[4] = {0x81, 0x00, static_cast<std::uint8_t>(aux->tp_vlan_tci >> 8),
                                         static_cast<std::uint8_t>(aux->tp_vlan_tci)};
            c.frame.insert(c.frame.begin() + 12, tag, tag + 4);
          }
        } else if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SO_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(h), sizeof ts);
          c.ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        }
      }
      const std::size_t typeAt = c.frame[12] == 0x81 && c.frame[13] == 0x00 ? 16 : 12;
      if (c.frame.size() > typeAt + 1 && c.frame[typeAt] == 0x88 && c.frame[typeAt + 1] == 0xB8) return c;
    }
    return {};
  }

 private:
  int m_Fd = -1;
  int m_IfIndex = 0;
};

// A pcap file of Ethernet frames with their capture time stamps.
void WritePcap(const std::string& path, const std::vector<SCaptured>& frames) {
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  put32(0xA1B2C3D4);
  put16(2);
  put16(4);
  put32(0);
  put32(0);
  put32(65535);
  put32(1);  // Ethernet
  for (const SCaptured& c : frames) {
    put32(static_cast<std::uint32_t>(c.ns / 1000000000LL));
    put32(static_cast<std::uint32_t>(c.ns % 1000000000LL / 1000));
    put32(static_cast<std::uint32_t>(c.frame.size()));
    put32(static_cast<std::uint32_t>(c.frame.size()));
    out.write(reinterpret_cast<const char*>(c.frame.data()), static_cast<std::streamsize>(c.frame.size()));
  }
}

std::string RunCommand(const std::string& command) {
  std::string text;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) text += line;
    ::pclose(p);
  }
  return text;
}

// Runtime types of the members used here.
const MmsKit::SRuntimeElement kBoolean[] = {{MmsKit::RtTag::Boolean, 1, 1, 1, 0, "general"}};
const MmsKit::SRuntimeElement kQuality[] = {{MmsKit::RtTag::BitString, 2, 2, 13, 0, "q"}};
const MmsKit::SRuntimeElement kDbpos[] = {{MmsKit::RtTag::BitString, 1, 1, 2, 0, "stVal"}};

void PutLe(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t GetLe(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

const std::uint8_t kPubAddress[16] = {4, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};

// Publication data block written from its layout: N, address, flags,
// sequence, N entries {L, name id, selector A, selector B, value size, type,
// flag, value}, CRC-32.
Bytes PublicationBlock(std::uint32_t sequence, std::uint32_t flags, const std::vector<Bytes>& values) {
  Bytes b;
  PutLe(b, static_cast<std::uint32_t>(values.size()));
  b.insert(b.end(), kPubAddress, kPubAddress + 16);
  PutLe(b, flags);
  PutLe(b, sequence);
  for (const Bytes& v : values) {
    PutLe(b, static_cast<std::uint32_t>(22 + v.size()));
    PutLe(b, 7);
    PutLe(b, 0);
    PutLe(b, 0);
    PutLe(b, static_cast<std::uint32_t>(v.size()));
    b.push_back(1);
    b.push_back(0);
    b.insert(b.end(), v.begin(), v.end());
  }
  b.resize(b.size() + 4);
  GoChannelSeal(b.data(), b.size() - 4);
  return b;
}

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
        s_Peer->SendPublicationData(PublicationBlock(1, 0x3, {{1}, {0x00, 0x00}}));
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

TEST_F(CGooseWire, StartsAfterTheGiAndDoesNotStartTwice) {
  EXPECT_TRUE(GooseStarted());
  EXPECT_FALSE(GooseStartWaitTimedOut());
  EXPECT_LT(s_StartMs, 10000);
  EXPECT_EQ(GooseStart(), 0);
  EXPECT_EQ(GoosePubCreatedCount(), 1u);
  // The SNMP GOOSE group answers from the counters once GOOSE started.
  EXPECT_EQ(SNMP::GooseGroupValue(1), 1u);
  EXPECT_EQ(SNMP::GooseGroupValue(2), 1u);
  iecGoosePubSetEnabled(s_Publisher, false);
  EXPECT_EQ(SNMP::GooseGroupValue(2), 0u);
  iecGoosePubSetEnabled(s_Publisher, true);
  EXPECT_EQ(SNMP::GooseGroupValue(2), 1u);
}

TEST_F(CGooseWire, SubscriptionsBeyondTheFilterTableStillReceive) {
  ASSERT_EQ(GooseSubscriptions().size(), 34u);
  EXPECT_EQ(GooseSubscriptions()[33], s_Subscription);
  // The first 32 addresses are filtered; the rest needs every multicast.
  const std::string maddr = RunCommand("ip maddr show dev " + g_Network.module + " 2>/dev/null");
  for (unsigned i = 0; i < 33; ++i) {
    char mac[20];
    std::snprintf(mac, sizeof mac, "01:0c:cd:01:01:%02x", i);
    EXPECT_EQ(maddr.find(mac) != std::string::npos, i < 32) << mac << "\n" << maddr;
  }
  const std::string link = RunCommand("ip -d link show dev " + g_Network.module + " 2>/dev/null");
  EXPECT_NE(link.find("allmulti 1"), std::string::npos) << link;
}

TEST_F(CGooseWire, PublishesTheSampleGoCbOnTheRetransmissionCurve) {
  // The curve of MinTime 4, MaxTime 2000.
  const std::vector<std::uint32_t> curve = BuildRetransmissionCurve(s_Pub.minTime, s_Pub.maxTime);
  ASSERT_EQ(curve, (std::vector<std::uint32_t>{4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2000}));
  // A change: the first frame at once, then the curve.
  s_Peer->SendPublicationData(PublicationBlock(2, 0x3, {{0}, {0x40, 0x00}}));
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
  // Intervals from the capture time stamps, within one tick (1/60 s).
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const double ms = static_cast<double>(frames[i].ns - frames[i - 1].ns) / 1e6;
    EXPECT_NEAR(ms, curve[i - 1], 1000.0 / 60) << "interval " << i;
  }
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
    for (int i = 0; i < 500 && blocks().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return blocks().size() >= n;
  };
  s_Wire->Send(frame);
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
    s_Wire->Send(f);
  }
  for (int i = 0; i < 500 && GooseMalformedFrames() < before + 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(GooseMalformedFrames(), before + 3);
  // Subscriber slots: 16, the first sixteen subscriptions.
  char text[160] = {};
  ASSERT_TRUE(ServiceSystem::GetRootFolder()->GetVarText("IEC61850_8_1.GOOSE.Subscribers.Subscriber1", "MC Address",
                                                         text, sizeof text));
  EXPECT_STREQ(text, "01:0c:cd:01:01:00");
  EXPECT_FALSE(ServiceSystem::GetRootFolder()->GetVarText("IEC61850_8_1.GOOSE.Subscribers.Subscriber17", "AppId",
                                                          text, sizeof text));
}

}  // namespace

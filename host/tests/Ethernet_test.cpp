// The raw Ethernet device "/eth0/0x88b8/Goose" on a veth pair that the test
// makes in a network namespace of its own: the process leaves the machine's
// namespace before any thread starts, so the pair's names cannot meet those
// of another run and the pair ends with the process. The host side uses one
// end; the test sends and captures on the other with a packet socket.
// Needs root (CAP_NET_ADMIN, CAP_NET_RAW) and the ip tool; skipped without.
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
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EthernetDevice.h"
#include "InProcessHost.h"
#include "Platform.h"

namespace {
using namespace Platform;
using Bytes = std::vector<std::uint8_t>;

// Made before main, while the process has one thread.
struct SNetwork {
  std::string skip;  // why the tests cannot run; empty when the pair is up
  std::string module = "gs" + std::to_string(::getpid()) + "m";
  std::string peer = "gs" + std::to_string(::getpid()) + "p";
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
    const std::string command = "ip link add " + module + " type veth peer name " + peer + " && ip link set " + module +
                                " up && ip link set " + peer + " up";
    if (std::system(command.c_str()) != 0) skip = "cannot make the veth pair: " + command;
  }
};
SNetwork g_Network;

std::uint8_t g_ModuleMac[6] = {};

Host::CKernel& Kernel() {
  Host::SHostSettings settings = Host::SHostSettings::ForTests();
  settings.gooseInterface = g_Network.module;
  return Host::BindInProcess(settings);
}

bool MacOf(const std::string& name, std::uint8_t (&mac)[6]) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name.c_str());
  const bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFHWADDR, &ifr) == 0;
  if (ok) std::memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
  if (fd >= 0) ::close(fd);
  return ok;
}

// The test's end of the pair.
class CPeer {
 public:
  CPeer() {
    m_Fd = ::socket(AF_PACKET, SOCK_RAW, ::htons(ETH_P_ALL));
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = ::htons(ETH_P_ALL);
    local.sll_ifindex = static_cast<int>(::if_nametoindex(g_Network.peer.c_str()));
    m_IfIndex = local.sll_ifindex;
    ::bind(m_Fd, reinterpret_cast<::sockaddr*>(&local), sizeof local);
    int one = 1;
    ::setsockopt(m_Fd, SOL_PACKET, PACKET_AUXDATA, &one, sizeof one);
  }
  ~CPeer() { ::close(m_Fd); }
  void Send(const Bytes& frame) {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_IfIndex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    ASSERT_EQ(::sendto(m_Fd, frame.data(), frame.size(), 0, reinterpret_cast<::sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(frame.size()));
  }
  // The next incoming frame of EtherType 0x88B8 (tag put back), or empty after 5 s.
  Bytes Capture() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{m_Fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      std::uint8_t buffer[2048];
      sockaddr_ll from{};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(tpacket_auxdata))];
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
      Bytes frame(buffer, buffer + n);
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        const auto* aux = reinterpret_cast<const tpacket_auxdata*>(CMSG_DATA(c));
        if (c->cmsg_type == PACKET_AUXDATA && (aux->tp_status & TP_STATUS_VLAN_VALID) != 0) {
          const std::uint8_t tag[4] = {0x81, 0x00, static_cast<std::uint8_t>(aux->tp_vlan_tci >> 8),
                                       static_cast<std::uint8_t>(aux->tp_vlan_tci)};
          frame.insert(frame.begin() + 12, tag, tag + 4);
        }
      }
      const std::size_t typeAt = frame[12] == 0x81 && frame[13] == 0x00 ? 16 : 12;
      if (frame[typeAt] == 0x88 && frame[typeAt + 1] == 0xB8) return frame;
    }
    return {};
  }

 private:
  int m_Fd = -1;
  int m_IfIndex = 0;
};

// A GOOSE-like frame: destination, source, optional tag, EtherType 0x88B8, APPID, length, reserved, body.
Bytes GooseFrame(const std::uint8_t* source, bool tagged, std::size_t bodyBytes, std::uint8_t fill) {
  Bytes f = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
  f.insert(f.end(), source, source + 6);
  if (tagged) f.insert(f.end(), {0x81, 0x00, 0x80, 0x05});
  f.insert(f.end(), {0x88, 0xB8, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(8 + bodyBytes), 0, 0, 0, 0});
  f.insert(f.end(), bodyBytes, fill);
  return f;
}

class EthernetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_Network.skip.empty()) GTEST_SKIP() << g_Network.skip;
    Kernel();
    ASSERT_TRUE(MacOf(g_Network.module, g_ModuleMac));
    m_Fd = Platform::open("/eth0/0x88b8/Goose", O_RDWR, 0);
    ASSERT_GE(m_Fd, 0) << Kernel().ConsoleText();
  }
  void TearDown() override {
    if (m_Fd >= 0) Platform::close(m_Fd);
  }
  int m_Fd = -1;
};

TEST_F(EthernetTest, ReadsTheInterfacesMac) {
  std::uint8_t mac[6] = {};
  ASSERT_EQ(Platform::ioctl(m_Fd, Abi::kEthMacAddrGet, mac), OK);
  EXPECT_EQ(std::memcmp(mac, g_ModuleMac, 6), 0);
  EXPECT_EQ(Platform::ioctl(m_Fd, Abi::kEthMacAddrGet, Word{0}), ERROR);
}

TEST_F(EthernetTest, SendsFramesAsWrittenAndPadsShortOnesTo60) {
  CPeer peer;
  struct SCase {
    std::size_t body;
    bool tagged;
    std::size_t onWire;
  };
  // 22 header bytes + body; 59 becomes 60, 60 and longer stay as they are.
  for (const SCase c : {SCase{37, false, 60}, SCase{38, false, 60}, SCase{200, true, 226}, SCase{10, true, 60}}) {
    const Bytes frame = GooseFrame(g_ModuleMac, c.tagged, c.body, 0x5A);
    ASSERT_EQ(Platform::write(m_Fd, frame.data(), frame.size()), static_cast<long>(frame.size()));
    const Bytes wire = peer.Capture();
    ASSERT_EQ(wire.size(), c.onWire) << "body " << c.body;
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), wire.begin()));
    for (std::size_t i = frame.size(); i < wire.size(); ++i) EXPECT_EQ(wire[i], 0) << "padding byte " << i;
    EXPECT_EQ(std::memcmp(wire.data() + 6, g_ModuleMac, 6), 0);
  }
  const Bytes tooLong = GooseFrame(g_ModuleMac, false, 1530, 1);
  EXPECT_EQ(Platform::write(m_Fd, tooLong.data(), tooLong.size()), ERROR);
  EXPECT_EQ(errnoGet(), EMSGSIZE);
}

TEST_F(EthernetTest, ReceivedGooseFramesArriveOnTheQueueAndAreGivenBack) {
  const MSG_Q_ID queue = msgQOpen("/gooseRxMsgQ", 0, 0, 0, 0, 0);
  ASSERT_NE(queue, MSG_Q_ID{}) << "the host makes the queue";
  std::uint8_t peerMac[6] = {};
  ASSERT_TRUE(MacOf(g_Network.peer, peerMac));
  CPeer peer;
  Bytes ipv4 = GooseFrame(peerMac, false, 40, 7);
  ipv4[12] = 0x08;
  ipv4[13] = 0x00;
  const Bytes plain = GooseFrame(peerMac, false, 50, 0x11);
  const Bytes tagged = GooseFrame(peerMac, true, 300, 0x22);
  peer.Send(ipv4);  // other EtherTypes do not reach the queue
  peer.Send(plain);
  peer.Send(tagged);
  for (const Bytes* expected : {&plain, &tagged}) {
    Abi::SEthRxBuffer* record = nullptr;
    ASSERT_EQ(msgQReceive(queue, &record, sizeof record, 5 * 60), static_cast<int>(sizeof record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->recordSize, sizeof(Abi::SEthRxBuffer));
    EXPECT_EQ(record->etherType, 0x88B8);
    ASSERT_EQ(record->length, expected->size());
    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), record->frame));
    EXPECT_GT(record->receivedNs, 0);
    EXPECT_EQ(dynSyscallDispatch(kHostFrameGiveBack, reinterpret_cast<Word>(record)), 0);
    EXPECT_EQ(dynSyscallDispatch(kHostFrameGiveBack, reinterpret_cast<Word>(record)), -1) << "given back twice";
  }
  EXPECT_EQ(Host::EthernetBuffersHeld(), 0);
  EXPECT_EQ(dynSyscallDispatch(kHostFrameGiveBack, 0), -1);
  int stray = 0;
  EXPECT_EQ(dynSyscallDispatch(kHostFrameGiveBack, reinterpret_cast<Word>(&stray)), -1);
}

// Frames the receiver has handled since the counters were `before`.
std::uint64_t Handled(const Host::SEthernetCounters& before) {
  const Host::SEthernetCounters now = Host::EthernetCounters();
  return (now.delivered - before.delivered) + (now.droppedQueue - before.droppedQueue) +
         (now.droppedBuffers - before.droppedBuffers);
}

bool WaitHandled(const Host::SEthernetCounters& before, std::uint64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Handled(before) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(2000);
  }
  return true;
}

TEST_F(EthernetTest, AFullQueueAndBuffersTheModuleHoldsBoundWhatTheHostKeeps) {
  const MSG_Q_ID queue = msgQOpen("/gooseRxMsgQ", 0, 0, 0, 0, 0);
  ASSERT_NE(queue, MSG_Q_ID{});
  std::uint8_t peerMac[6] = {};
  ASSERT_TRUE(MacOf(g_Network.peer, peerMac));
  CPeer peer;
  const int burst = Abi::kEthRxQueueDepth + 6;
  std::vector<Abi::SEthRxBuffer*> held;
  auto take = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Abi::SEthRxBuffer* record = nullptr;
      ASSERT_EQ(msgQReceive(queue, &record, sizeof record, 0), static_cast<int>(sizeof record)) << i;
      held.push_back(record);
    }
    EXPECT_EQ(msgQReceive(queue, &held, sizeof(void*), 0), ERROR) << "nothing more queued";
  };
  // The queue takes 64; the rest of a burst is dropped.
  Host::SEthernetCounters before = Host::EthernetCounters();
  for (int i = 0; i < burst; ++i) peer.Send(GooseFrame(peerMac, false, 30, static_cast<std::uint8_t>(i)));
  ASSERT_TRUE(WaitHandled(before, burst));
  EXPECT_EQ(Host::EthernetCounters().droppedQueue - before.droppedQueue, 6u);
  take(Abi::kEthRxQueueDepth);
  EXPECT_EQ(held.front()->frame[22], 0) << "in arrival order";
  // With 128 buffers out, further frames are dropped until some come back.
  before = Host::EthernetCounters();
  for (int i = 0; i < burst; ++i) peer.Send(GooseFrame(peerMac, false, 30, 1));
  ASSERT_TRUE(WaitHandled(before, burst));
  EXPECT_EQ(Host::EthernetBuffersHeld(), Abi::kEthRxBuffers);
  EXPECT_EQ(Host::EthernetCounters().droppedBuffers - before.droppedBuffers, 6u);
  take(Abi::kEthRxQueueDepth);
  for (Abi::SEthRxBuffer* record : held) EXPECT_EQ(dynSyscallDispatch(kHostFrameGiveBack, reinterpret_cast<Word>(record)), 0);
  EXPECT_EQ(Host::EthernetBuffersHeld(), 0);
}

// A GOOSE frame written by hand from IEC 61850-8-1 (short-form lengths
// only): tag 0x8000, APPID 0x0001, goosePdu with gocbRef, timeAllowedtoLive
// 2000, datSet, goID, t, stNum, sqNum, test, confRev 1, ndsCom, one entry, a
// boolean.
Bytes HandWrittenGoose(const std::uint8_t* source, std::uint8_t stNum, std::uint8_t sqNum) {
  auto tlv = [](Bytes& out, std::uint8_t tag, const Bytes& value) {
    out.push_back(tag);
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  };
  auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
  Bytes pdu;
  tlv(pdu, 0x80, text("IED1LD0/LLN0$GO$gcb01"));
  tlv(pdu, 0x81, {0x07, 0xD0});
  tlv(pdu, 0x82, text("IED1LD0/LLN0$DS1"));
  tlv(pdu, 0x83, text("IED1_GOOSE1"));
  tlv(pdu, 0x84, {0x69, 0x55, 0x2E, 0x80, 0, 0, 0, 0x0A});
  tlv(pdu, 0x85, {stNum});
  tlv(pdu, 0x86, {sqNum});
  tlv(pdu, 0x87, {0x00});
  tlv(pdu, 0x88, {0x01});
  tlv(pdu, 0x89, {0x00});
  tlv(pdu, 0x8A, {0x01});
  tlv(pdu, 0xAB, {0x83, 0x01, 0x01});
  Bytes goosePdu;
  tlv(goosePdu, 0x61, pdu);
  Bytes f = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
  f.insert(f.end(), source, source + 6);
  const std::size_t length = 8 + goosePdu.size();
  f.insert(f.end(), {0x81, 0x00, 0x80, 0x00, 0x88, 0xB8, 0x00, 0x01, static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length), 0, 0, 0, 0});
  f.insert(f.end(), goosePdu.begin(), goosePdu.end());
  return f;
}

void WritePcap(const std::string& path, const std::vector<Bytes>& frames) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  u32(0xA1B2C3D4);
  u32(0x00040002);  // version 2.4
  u32(0);
  u32(0);
  u32(65535);
  u32(1);  // Ethernet
  std::uint32_t second = 1767225600;
  for (const Bytes& f : frames) {
    u32(second++);
    u32(0);
    u32(static_cast<std::uint32_t>(f.size()));
    u32(static_cast<std::uint32_t>(f.size()));
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  }
}

std::string Shell(const std::string& command) {
  std::string output;
  ::FILE* p = ::popen(command.c_str(), "r");
  char line[512];
  while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) output += line;
  if (p != nullptr) ::pclose(p);
  return output;
}

TEST_F(EthernetTest, TsharkDecodesTheGooseFramesTheDevicePutOnTheWire) {
  if (Shell("command -v tshark").empty()) GTEST_SKIP() << "tshark is not installed";
  std::uint8_t mac[6] = {};
  ASSERT_EQ(Platform::ioctl(m_Fd, Abi::kEthMacAddrGet, mac), OK);
  CPeer peer;
  std::vector<Bytes> wire;
  for (const std::uint8_t sq : {0, 1}) {
    const Bytes frame = HandWrittenGoose(mac, 1, sq);
    ASSERT_EQ(Platform::write(m_Fd, frame.data(), frame.size()), static_cast<long>(frame.size()));
    wire.push_back(peer.Capture());
    ASSERT_EQ(wire.back(), frame);
  }
  const std::string path = "/tmp/daru-goose-wire-" + std::to_string(::getpid()) + ".pcap";
  WritePcap(path, wire);
  char own[20];
  std::snprintf(own, sizeof own, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  const std::string fields = Shell("tshark -r " + path +
                                   " -T fields -E separator='|' -e eth.src -e goose.gocbRef -e goose.timeAllowedtoLive"
                                   " -e goose.goID -e goose.stNum -e goose.sqNum -e goose.boolean 2>/dev/null");
  const std::string prefix = std::string(own) + "|IED1LD0/LLN0$GO$gcb01|2000|IED1_GOOSE1|1|";
  EXPECT_EQ(fields, prefix + "0|1\n" + prefix + "1|1\n");
  EXPECT_EQ(Shell("tshark -r " + path + " -Y '_ws.malformed || _ws.expert.severity >= 6291456' 2>/dev/null"), "");
  std::remove(path.c_str());
}

// Lines of /proc/net/dev_mcast for the module's end of the pair.
std::string MulticastList() {
  std::ifstream in("/proc/net/dev_mcast");
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.find(g_Network.module) != std::string::npos) out += line + "\n";
  }
  return out;
}

// The interface's all-multicast count as ip shows it ("allmulti N").
bool AllMulticast() {
  const std::string command = "ip -d link show " + g_Network.module;
  ::FILE* p = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  while (p != nullptr && std::fgets(buffer, sizeof buffer, p) != nullptr) text += buffer;
  if (p != nullptr) ::pclose(p);
  const auto at = text.find("allmulti ");
  return at != std::string::npos && std::atoi(text.c_str() + at + 9) > 0;
}

TEST_F(EthernetTest, MulticastFiltersFollowTheIoctls) {
  const std::uint8_t group[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x2A};
  ASSERT_EQ(Platform::ioctl(m_Fd, Abi::kEthMulticastAdd, reinterpret_cast<Word>(group)), OK);
  EXPECT_NE(MulticastList().find("010ccd01002a"), std::string::npos) << MulticastList();
  ASSERT_EQ(Platform::ioctl(m_Fd, Abi::kEthMulticastDelete, reinterpret_cast<Word>(group)), OK);
  EXPECT_EQ(MulticastList().find("010ccd01002a"), std::string::npos) << MulticastList();
  EXPECT_EQ(Platform::ioctl(m_Fd, Abi::kEthMulticastAdd, Word{0}), ERROR);

  ASSERT_EQ(Platform::ioctl(m_Fd, Abi::kEthAllMulticast, Word{1}), OK);
  EXPECT_TRUE(AllMulticast());
  ASSERT_EQ(Platform::ioctl(m_Fd, Abi::kEthAllMulticast, Word{0}), OK);
  EXPECT_FALSE(AllMulticast());
}

TEST_F(EthernetTest, OtherRawDevicesStayOffAndSaySoOnce) {
  EXPECT_EQ(Platform::open("/eth0/0x42/RSTP", O_RDWR, 0), ERROR);
  EXPECT_EQ(errnoGet(), ENODEV);
  EXPECT_EQ(Platform::open("/eth0/0x42/RSTP", O_RDWR, 0), ERROR);
  const std::string text = Kernel().ConsoleText();
  const auto first = text.find("/eth0/0x42/RSTP is not served");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("/eth0/0x42/RSTP is not served", first + 1), std::string::npos);
}

// The ports' link-state devices: "/eth0/81" follows the GOOSE interface,
// "/eth1/81" has no interface and never has link; a change of the link makes
// "/eth0/81" exceptional for select until its status is read.
TEST_F(EthernetTest, LinkStateDevicesFollowTheInterfacesCarrier) {
  const int eth0 = Platform::open("/eth0/81", O_RDWR | O_NONBLOCK, 0);
  const int eth1 = Platform::open("/eth1/81", O_RDWR | O_NONBLOCK, 0);
  ASSERT_GE(eth0, 0);
  ASSERT_GE(eth1, 0);
  auto link = [](int fd) {
    std::uint32_t status[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(Platform::ioctl(fd, Abi::kEthLinkStatusGet, status), OK);
    return status[1] == Abi::kEthLinkUp;
  };
  // Exceptional within the bound, or not at all.
  auto signalled = [](int fd, int ms) {
    Platform::fd_set except;
    FdZero(&except);
    FdSet(fd, &except);
    Platform::timeval tv{ms / 1000, (ms % 1000) * 1000};
    return Platform::select(fd + 1, nullptr, nullptr, &except, &tv) == 1 && FdIsSet(fd, &except);
  };
  EXPECT_TRUE(link(eth0));
  EXPECT_FALSE(link(eth1));
  EXPECT_FALSE(signalled(eth0, 50));
  EXPECT_FALSE(signalled(eth1, 50));
  std::uint32_t status[2];
  EXPECT_EQ(Platform::ioctl(eth0, 0x1234, status), ERROR);

  // Each change is an event; on a loaded machine an event of the set-up's
  // own carrier may still come first, so the state is read until it shows
  // the change, each read taking the event before it.
  auto linkBecomes = [&](bool wanted) {
    bool now = !wanted;
    for (int i = 0; i < 100 && (now = link(eth0)) != wanted; ++i) signalled(eth0, 50);
    return now == wanted;
  };
  ASSERT_EQ(std::system(("ip link set " + g_Network.peer + " down").c_str()), 0);
  EXPECT_TRUE(signalled(eth0, 5000));
  EXPECT_TRUE(linkBecomes(false));
  EXPECT_FALSE(signalled(eth0, 50));  // the read took the event
  ASSERT_EQ(std::system(("ip link set " + g_Network.peer + " up").c_str()), 0);
  EXPECT_TRUE(signalled(eth0, 5000));
  // The carrier comes back a moment after the event.
  EXPECT_TRUE(linkBecomes(true));
  Platform::close(eth0);
  Platform::close(eth1);
}

}  // namespace

// The test's side of GOOSE on the wire: a veth pair in a network namespace
// of the process's own (made before main, while the process has one
// thread), the peer end that captures with kernel time stamps and injects,
// a pcap writer for tshark, and the publication data block written from its
// layout. Used by the wire tests and the latency benchmark.
#pragma once

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GooseChannelFormat.h"

namespace GooseWire {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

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
inline SNetwork g_Network;

inline std::string Dotted(std::uint32_t a) {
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
  bool Send(const Bytes& frame) {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_IfIndex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    return ::sendto(m_Fd, frame.data(), frame.size(), 0, reinterpret_cast<::sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(frame.size());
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
inline void WritePcap(const std::string& path, const std::vector<SCaptured>& frames) {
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

inline std::string RunCommand(const std::string& command) {
  std::string text;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) text += line;
    ::pclose(p);
  }
  return text;
}

inline std::uint32_t GetLe(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline constexpr std::uint8_t kPubAddress[16] = {4, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};

// Publication data block written from its layout: N, address, flags,
// sequence, N entries {L, name id, selector A, selector B, value size, type,
// flag, value}, CRC-32. Values in the data type tree's memory form, of the
// DTT types given (BOOLEAN, 4, where none is given).
inline Bytes PublicationBlock(std::uint32_t sequence, std::uint32_t flags, const std::vector<Bytes>& values,
                              const std::vector<std::uint8_t>& types = {}) {
  std::size_t size = 28 + 4;
  for (const Bytes& v : values) size += 22 + v.size();
  Bytes b(size, 0);
  using MMS::Goose::PutLe32;
  PutLe32(&b[0], static_cast<std::uint32_t>(values.size()));
  std::memcpy(&b[4], kPubAddress, 16);
  PutLe32(&b[20], flags);
  PutLe32(&b[24], sequence);
  std::size_t at = 28;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Bytes& v = values[i];
    PutLe32(&b[at], static_cast<std::uint32_t>(22 + v.size()));
    PutLe32(&b[at + 4], 7);  // name id; selectors A and B stay 0
    PutLe32(&b[at + 16], static_cast<std::uint32_t>(v.size()));
    b[at + 20] = i < types.size() ? types[i] : 4;  // DTT basic type
    if (!v.empty()) std::memcpy(&b[at + 22], v.data(), v.size());
    at += 22 + v.size();
  }
  MMS::Goose::GoChannelSeal(b.data(), at);
  return b;
}

}  // namespace GooseWire

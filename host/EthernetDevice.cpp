// Raw Ethernet devices on an AF_PACKET socket of the configured interface.
#include "EthernetDevice.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <unordered_set>

namespace Host {
namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

// The EtherTypes this host serves and the queue each one's frames go to.
struct SServedType {
  std::uint16_t etherType;
  const char* queue;
};
constexpr SServedType kServedTypes[] = {{0x88B8, "/gooseRxMsgQ"}};

constexpr std::uint16_t kVlanTpid = 0x8100;

std::mutex g_Lock;  // ports, held buffers, what was said
std::unordered_set<SEthRxBuffer*> g_Held;
std::set<std::string> g_Told;
SEthernetCounters g_Counters;

// Says once per device why it is off.
void TellOff(const std::string& name, const char* format) {
  {
    std::lock_guard<std::mutex> guard(g_Lock);
    if (!g_Told.insert(name).second) return;
  }
  K().ConsolePrintf(format, name.c_str());
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// One open interface for one EtherType, shared by every descriptor of the device.
class CEthPort {
 public:
  CEthPort(std::string device, std::uint16_t etherType, std::string queueName)
      : m_Device(std::move(device)), m_EtherType(etherType), m_QueueName(std::move(queueName)) {}
  ~CEthPort() { Stop(); }

  // Opens the socket on the interface, reads its MAC, makes the receive queue
  // and starts the receiver; false with the task's errno set.
  bool Open(const std::string& interfaceName) {
    m_Interface = interfaceName;
    m_Fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_Fd < 0) return Fail(errno, "cannot open a raw socket");
    m_IfIndex = static_cast<int>(::if_nametoindex(interfaceName.c_str()));
    if (m_IfIndex == 0) return Fail(ENODEV, "no such interface");
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", interfaceName.c_str());
    if (::ioctl(m_Fd, SIOCGIFHWADDR, &ifr) != 0) return Fail(errno, "cannot read the interface's MAC address");
    std::memcpy(m_Mac, ifr.ifr_hwaddr.sa_data, 6);
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ALL);
    local.sll_ifindex = m_IfIndex;
    if (::bind(m_Fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return Fail(errno, "cannot bind");
    // Tags the interface took off in hardware come back through the auxiliary data.
    int one = 1;
    ::setsockopt(m_Fd, SOL_PACKET, PACKET_AUXDATA, &one, sizeof one);
    // The receive queue, as the target's driver makes it before the module runs.
    Word open[6] = {reinterpret_cast<Word>(m_QueueName.c_str()), kEthRxQueueDepth, sizeof(void*), kMsgQFifo,
                    kOmCreate, 0};
    m_Queue = SysMsgQOpen(open);
    if (m_Queue == 0) return Fail(K().Error() != 0 ? K().Error() : ENOMEM, "cannot create the receive queue");
    m_WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_Receiver = std::thread([this] { Receive(); });
    K().ConsolePrintf("host: %s on interface %s (%02x:%02x:%02x:%02x:%02x:%02x), frames to %s\n", m_Device.c_str(),
                      interfaceName.c_str(), m_Mac[0], m_Mac[1], m_Mac[2], m_Mac[3], m_Mac[4], m_Mac[5],
                      m_QueueName.c_str());
    return true;
  }

  void Stop() {
    if (m_Receiver.joinable()) {
      m_Stop = true;
      std::uint64_t v = 1;
      if (::write(m_WakeFd, &v, sizeof v) < 0) {
        // the receiver also looks at the stop flag every 200 ms
      }
      m_Receiver.join();
    }
    if (m_WakeFd >= 0) ::close(m_WakeFd);
    if (m_Fd >= 0) ::close(m_Fd);
    m_WakeFd = m_Fd = -1;
  }

  long Send(const void* buffer, std::size_t n) {
    if (buffer == nullptr) {
      SetErrno(EFAULT);
      return -1;
    }
    if (n < 14 || n > kEthMaxFrameSize) {
      SetErrno(n < 14 ? EINVAL : EMSGSIZE);
      return -1;
    }
    std::uint8_t frame[kEthMaxFrameSize];
    std::memcpy(frame, buffer, n);
    const std::size_t length = std::max<std::size_t>(n, kEthMinFrameSize);
    if (length > n) std::memset(frame + n, 0, length - n);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_IfIndex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame, 6);
    const ssize_t r = ::sendto(m_Fd, frame, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (r < 0) {
      SetErrno(errno);
      return -1;
    }
    {
      std::lock_guard<std::mutex> guard(g_Lock);
      ++g_Counters.sent;
    }
    // A padded frame counts as the whole of what the caller gave.
    return static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(r), n));
  }

  int Membership(int request, Word argument) {
    packet_mreq m{};
    m.mr_ifindex = m_IfIndex;
    int option = PACKET_ADD_MEMBERSHIP;
    if (request == kEthAllMulticast) {
      m.mr_type = PACKET_MR_ALLMULTI;
      option = argument != 0 ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP;
    } else {
      if (argument == 0) {
        SetErrno(EINVAL);
        return -1;
      }
      m.mr_type = PACKET_MR_MULTICAST;
      m.mr_alen = 6;
      std::memcpy(m.mr_address, reinterpret_cast<const void*>(argument), 6);
      if (request == kEthMulticastDelete) option = PACKET_DROP_MEMBERSHIP;
    }
    if (::setsockopt(m_Fd, SOL_PACKET, option, &m, sizeof m) != 0) {
      SetErrno(errno);
      return -1;
    }
    return 0;
  }

  const std::uint8_t* Mac() const { return m_Mac; }
  int opens = 0;  // descriptors of the device; guarded by g_Lock

 private:
  bool Fail(int error, const char* what) {
    K().ConsolePrintf("host: %s on interface %s: %s (%s)\n", m_Device.c_str(), m_Interface.c_str(), what,
                      std::strerror(error));
    SetErrno(error);
    return false;
  }

  // Gives the frame in hand to the module when it is of this EtherType.
  void Deliver(const std::uint8_t* frame, std::size_t n, const tpacket_auxdata* aux) {
    std::uint8_t tagged[kEthMaxFrameSize + 4];
    // A tag that the interface took off is put back where it stood on the wire.
    if (aux != nullptr && (aux->tp_status & TP_STATUS_VLAN_VALID) != 0 && n >= 12 && n + 4 <= sizeof tagged) {
      const std::uint16_t tpid = (aux->tp_status & TP_STATUS_VLAN_TPID_VALID) != 0 ? aux->tp_vlan_tpid : kVlanTpid;
      std::memcpy(tagged, frame, 12);
      tagged[12] = static_cast<std::uint8_t>(tpid >> 8);
      tagged[13] = static_cast<std::uint8_t>(tpid);
      tagged[14] = static_cast<std::uint8_t>(aux->tp_vlan_tci >> 8);
      tagged[15] = static_cast<std::uint8_t>(aux->tp_vlan_tci);
      std::memcpy(tagged + 16, frame + 12, n - 12);
      frame = tagged;
      n += 4;
    }
    if (n < 14) return;
    std::uint16_t type = U16(frame + 12);
    if (type == kVlanTpid && n >= 18) type = U16(frame + 16);
    if (type != m_EtherType) return;
    std::lock_guard<std::mutex> guard(g_Lock);
    if (n > kEthMaxFrameSize) {
      ++g_Counters.droppedLength;
      return;
    }
    if (g_Held.size() >= static_cast<std::size_t>(kEthRxBuffers)) {
      ++g_Counters.droppedBuffers;
      return;
    }
    auto* record = new SEthRxBuffer{};
    record->recordSize = sizeof(SEthRxBuffer);
    record->etherType = m_EtherType;
    record->port = 0;
    std::memcpy(record->data, frame, n);
    record->frame = record->data;
    record->length = static_cast<std::uint32_t>(n);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    record->receivedNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    Word message[1] = {reinterpret_cast<Word>(record)};
    Word send[5] = {m_Queue, reinterpret_cast<Word>(message), sizeof(void*), kNoWait, kMsgPriNormal};
    if (SysMsgQSend(send) != 0) {
      ++g_Counters.droppedQueue;
      delete record;
      return;
    }
    g_Held.insert(record);
    ++g_Counters.delivered;
  }

  void Receive() {
    std::uint8_t buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(tpacket_auxdata))];
    while (!m_Stop) {
      pollfd fds[2] = {{m_Fd, POLLIN, 0}, {m_WakeFd, POLLIN, 0}};
      if (::poll(fds, 2, 200) <= 0 || (fds[0].revents & POLLIN) == 0) continue;
      sockaddr_ll from{};
      iovec iov{buffer, sizeof buffer};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(m_Fd, &msg, MSG_DONTWAIT | MSG_TRUNC);
      if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING) continue;
      if (static_cast<std::size_t>(n) > sizeof buffer) {
        std::lock_guard<std::mutex> guard(g_Lock);
        ++g_Counters.droppedLength;
        continue;
      }
      const tpacket_auxdata* aux = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_PACKET && c->cmsg_type == PACKET_AUXDATA) {
          aux = reinterpret_cast<const tpacket_auxdata*>(CMSG_DATA(c));
        }
      }
      Deliver(buffer, static_cast<std::size_t>(n), aux);
    }
  }

  const std::string m_Device;
  const std::uint16_t m_EtherType;
  const std::string m_QueueName;
  std::string m_Interface;
  int m_Fd = -1;
  int m_WakeFd = -1;
  int m_IfIndex = 0;
  std::uint8_t m_Mac[6] = {};
  Word m_Queue = 0;
  std::atomic<bool> m_Stop{false};
  std::thread m_Receiver;
};

std::map<std::string, std::shared_ptr<CEthPort>> g_Ports;

class CEthDescriptor : public CDescriptor {
 public:
  explicit CEthDescriptor(std::shared_ptr<CEthPort> port) : m_Port(std::move(port)) {}
  ~CEthDescriptor() override { Release(); }
  void Close() override { Release(); }
  long Read(void*, std::size_t) override {
    SetErrno(ENOTSUP);  // frames arrive on the receive queue
    return -1;
  }
  long Write(const void* buffer, std::size_t n) override { return m_Port->Send(buffer, n); }
  int Ioctl(int request, Word argument) override {
    switch (request) {
      case kEthMacAddrGet:
        if (argument == 0) break;
        std::memcpy(reinterpret_cast<void*>(argument), m_Port->Mac(), 6);
        return 0;
      case kEthMulticastAdd:
      case kEthMulticastDelete:
      case kEthAllMulticast:
        return m_Port->Membership(request, argument);
      default:
        SetErrno(ENOTSUP);
        return -1;
    }
    SetErrno(EINVAL);
    return -1;
  }
  int PollFd(bool) const override { return -1; }

 private:
  void Release() {
    if (!m_Port) return;
    std::shared_ptr<CEthPort> last;
    {
      std::lock_guard<std::mutex> guard(g_Lock);
      if (--m_Port->opens == 0) {
        for (auto it = g_Ports.begin(); it != g_Ports.end(); ++it) {
          if (it->second == m_Port) {
            last = it->second;
            g_Ports.erase(it);
            break;
          }
        }
      }
    }
    m_Port.reset();
    // The last descriptor ends the receiver (outside the lock it takes).
    if (last) last->Stop();
  }
  std::shared_ptr<CEthPort> m_Port;
};

// "/eth<port>/81": the link state of a port. Port 0 is the GOOSE interface
// of the settings (no interface: no link); port 1 has no interface on this
// host and never has link. A route netlink socket of link events is the
// exceptional condition for select; the status read drains it.
class CLinkStateDescriptor : public CDescriptor {
 public:
  explicit CLinkStateDescriptor(std::string interfaceName) : m_Interface(std::move(interfaceName)) {
    if (m_Interface.empty()) return;
    m_Events = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    if (m_Events >= 0 && ::bind(m_Events, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(m_Events);
      m_Events = -1;
    }
  }
  ~CLinkStateDescriptor() override { Close(); }
  long Read(void*, std::size_t) override { return 0; }
  long Write(const void*, std::size_t) override {
    SetErrno(ENOTSUP);
    return -1;
  }
  int Ioctl(int request, Word argument) override {
    if (request != kEthLinkStatusGet || argument == 0) {
      SetErrno(EINVAL);
      return -1;
    }
    if (m_Events >= 0) {
      char drain[4096];
      while (::recv(m_Events, drain, sizeof drain, MSG_DONTWAIT) > 0) {
      }
    }
    const std::uint32_t status[2] = {0, LinkUp() ? kEthLinkUp : 0u};
    std::memcpy(reinterpret_cast<void*>(argument), status, sizeof status);
    return 0;
  }
  int PollFd(bool) const override { return -1; }
  int ExceptFd() const override { return m_Events; }
  void Close() override {
    if (m_Events >= 0) ::close(m_Events);
    m_Events = -1;
  }

 private:
  bool LinkUp() const {
    if (m_Interface.empty()) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, m_Interface.c_str(), IFNAMSIZ - 1);
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING) != 0;
    ::close(fd);
    return up;
  }
  std::string m_Interface;
  int m_Events = -1;
};

}  // namespace

bool IsEthernetDevicePath(const std::string& name) { return name.rfind("/eth0/", 0) == 0 || name.rfind("/eth1/", 0) == 0; }

std::shared_ptr<CDescriptor> OpenEthernetDevice(const std::string& name) {
  const std::string& interfaceName = K().Settings().gooseInterface;
  if (name == "/eth0/81") return std::make_shared<CLinkStateDescriptor>(interfaceName);
  if (name == "/eth1/81") return std::make_shared<CLinkStateDescriptor>("");
  if (interfaceName.empty()) {
    TellOff("", "host: no Ethernet interface: %s and the other raw Ethernet devices are off\n");
    SetErrno(ENODEV);
    return nullptr;
  }
  // "/eth0/<EtherType>/<name>"
  const SServedType* served = nullptr;
  if (name.rfind("/eth0/", 0) == 0) {
    char* end = nullptr;
    const unsigned long type = std::strtoul(name.c_str() + 6, &end, 16);
    if (end != nullptr && *end == '/' && end[1] != '\0') {
      for (const SServedType& t : kServedTypes) {
        if (t.etherType == type) served = &t;
      }
    }
  }
  if (served == nullptr) {
    TellOff(name, "host: %s is not served by this host; it is off\n");
    SetErrno(ENODEV);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_Lock);
  auto it = g_Ports.find(name);
  if (it == g_Ports.end()) {
    auto fresh = std::make_shared<CEthPort>(name, served->etherType, served->queue);
    if (!fresh->Open(interfaceName)) return nullptr;
    it = g_Ports.emplace(name, std::move(fresh)).first;
  }
  ++it->second->opens;
  return std::make_shared<CEthDescriptor>(it->second);
}

Word GiveBackEthernetBuffer(void* buffer) {
  auto* record = static_cast<SEthRxBuffer*>(buffer);
  {
    std::lock_guard<std::mutex> guard(g_Lock);
    if (record == nullptr || g_Held.erase(record) == 0) {
      SetErrno(EINVAL);
      return -1;
    }
  }
  delete record;
  return 0;
}

SEthernetCounters EthernetCounters() {
  std::lock_guard<std::mutex> guard(g_Lock);
  return g_Counters;
}

int EthernetBuffersHeld() {
  std::lock_guard<std::mutex> guard(g_Lock);
  return static_cast<int>(g_Held.size());
}

}  // namespace Host

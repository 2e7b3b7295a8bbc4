// From a publication data block at the module to the first GOOSE frame on
// the wire: the main board's end sends a block that changes a value, the
// peer end of a veth pair captures the frame; the time runs from the kernel
// time stamp of the block's datagram on loopback to the capture time stamp
// of the frame. Needs root (network namespace, veth pair); skipped without.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <thread>

#include "CChannelManager.h"
#include "CHighPrioPeer.h"
#include "CTaskController.h"
#include "GoosePublisher.h"
#include "GooseStart.h"
#include "GooseWirePeer.h"
#include "InProcessHost.h"
#include "STaskParameter.h"

namespace {
using namespace GooseWire;
using namespace MMS::Goose;

const MmsKit::SRuntimeElement kBoolean[] = {{MmsKit::RtTag::Boolean, 1, 1, 1, 0, "general"}};

std::uint32_t GetBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Time stamps of the datagrams on loopback to the module's channel port.
class CLoopbackTap {
 public:
  CLoopbackTap() {
    m_Fd = ::socket(AF_PACKET, SOCK_DGRAM, ::htons(ETH_P_IP));
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = ::htons(ETH_P_IP);
    local.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    ::bind(m_Fd, reinterpret_cast<::sockaddr*>(&local), sizeof local);
    int one = 1;
    ::setsockopt(m_Fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  }
  ~CLoopbackTap() { ::close(m_Fd); }
  // Time stamp of the next UDP datagram to port 5658 of the address (host
  // byte order), 0 after timeoutMs.
  std::int64_t Next(std::uint32_t to, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      pollfd p{m_Fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t b[2048];
      alignas(cmsghdr) char control[256];
      iovec iov{b, sizeof b};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(m_Fd, &msg, 0);
      if (n < 28 || b[9] != 17 || GetBe32(b + 16) != to) continue;
      const std::size_t ihl = (b[0] & 0x0F) * 4u;
      if (((b[ihl + 2] << 8) | b[ihl + 3]) != KOR_COM::HighPrioAPI::kHighPrioPort) continue;
      for (cmsghdr* h = CMSG_FIRSTHDR(&msg); h != nullptr; h = CMSG_NXTHDR(&msg, h)) {
        if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SO_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(h), sizeof ts);
          return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        }
      }
    }
    return 0;
  }

 private:
  int m_Fd = -1;
};

void BM_DataBlockToFirstFrame(benchmark::State& state) {
  if (!g_Network.skip.empty()) {
    state.SkipWithError(g_Network.skip.c_str());
    return;
  }
  static MainBoard::CHighPrioPeer* peer = nullptr;
  static CWirePeer* wire = nullptr;
  static CLoopbackTap* tap = nullptr;
  const std::uint32_t base = (127u << 24) | (18u << 16) | (1u << 8) | 2u;
  if (peer == nullptr) {
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.moduleAddress = Dotted(base);
    settings.mainboardAddress = Dotted(base + 1);
    settings.gooseInterface = g_Network.module;
    Host::BindInProcess(settings);
    General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
    KOR_COM::HighPrioAPI::CChannelManager::GetInstance()->StartManager();
    peer = new MainBoard::CHighPrioPeer;
    peer->Start(base + 1, base);
    wire = new CWirePeer;
    tap = new CLoopbackTap;
    const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
    SGoObjectAddress address;
    std::memcpy(address.bytes, kPubAddress, 16);
    iecGoosePubCreate(mac, "BENCH/LLN0$GO$gcb", "BENCH/LLN0$DS", "BENCH", 1, 1, 0x8005, kGoEtherType, 0x3001, 4,
                      1000, &address, {MmsKit::RtSpan(kBoolean)});
    peer->SetHandler([](const MainBoard::CHighPrioPeer::SFrame& f) {
      if (f.header.protocolId == kGoStatusProtocol && f.payload.size() == 16 && GetLe(f.payload, 0) == 0)
        peer->SendPublicationData(PublicationBlock(1, 0x3, std::vector<Bytes>(1, Bytes(1, 0))));
    });
    GooseStart();
  }
  static std::uint32_t sequence = 1;
  static std::uint8_t value = 0;
  for (auto _ : state) {
    // Let the retransmissions of the last change settle past their fast part.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    while (!wire->Capture(1).frame.empty()) {
    }
    while (tap->Next(base, 1) != 0) {
    }
    value ^= 1;
    peer->SendPublicationData(PublicationBlock(++sequence, 0x3, std::vector<Bytes>(1, Bytes(1, value))));
    const std::int64_t sent = tap->Next(base, 1000);
    std::int64_t seen = 0;
    for (int i = 0; i < 50 && seen == 0; ++i) {
      const SCaptured c = wire->Capture(100);
      // The change: sqNum 0 (the byte after the sqNum tag 0x86 0x01).
      for (std::size_t k = 0; k + 2 < c.frame.size(); ++k)
        if (c.frame[k] == 0x86 && c.frame[k + 1] == 0x01 && c.frame[k + 2] == 0x00) seen = c.ns;
    }
    if (sent == 0 || seen == 0) {
      state.SkipWithError("no block or no frame seen");
      return;
    }
    state.SetIterationTime(static_cast<double>(seen - sent) / 1e9);
  }
}
BENCHMARK(BM_DataBlockToFirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();

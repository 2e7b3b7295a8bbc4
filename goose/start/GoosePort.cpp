#include "GoosePort.h"

#include <cstring>

#include "CallError.h"
#include "HostCall.h"
#include "Platform.h"

namespace MMS::Goose {
namespace {

int g_Device = -1;
Platform::MSG_Q_ID g_Queue{};
std::uint8_t g_OwnMac[6] = {};

// Gives a received frame buffer back to the host (host service 140).
void HostFreeBuffer(void* buffer) {
  Platform::dynSyscallDispatch(Platform::kHostFrameGiveBack, reinterpret_cast<Platform::Word>(buffer));
}

}  // namespace

int clnp_snet_init(void*) {
  const int fd = Platform::open("/eth0/0x88b8/Goose", Platform::Abi::kORdWr, 0);
  if (fd < 0) return 1;
  const Platform::MSG_Q_ID queue = Platform::msgQOpen("/gooseRxMsgQ", 0, 0, 0, 0, nullptr);
  if (queue == Platform::MSG_Q_ID{}) {
    TracePrintf("clnp_snet_init: unable to open %s (errno 0x%x)", "/gooseRxMsgQ",
               static_cast<unsigned>(Platform::errnoGet()));
    Platform::close(fd);
    return 1;
  }
  std::uint8_t mac[6] = {};
  if (Platform::ioctl(fd, Platform::Abi::kEthMacAddrGet, mac) != Platform::OK) {
    Platform::close(fd);
    return 1;
  }
  std::memcpy(g_OwnMac, mac, sizeof mac);
  g_Queue = queue;
  g_Device = fd;
  return 0;
}

int clnp_snet_close() {
  if (g_Device >= 0) Platform::close(g_Device);
  g_Device = -1;
  return 0;
}

bool GoosePortOpen() { return g_Device >= 0; }

const std::uint8_t (&GooseOwnMac())[6] { return g_OwnMac; }

int clnp_snet_read(const TFrameDecoder& decoder) {
  Platform::Abi::SEthRxBuffer* record = nullptr;
  const int n = Platform::msgQReceive(g_Queue, &record, sizeof record, Platform::WAIT_FOREVER);
  if (n == static_cast<int>(sizeof record) && record != nullptr && record->frame != nullptr && record->length != 0) {
    static constexpr std::uint8_t kZero[6] = {};
    int result = kSnetReadError;
    if (record->length >= 6 && std::memcmp(record->frame, kZero, 6) != 0) {
      result = decoder(record->frame, record->length > 1500 ? 1500 : record->length);
    }
    HostFreeBuffer(record);
    return result;
  }
  if (record != nullptr) HostFreeBuffer(record);
  TracePrintf("clnp_snet_read: msgQReceive error (%d)", Platform::errnoGet());
  return kSnetReadError;
}

int clnp_snet_send_frame(const std::uint8_t* frame, std::size_t length) {
  std::uint8_t pad[Platform::Abi::kEthMinFrameSize] = {};
  if (length < Platform::Abi::kEthMinFrameSize) {
    std::memcpy(pad, frame, length);
    frame = pad;
    length = Platform::Abi::kEthMinFrameSize;
  }
  for (int attempt = 0; attempt < kSnetSendAttempts; ++attempt) {
    if (attempt != 0) Platform::taskDelay(1);
    if (Platform::write(g_Device, frame, length) == static_cast<long>(length)) return 0;
  }
  return kSnetSendError;
}

int GooseAddMulticast(const std::uint8_t (&mac)[6]) {
  return Platform::ioctl(g_Device, Platform::Abi::kEthMulticastAdd, const_cast<std::uint8_t*>(mac)) == Platform::OK ? 0 : 1;
}

int GooseAllMulticast() { return Platform::ioctl(g_Device, Platform::Abi::kEthAllMulticast, Platform::Word{1}) == Platform::OK ? 0 : 1; }

std::uint8_t GooseLinkState(int eth0, int eth1, std::uint8_t& link, std::uint8_t& valid) {
  static std::uint8_t reported = 0;  // the link state the previous call found
  std::uint32_t status[2][2] = {};
  const bool read = Platform::ioctl(eth0, Platform::Abi::kEthLinkStatusGet, status[0]) == Platform::OK &&
                    Platform::ioctl(eth1, Platform::Abi::kEthLinkStatusGet, status[1]) == Platform::OK;
  valid = read ? 1 : 0;
  link = read && ((status[0][1] | status[1][1]) & Platform::Abi::kEthLinkUp) != 0 ? 1 : 0;
  if (link == reported) return 0;
  reported = link;
  return 1;
}

}  // namespace MMS::Goose

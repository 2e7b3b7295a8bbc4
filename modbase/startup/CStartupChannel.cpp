#include "CStartupChannel.h"

#include "CallError.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "OsTicks.h"
#include "Platform.h"
#include "Select.h"
#include "Socket.h"

namespace KOR_COM::ModBase {

namespace {
Platform::sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  Platform::sockaddr_in a{};
  a.sin_len = sizeof(a);
  a.sin_family = Platform::AF_INET;
  a.sin_port = Platform::htons(port);
  a.sin_addr.s_addr = Platform::htonl(address);
  return a;
}
}  // namespace

CStartupChannel::~CStartupChannel() { Close(); }

void CStartupChannel::Close() {
  if (m_Socket >= 0) Platform::close(m_Socket);
  m_Socket = -1;
  m_Ready = false;
  m_Connected = false;
  m_ReceiveBuffer.reset();
}

int CStartupChannel::Create(std::uint32_t localAddress, std::uint16_t localPort, std::uint32_t remoteAddress,
                            std::uint16_t remotePort) {
  if (m_Ready) return 0;
  m_ReceiveBuffer.reset(new (MemConsumer::COM_BASE, MemPool::Common_C) std::uint8_t[kBufferSize]);
  if (!m_ReceiveBuffer) {
    CallError(1524, 0, 100, "CStartupChannel: New operator failed for Receive buffer");
    return -1;
  }
  m_Socket = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  if (m_Socket < 0) {
    CallError(1516, 0, 100, "CStartupChannel: New operator failed for CSocketIf");
    Close();
    return -1;
  }
  const Platform::sockaddr_in local = MakeAddress(localAddress, localPort);
  if (Platform::bind(m_Socket, reinterpret_cast<const Platform::sockaddr*>(&local), sizeof(local)) != Platform::OK) {
    CallError(1446, 0, 100, "CStartupChannel: Initialization of socket failed");
    Close();
    return -1;
  }
  if (remoteAddress != 0 && remotePort != 0) {
    const Platform::sockaddr_in remote = MakeAddress(remoteAddress, remotePort);
    if (Platform::connect(m_Socket, reinterpret_cast<const Platform::sockaddr*>(&remote), sizeof(remote)) !=
        Platform::OK) {
      Close();
      return -1;
    }
    m_RemoteAddress = remoteAddress;
    m_RemotePort = remotePort;
    m_Connected = true;
  }
  m_Ready = true;
  return 0;
}

int CStartupChannel::SendBytes(const CStartupMsg& message, const void* to) {
  if (!m_Ready) return -1;
  ComMessages::CMsgWriter writer;
  message.Write(writer);
  long sent = -1;
  if (writer.Size() <= kBufferSize) {
    sent = to != nullptr ? Platform::sendto(m_Socket, writer.Bytes().data(), writer.Size(), 0,
                                            static_cast<const Platform::sockaddr*>(to), sizeof(Platform::sockaddr_in))
                         : Platform::send(m_Socket, writer.Bytes().data(), writer.Size(), 0);
  }
  if (sent != static_cast<long>(writer.Size())) {
    CallError(1452, 0, 100, "CStartupChannel: SendMsg failed");
    return -1;
  }
  return 0;
}

int CStartupChannel::Send(const CStartupMsg& message) {
  if (!m_Connected) return -1;
  return SendBytes(message, nullptr);
}

int CStartupChannel::SendTo(const CStartupMsg& message, std::uint32_t address, std::uint16_t port) {
  const Platform::sockaddr_in to = MakeAddress(address, port);
  return SendBytes(message, &to);
}

int CStartupChannel::WaitReadable(int waitMs) {
  if (!m_Ready) return -1;
  Platform::fd_set set;
  Platform::FdZero(&set);
  Platform::FdSet(m_Socket, &set);
  const int ms = waitMs < 0 ? 0 : waitMs;
  Platform::timeval tv{ms / 1000, (ms % 1000) * 1000L};
  const int n = Platform::select(m_Socket + 1, &set, nullptr, nullptr, &tv);
  return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int CStartupChannel::Receive(CStartupMsg*& message, int waitMs, std::uint32_t* fromAddress, std::uint16_t* fromPort) {
  message = nullptr;
  if (!m_Ready) return -1;
  // A datagram of another sender is dropped and the wait goes on to its end,
  // so that no one but the peer can cut a wait short.
  const unsigned start = Platform::tickGet();
  const unsigned limit = static_cast<unsigned>(General::MsToTicks(waitMs < 0 ? 0 : waitMs));
  for (;;) {
    const unsigned spent = Platform::tickGet() - start;
    const int left = spent >= limit ? 0 : static_cast<int>((limit - spent) * 1000u / Platform::sysClkRateGet()) + 1;
    const int readable = WaitReadable(left);
    if (readable < 0) {
      CallError(1453, 0, 100, "CStartupChannel: RecvMsg failed");
      return -1;
    }
    if (readable == 0) return -2;
    Platform::sockaddr_in from{};
    int fromLength = sizeof(from);
    const long n = Platform::recvfrom(m_Socket, m_ReceiveBuffer.get(), kBufferSize, Platform::MSG_DONTWAIT,
                                      reinterpret_cast<Platform::sockaddr*>(&from), &fromLength);
    if (n < 0) {
      CallError(1453, 0, 100, "CStartupChannel: RecvMsg failed");
      return -1;
    }
    const std::uint32_t sender = Platform::ntohl(from.sin_addr.s_addr);
    const std::uint16_t senderPort = Platform::ntohs(from.sin_port);
    if (m_Connected && (sender != m_RemoteAddress || senderPort != m_RemotePort)) {
      ++m_Foreign;
      continue;
    }
    if (fromAddress != nullptr) *fromAddress = sender;
    if (fromPort != nullptr) *fromPort = senderPort;
    message = CStartupMsgFactory::Create(m_ReceiveBuffer.get(), static_cast<std::size_t>(n));
    return message != nullptr ? 0 : -1;
  }
}

}  // namespace KOR_COM::ModBase

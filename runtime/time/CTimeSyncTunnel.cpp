#include "CTimeSyncTunnel.h"

#include "CIpConfigUtils.h"
#include "CallError.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "Select.h"
#include "Socket.h"


CTimeSyncTunnel* CTimeSyncTunnel::GetInstance() {
  static CTimeSyncTunnel* instance = new (MemConsumer::SYSTEMTIME, MemPool::NoDelete_C) CTimeSyncTunnel;
  return instance;
}

int CTimeSyncTunnel::Open() {
  if (m_Socket >= 0) return 0;
  m_Peer = KOR_COM::CIpConfigUtils::GetInstance()->GetMainboardAddress();
  if (m_Peer == 0) {
    if (!m_Reported) CallError(5486, 0, 100, "time-sync tunnel: the main board's address is not known");
    m_Reported = true;
    return -1;
  }
  int fd = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  Platform::setsockopt(fd, Platform::SOL_SOCKET, Platform::SO_REUSEADDR, &one, 4);
  Platform::sockaddr_in a{};
  a.sin_len = 16;
  a.sin_family = Platform::AF_INET;
  a.sin_port = Platform::htons(kPort);
  a.sin_addr.s_addr = Platform::htonl(Platform::INADDR_ANY);
  if (Platform::bind(fd, reinterpret_cast<Platform::sockaddr*>(&a), 16) != Platform::OK) {
    Platform::close(fd);
    if (!m_Reported) CallError(5487, 0, 100, "time-sync tunnel: port %d cannot be bound", kPort);
    m_Reported = true;
    return -1;
  }
  m_Socket = fd;
  return 0;
}

void CTimeSyncTunnel::Close() {
  if (m_Socket >= 0) Platform::close(m_Socket);
  m_Socket = -1;
}

int CTimeSyncTunnel::WaitForData(long seconds, long microseconds) {
  if (m_Socket < 0) return -1;
  Platform::fd_set set;
  Platform::FdZero(&set);
  Platform::FdSet(m_Socket, &set);
  Platform::timeval tv{seconds, microseconds};
  return Platform::select(m_Socket + 1, &set, nullptr, nullptr, &tv);
}

int CTimeSyncTunnel::Receive(std::uint8_t (&datagram)[kDatagramSize]) {
  if (m_Socket < 0) return -1;
  for (;;) {
    std::uint8_t buffer[512];
    Platform::sockaddr_in from{};
    int fromLength = 16;
    long n = Platform::recvfrom(m_Socket, buffer, sizeof(buffer), 0, reinterpret_cast<Platform::sockaddr*>(&from),
                                &fromLength);
    if (n < 0) return -1;
    if (static_cast<std::size_t>(n) == kDatagramSize && Platform::ntohl(from.sin_addr.s_addr) == m_Peer) {
      for (std::size_t i = 0; i < kDatagramSize; ++i) datagram[i] = buffer[i];
      return 0;
    }
    ++m_Refused;
  }
}

int CTimeSyncTunnel::Send(const std::uint8_t (&datagram)[kDatagramSize]) {
  if (m_Socket < 0) return -1;
  Platform::sockaddr_in to{};
  to.sin_len = 16;
  to.sin_family = Platform::AF_INET;
  to.sin_port = Platform::htons(kPort);
  to.sin_addr.s_addr = Platform::htonl(m_Peer);
  long n = Platform::sendto(m_Socket, datagram, kDatagramSize, 0, reinterpret_cast<Platform::sockaddr*>(&to), 16);
  return n == static_cast<long>(kDatagramSize) ? 0 : -1;
}

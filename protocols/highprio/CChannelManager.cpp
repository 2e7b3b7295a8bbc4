#include "CChannelManager.h"

#include <cstdio>

#include "CIpConfigUtils.h"
#include "CallError.h"
#include "HighPrioAPI.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "Slots.h"
#include "Socket.h"

namespace KOR_COM::HighPrioAPI {
Platform::sockaddr_in ChannelSocketAddress(std::uint32_t address) {
  Platform::sockaddr_in a{};
  a.sin_len = 16;
  a.sin_family = Platform::AF_INET;
  a.sin_port = Platform::htons(kHighPrioPort);
  a.sin_addr.s_addr = Platform::htonl(address);
  return a;
}

CChannelManager::CChannelManager() : m_Table(*this) {}

CChannelManager* CChannelManager::GetInstance() {
  static CChannelManager* instance = new (MemConsumer::COM_PROTOCOL, MemPool::NoDelete_C) CChannelManager;
  return instance;
}

int CChannelManager::StartManager() {
  static General::CBSemaphore* startLock = new (MemConsumer::COM_PROTOCOL, MemPool::NoDelete_C) General::CBSemaphore(true);
  startLock->Take(-1);
  if (m_Running) {
    startLock->Give();
    return 0;
  }
  m_MainBoard = KOR_COM::CIpConfigUtils::GetInstance()->GetMainboardAddress();
  int fd = -1;
  if (m_MainBoard == 0) {
    CallError(5801, 0, 100, "high-priority channels: the main board's address is not known");
  } else {
    fd = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
    Platform::sockaddr_in local = ChannelSocketAddress(Platform::INADDR_ANY);
    if (fd < 0 || Platform::bind(fd, reinterpret_cast<Platform::sockaddr*>(&local), 16) != Platform::OK) {
      CallError(5801, 0, 100, "high-priority channels: UDP port %d cannot be bound (errno 0x%x)", kHighPrioPort,
                Platform::errnoGet());
    } else {
      // The task reads the socket from its start.
      m_Socket = fd;
      m_Running = true;
      if (Init("tChMgr") != 0 || Start() != 0) {
        CallError(5801, 0, 100, "high-priority channels: the task tChMgr cannot be started");
        m_Running = false;
        m_Socket = -1;
      }
    }
  }
  if (!m_Running && fd >= 0) Platform::close(fd);
  startLock->Give();
  return m_Running ? 0 : -1;
}

CCommunicationChannel* CChannelManager::OpenChannel(std::uint32_t moduleId, std::uint32_t channelId,
                                                    std::uint32_t protocolId, int consumer, int pool,
                                                    IChannelListener* listener) {
  if (!m_Running) return nullptr;
  return m_Table.Open(moduleId, channelId, protocolId, consumer, pool, listener);
}

bool CChannelManager::SendFrame(const std::uint8_t* frame, std::size_t size) {
  if (!m_Running || frame == nullptr || size == 0) return false;
  Platform::sockaddr_in to = ChannelSocketAddress(m_MainBoard);
  const long n = Platform::sendto(m_Socket, frame, size, 0, reinterpret_cast<Platform::sockaddr*>(&to), 16);
  return n == static_cast<long>(size);
}

void CChannelManager::Run() {
  for (;;) {
    Platform::sockaddr_in from{};
    int fromLength = 16;
    const long n = Platform::recvfrom(m_Socket, m_Datagram, sizeof m_Datagram, 0,
                                      reinterpret_cast<Platform::sockaddr*>(&from), &fromLength);
    if (n < 0) {
      Delay(20);  // a failing socket must not spin the task
      continue;
    }
    const std::uint32_t sender = Platform::ntohl(from.sin_addr.s_addr);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", sender >> 24, (sender >> 16) & 0xFF, (sender >> 8) & 0xFF,
                  sender & 0xFF);
    if (sender != m_MainBoard) {
      m_Table.Refuse(static_cast<std::size_t>(n), text, "not from the main board");
      continue;
    }
    m_Table.Dispatch(m_Datagram, static_cast<std::size_t>(n), text);
  }
}

CCommunicationChannel* CreateChannel(std::uint32_t moduleId, std::uint32_t channelId, std::uint32_t protocolId,
                                     int consumer, int pool, IChannelListener* listener, int, int) {
  return CChannelManager::GetInstance()->OpenChannel(moduleId, channelId, protocolId, consumer, pool, listener);
}

}  // namespace KOR_COM::HighPrioAPI

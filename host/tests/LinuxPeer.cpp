#include "LinuxPeer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HostTest {

bool SendOverTcp(const char* address, int port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address, &peer.sin_addr);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
                  ::send(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool MakeSymlink(const std::string& target, const std::string& linkPath) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool HostFileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

CUdpPeer::CUdpPeer(const char* address) : m_Fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = ::inet_addr(address);
  socklen_t len = sizeof at;
  if (m_Fd < 0 || ::bind(m_Fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    return;
  }
  m_Port = ntohs(at.sin_port);
  timeval bound{5, 0};
  ::setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
}

CUdpPeer::~CUdpPeer() {
  if (m_Fd >= 0) ::close(m_Fd);
}

std::string CUdpPeer::ReceiveSource() {
  char buffer[64];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  if (::recvfrom(m_Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) return "";
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  return text;
}

}  // namespace HostTest

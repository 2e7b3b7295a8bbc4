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

}  // namespace HostTest

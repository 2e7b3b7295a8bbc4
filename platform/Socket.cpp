#include "Socket.h"

#include <cstdio>
#include <cstring>

#include "Slots.h"

namespace Platform {
using Detail::Call;

std::uint32_t inet_addr(const char* text) {
  if (text == nullptr) return INADDR_NONE;
  std::uint32_t parts[4] = {};
  int count = 0;
  const char* p = text;
  while (count < 4) {
    if (*p < '0' || *p > '9') return INADDR_NONE;
    std::uint32_t value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(*p - '0');
      if (++digits > 3 || value > 255) return INADDR_NONE;
      ++p;
    }
    parts[count++] = value;
    if (count < 4) {
      if (*p != '.') return INADDR_NONE;
      ++p;
    }
  }
  if (*p != '\0') return INADDR_NONE;
  const std::uint32_t host = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
  return htonl(host);
}

void inet_ntoa_b(in_addr address, char* buffer) {
  const std::uint32_t host = ntohl(address.s_addr);
  std::snprintf(buffer, 16, "%u.%u.%u.%u", (host >> 24) & 0xff, (host >> 16) & 0xff, (host >> 8) & 0xff,
                host & 0xff);
}

void MakeSockAddr(sockaddr_in* address, const char* text, std::uint16_t port) {
  std::memset(address, 0, sizeof(*address));
  address->sin_len = sizeof(*address);
  address->sin_family = AF_INET;
  address->sin_port = htons(port);
  address->sin_addr.s_addr = text == nullptr ? INADDR_ANY : inet_addr(text);
}

int socket(int domain, int type, int protocol) { return static_cast<int>(Call(ESlot::Socket, domain, type, protocol)); }
STATUS bind(int fd, const sockaddr* address, int length) {
  return static_cast<STATUS>(Call(ESlot::Bind, fd, address, length));
}
STATUS listen(int fd, int backlog) { return static_cast<STATUS>(Call(ESlot::Listen, fd, backlog)); }
int accept(int fd, sockaddr* address, int* length) { return static_cast<int>(Call(ESlot::Accept, fd, address, length)); }
STATUS connect(int fd, const sockaddr* address, int length) {
  return static_cast<STATUS>(Call(ESlot::Connect, fd, address, length));
}
long send(int fd, const void* buffer, std::size_t length, int flags) {
  return static_cast<long>(Call(ESlot::Send, fd, buffer, length, flags));
}
long recv(int fd, void* buffer, std::size_t length, int flags) {
  return static_cast<long>(Call(ESlot::Recv, fd, buffer, length, flags));
}
long sendto(int fd, const void* buffer, std::size_t length, int flags, const sockaddr* to, int toLength) {
  return static_cast<long>(Call(ESlot::Sendto, fd, buffer, length, flags, to, toLength));
}
long recvfrom(int fd, void* buffer, std::size_t length, int flags, sockaddr* from, int* fromLength) {
  return static_cast<long>(Call(ESlot::Recvfrom, fd, buffer, length, flags, from, fromLength));
}
STATUS setsockopt(int fd, int level, int option, const void* value, int length) {
  return static_cast<STATUS>(Call(ESlot::Setsockopt, fd, level, option, value, length));
}
STATUS getsockopt(int fd, int level, int option, void* value, int* length) {
  return static_cast<STATUS>(Call(ESlot::Getsockopt, fd, level, option, value, length));
}
STATUS getsockname(int fd, sockaddr* address, int* length) {
  return static_cast<STATUS>(Call(ESlot::Getsockname, fd, address, length));
}
STATUS getpeername(int fd, sockaddr* address, int* length) {
  return static_cast<STATUS>(Call(ESlot::Getpeername, fd, address, length));
}
STATUS shutdown(int fd, int how) { return static_cast<STATUS>(Call(ESlot::Shutdown, fd, how)); }

bool HostModuleAddress(char* buffer, int size) {
  return Call(ESlot::Sysctl, "host.moduleAddress", buffer, size) >= 0;
}
bool HostMainboardAddress(char* buffer, int size) {
  return Call(ESlot::Sysctl, "host.mainboardAddress", buffer, size) >= 0;
}

}  // namespace Platform

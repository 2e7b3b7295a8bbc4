// BSD sockets, IPv4. Addresses are the 16-byte BSD form with a length byte.
// Binding to INADDR_ANY or 127.0.0.1 binds the module's own loopback address
// (a host setting); a listening port below 1024 that the host may not bind is
// moved to port + 10000 and the host says so on its console.
// Close a socket with close().
#pragma once

#include <cstddef>
#include <cstdint>

#include "Types.h"

namespace Platform {

struct in_addr {
  std::uint32_t s_addr;  // network byte order
};

struct sockaddr {
  std::uint8_t sa_len;
  std::uint8_t sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  std::uint8_t sin_len;
  std::uint8_t sin_family;
  std::uint16_t sin_port;
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == sizeof(Abi::SSockAddrIn));

struct linger {
  int l_onoff;
  int l_linger;
};

#ifndef AF_INET
inline constexpr int AF_INET = Abi::kAfInet;
#endif
#ifndef PF_INET
inline constexpr int PF_INET = Abi::kAfInet;
#endif
#ifndef SOCK_STREAM
inline constexpr int SOCK_STREAM = Abi::kSockStream;
#endif
#ifndef SOCK_DGRAM
inline constexpr int SOCK_DGRAM = Abi::kSockDgram;
#endif
#ifndef SOCK_RAW
inline constexpr int SOCK_RAW = Abi::kSockRaw;
#endif
#ifndef SOL_SOCKET
inline constexpr int SOL_SOCKET = Abi::kSolSocket;
#endif
#ifndef SO_REUSEADDR
inline constexpr int SO_REUSEADDR = Abi::kSoReuseAddr;
#endif
#ifndef SO_REUSEPORT
inline constexpr int SO_REUSEPORT = Abi::kSoReusePort;
#endif
#ifndef SO_ERROR
inline constexpr int SO_ERROR = Abi::kSoError;
#endif
#ifndef SO_BROADCAST
inline constexpr int SO_BROADCAST = Abi::kSoBroadcast;
#endif
#ifndef SO_SNDBUF
inline constexpr int SO_SNDBUF = Abi::kSoSndBuf;
#endif
#ifndef SO_RCVBUF
inline constexpr int SO_RCVBUF = Abi::kSoRcvBuf;
#endif
#ifndef SO_KEEPALIVE
inline constexpr int SO_KEEPALIVE = Abi::kSoKeepAlive;
#endif
#ifndef SO_LINGER
inline constexpr int SO_LINGER = Abi::kSoLinger;
#endif
#ifndef SO_RCVTIMEO
inline constexpr int SO_RCVTIMEO = Abi::kSoRcvTimeo;
#endif
#ifndef SO_SNDTIMEO
inline constexpr int SO_SNDTIMEO = Abi::kSoSndTimeo;
#endif
#ifndef IPPROTO_IP
inline constexpr int IPPROTO_IP = Abi::kIpProtoIp;
#endif
#ifndef IPPROTO_TCP
inline constexpr int IPPROTO_TCP = Abi::kIpProtoTcp;
#endif
#ifndef IPPROTO_UDP
inline constexpr int IPPROTO_UDP = Abi::kIpProtoUdp;
#endif
#ifndef TCP_NODELAY
inline constexpr int TCP_NODELAY = Abi::kTcpNoDelay;
#endif
#ifndef TCP_KEEPIDLE
inline constexpr int TCP_KEEPIDLE = Abi::kTcpKeepIdle;
#endif
#ifndef TCP_KEEPINTVL
inline constexpr int TCP_KEEPINTVL = Abi::kTcpKeepIntvl;
#endif
#ifndef TCP_KEEPCNT
inline constexpr int TCP_KEEPCNT = Abi::kTcpKeepCnt;
#endif
#ifndef MSG_OOB
inline constexpr int MSG_OOB = Abi::kMsgOob;
#endif
#ifndef MSG_PEEK
inline constexpr int MSG_PEEK = Abi::kMsgPeek;
#endif
#ifndef MSG_DONTWAIT
inline constexpr int MSG_DONTWAIT = Abi::kMsgDontWait;
#endif
#ifndef MSG_WAITALL
inline constexpr int MSG_WAITALL = Abi::kMsgWaitAll;
#endif
#ifndef INADDR_ANY
inline constexpr std::uint32_t INADDR_ANY = 0;
#endif
#ifndef INADDR_LOOPBACK
inline constexpr std::uint32_t INADDR_LOOPBACK = 0x7f000001;
#endif
#ifndef INADDR_NONE
inline constexpr std::uint32_t INADDR_NONE = 0xffffffff;
#endif
#ifndef SHUT_RD
inline constexpr int SHUT_RD = 0;
#endif
#ifndef SHUT_WR
inline constexpr int SHUT_WR = 1;
#endif
#ifndef SHUT_RDWR
inline constexpr int SHUT_RDWR = 2;
#endif

// Byte order (this host is little-endian).
#ifndef htons
inline std::uint16_t htons(std::uint16_t v) { return __builtin_bswap16(v); }
#endif
#ifndef ntohs
inline std::uint16_t ntohs(std::uint16_t v) { return __builtin_bswap16(v); }
#endif
#ifndef htonl
inline std::uint32_t htonl(std::uint32_t v) { return __builtin_bswap32(v); }
#endif
#ifndef ntohl
inline std::uint32_t ntohl(std::uint32_t v) { return __builtin_bswap32(v); }
#endif

// Dotted text to an address in network order; INADDR_NONE when malformed.
std::uint32_t inet_addr(const char* text);
// Address (network order) as dotted text into buffer (at least 16 bytes).
void inet_ntoa_b(in_addr address, char* buffer);
// Fills a socket address from dotted text (null: any) and a port in host order.
void MakeSockAddr(sockaddr_in* address, const char* text, std::uint16_t port);

int socket(int domain, int type, int protocol);
STATUS bind(int fd, const sockaddr* address, int length);
STATUS listen(int fd, int backlog);
int accept(int fd, sockaddr* address, int* length);
STATUS connect(int fd, const sockaddr* address, int length);
long send(int fd, const void* buffer, std::size_t length, int flags);
long recv(int fd, void* buffer, std::size_t length, int flags);
long sendto(int fd, const void* buffer, std::size_t length, int flags, const sockaddr* to, int toLength);
long recvfrom(int fd, void* buffer, std::size_t length, int flags, sockaddr* from, int* fromLength);
STATUS setsockopt(int fd, int level, int option, const void* value, int length);
STATUS getsockopt(int fd, int level, int option, void* value, int* length);
STATUS getsockname(int fd, sockaddr* address, int* length);
STATUS getpeername(int fd, sockaddr* address, int* length);
STATUS shutdown(int fd, int how);

// Host settings the module may need to know: its own and the main board's
// loopback address (dotted text); false when the host has none.
bool HostModuleAddress(char* buffer, int size);
bool HostMainboardAddress(char* buffer, int size);

}  // namespace Platform

// Sockets (IPv4 over loopback) and select over every kind of descriptor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "CKernel.h"

namespace Host {
namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

constexpr std::uint32_t kLoopbackSelf = 0x0100007f;       // 127.0.0.1, network order
constexpr std::uint32_t kLoopbackMainboard = 0x0200007f;  // 127.0.0.2, network order

bool WaitReady(int fd, bool forWrite, int flags);

class CSocketDescriptor : public CDescriptor {
 public:
  explicit CSocketDescriptor(int fd) : m_Fd(fd) {}
  ~CSocketDescriptor() override { Close(); }
  void Close() override {
    if (m_Fd >= 0) {
      ::shutdown(m_Fd, SHUT_RDWR);  // wakes a task blocked on it
      ::close(m_Fd);
    }
    m_Fd = -1;
  }
  long Read(void* buffer, std::size_t n) override {
    if (!WaitReady(m_Fd, false, 0)) return -1;
    const ssize_t r = ::recv(m_Fd, buffer, n, 0);
    if (r < 0) SetErrno(errno);
    return static_cast<long>(r);
  }
  long Write(const void* buffer, std::size_t n) override {
    const ssize_t r = ::send(m_Fd, buffer, n, MSG_NOSIGNAL);
    if (r < 0) SetErrno(errno);
    return static_cast<long>(r);
  }
  int Ioctl(int request, Word argument) override {
    if (request == kFioNBio || request == FIONBIO) {
      const int on = argument != 0 ? *reinterpret_cast<int*>(argument) : 0;
      const int flags = ::fcntl(m_Fd, F_GETFL);
      ::fcntl(m_Fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
      return 0;
    }
    if (request == kFioNRead || request == FIONREAD) {
      int n = 0;
      if (::ioctl(m_Fd, FIONREAD, &n) != 0 || argument == 0) {
        SetErrno(errno);
        return -1;
      }
      *reinterpret_cast<int*>(argument) = n;
      return 0;
    }
    SetErrno(ENOTSUP);
    return -1;
  }
  int PollFd(bool) const override { return m_Fd; }
  int SocketFd() const override { return m_Fd; }
  bool bound = false;
  std::uint16_t requestedPort = 0;  // a moved port is reported as requested
  std::uint16_t movedPort = 0;

 private:
  int m_Fd;
};

std::shared_ptr<CSocketDescriptor> SocketOf(Word fd) {
  auto d = K().FindDescriptor(static_cast<int>(fd));
  if (!d || d->SocketFd() < 0) {
    SetErrno(d ? ENOTSOCK : EBADF);
    return nullptr;
  }
  return std::static_pointer_cast<CSocketDescriptor>(d);
}

// Module address (BSD form) to a Linux address; 127.0.0.1 and "any" name the
// module itself, 127.0.0.2 the main board.
bool ToLinux(const Word addr, Word len, sockaddr_in& out, bool forBind) {
  if (addr == 0 || len < static_cast<Word>(sizeof(SSockAddrIn))) {
    SetErrno(EINVAL);
    return false;
  }
  SSockAddrIn in;
  std::memcpy(&in, reinterpret_cast<const void*>(addr), sizeof in);
  if (in.family != kAfInet) {
    SetErrno(EAFNOSUPPORT);
    return false;
  }
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = in.port;
  out.sin_addr.s_addr = in.addr;
  if ((in.addr == kLoopbackSelf && K().Settings().loopbackIsOwnAddress) || (forBind && in.addr == 0)) {
    out.sin_addr.s_addr = K().ModuleAddress();
  } else if (in.addr == kLoopbackMainboard) {
    out.sin_addr.s_addr = K().MainboardAddress();
  }
  return true;
}

void FromLinux(const sockaddr_in& in, Word addr, Word lenPtr) {
  if (addr == 0) return;
  SSockAddrIn out{};
  out.len = sizeof out;
  out.family = kAfInet;
  out.port = in.sin_port;
  out.addr = in.sin_addr.s_addr;
  std::memcpy(reinterpret_cast<void*>(addr), &out, sizeof out);
  if (lenPtr != 0) *reinterpret_cast<int*>(lenPtr) = sizeof out;
}

// Waits until a blocking socket is ready, in slices, so that a signal or the
// deletion of the waiting task ends the wait; honours the socket's receive or
// send time-out. True when the call may go ahead (it then does not block long).
bool WaitReady(int fd, bool forWrite, int flags) {
  const int fl = ::fcntl(fd, F_GETFL);
  if ((fl >= 0 && (fl & O_NONBLOCK)) || (flags & MSG_DONTWAIT)) return true;
  timeval limit{};
  socklen_t len = sizeof limit;
  ::getsockopt(fd, SOL_SOCKET, forWrite ? SO_SNDTIMEO : SO_RCVTIMEO, &limit, &len);
  const bool bounded = limit.tv_sec != 0 || limit.tv_usec != 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit.tv_sec) +
                   std::chrono::microseconds(limit.tv_usec);
  for (;;) {
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int r = ::poll(&p, 1, 50);
    if (r > 0 || (r < 0 && errno != EINTR)) return true;  // ready, or let the call report the error
    if (!K().CheckSelf()) return false;
    if (bounded && std::chrono::steady_clock::now() >= end) return true;  // the call times out itself
  }
}

// Binds an unbound socket to the module's own address before it talks, so that
// peers see which process speaks.
void BindImplicitly(CSocketDescriptor& s) {
  if (s.bound || K().ModuleAddress() == kLoopbackSelf) return;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = K().ModuleAddress();
  if (::bind(s.SocketFd(), reinterpret_cast<sockaddr*>(&self), sizeof self) == 0) s.bound = true;
}
}  // namespace

// (domain, type, protocol)
Word SysSocket(const Word* a) {
  if (a[0] != kAfInet) {
    SetErrno(EAFNOSUPPORT);
    return -1;
  }
  const int type = static_cast<int>(a[1]);
  if (type != kSockStream && type != kSockDgram) {
    SetErrno(EPROTONOSUPPORT);
    return -1;
  }
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, static_cast<int>(a[2]));
  if (fd < 0) {
    SetErrno(errno);
    return -1;
  }
  return K().AddDescriptor(std::make_shared<CSocketDescriptor>(fd));
}

// (fd, address, length)
Word SysBind(const Word* a) {
  auto s = SocketOf(a[0]);
  sockaddr_in addr{};
  if (!s || !ToLinux(a[1], a[2], addr, true)) return -1;
  const std::uint16_t port = ntohs(addr.sin_port);
  const EPortMove policy = K().Settings().portMove;
  auto tryBind = [&](std::uint16_t p) {
    sockaddr_in copy = addr;
    copy.sin_port = htons(p);
    return ::bind(s->SocketFd(), reinterpret_cast<sockaddr*>(&copy), sizeof copy) == 0;
  };
  bool ok = false;
  std::uint16_t used = port;
  if (port != 0 && port < 1024 && policy == EPortMove::kAlways) {
    used = static_cast<std::uint16_t>(port + 10000);
    ok = tryBind(used);
  } else {
    ok = tryBind(port);
    if (!ok && errno == EACCES && port != 0 && port < 1024 && policy == EPortMove::kAuto) {
      used = static_cast<std::uint16_t>(port + 10000);
      ok = tryBind(used);
    }
  }
  if (!ok) {
    SetErrno(errno);
    return -1;
  }
  if (used != port) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    K().ConsolePrintf("host: port %u of %s is moved to %u\n", port, text, used);
    s->requestedPort = port;
    s->movedPort = used;
  }
  s->bound = true;
  return 0;
}

// (fd, backlog)
Word SysListen(const Word* a) {
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  if (::listen(s->SocketFd(), static_cast<int>(a[1])) != 0) {
    SetErrno(errno);
    return -1;
  }
  return 0;
}

// (fd, address out, length in/out)
Word SysAccept(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  if (!WaitReady(s->SocketFd(), false, 0)) return -1;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  const int fd = ::accept4(s->SocketFd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    SetErrno(errno);
    return -1;
  }
  FromLinux(peer, a[1], a[2]);
  auto child = std::make_shared<CSocketDescriptor>(fd);
  child->bound = true;
  return K().AddDescriptor(child);
}

// (fd, address, length)
Word SysConnect(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto s = SocketOf(a[0]);
  sockaddr_in addr{};
  if (!s || !ToLinux(a[1], a[2], addr, false)) return -1;
  BindImplicitly(*s);
  if (::connect(s->SocketFd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    SetErrno(errno);
    return -1;
  }
  return 0;
}

// (fd, buffer, length, flags)
Word SysSend(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  const ssize_t n = ::send(s->SocketFd(), reinterpret_cast<const void*>(a[1]), static_cast<std::size_t>(a[2]),
                           static_cast<int>(a[3]) | MSG_NOSIGNAL);
  if (n < 0) SetErrno(errno);
  return n;
}

// (fd, buffer, length, flags)
Word SysRecv(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  if (!WaitReady(s->SocketFd(), false, static_cast<int>(a[3]))) return -1;
  const ssize_t n = ::recv(s->SocketFd(), reinterpret_cast<void*>(a[1]), static_cast<std::size_t>(a[2]),
                           static_cast<int>(a[3]));
  if (n < 0) SetErrno(errno);
  return n;
}

// (fd, buffer, length, flags, address, address length)
Word SysSendto(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  sockaddr_in addr{};
  const bool to = a[4] != 0;
  if (to && !ToLinux(a[4], a[5], addr, false)) return -1;
  BindImplicitly(*s);
  const ssize_t n = ::sendto(s->SocketFd(), reinterpret_cast<const void*>(a[1]), static_cast<std::size_t>(a[2]),
                             static_cast<int>(a[3]) | MSG_NOSIGNAL, to ? reinterpret_cast<sockaddr*>(&addr) : nullptr,
                             to ? sizeof addr : 0);
  if (n < 0) SetErrno(errno);
  return n;
}

// (fd, buffer, length, flags, address out, length in/out)
Word SysRecvfrom(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  if (!WaitReady(s->SocketFd(), false, static_cast<int>(a[3]))) return -1;
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t n = ::recvfrom(s->SocketFd(), reinterpret_cast<void*>(a[1]), static_cast<std::size_t>(a[2]),
                               static_cast<int>(a[3]), reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) {
    SetErrno(errno);
    return -1;
  }
  FromLinux(from, a[4], a[5]);
  return n;
}

// (fd, level, option, value, length)
Word SysSetsockopt(const Word* a) {
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  if (::setsockopt(s->SocketFd(), static_cast<int>(a[1]), static_cast<int>(a[2]), reinterpret_cast<const void*>(a[3]),
                   static_cast<socklen_t>(a[4])) != 0) {
    SetErrno(errno);
    return -1;
  }
  return 0;
}

// (fd, level, option, value out, length in/out)
Word SysGetsockopt(const Word* a) {
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  int* lenPtr = reinterpret_cast<int*>(a[4]);
  if (lenPtr == nullptr) {
    SetErrno(EINVAL);
    return -1;
  }
  socklen_t len = static_cast<socklen_t>(*lenPtr);
  if (::getsockopt(s->SocketFd(), static_cast<int>(a[1]), static_cast<int>(a[2]), reinterpret_cast<void*>(a[3]),
                   &len) != 0) {
    SetErrno(errno);
    return -1;
  }
  *lenPtr = static_cast<int>(len);
  return 0;
}

namespace {
Word NameCall(const Word* a, bool peer) {
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  const int r = peer ? ::getpeername(s->SocketFd(), reinterpret_cast<sockaddr*>(&addr), &len)
                     : ::getsockname(s->SocketFd(), reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) {
    SetErrno(errno);
    return -1;
  }
  if (!peer && s->movedPort != 0 && ntohs(addr.sin_port) == s->movedPort) addr.sin_port = htons(s->requestedPort);
  FromLinux(addr, a[1], a[2]);
  return 0;
}
}  // namespace

Word SysGetsockname(const Word* a) { return NameCall(a, false); }
Word SysGetpeername(const Word* a) { return NameCall(a, true); }

// (fd, how)
Word SysShutdown(const Word* a) {
  auto s = SocketOf(a[0]);
  if (!s) return -1;
  if (::shutdown(s->SocketFd(), static_cast<int>(a[1])) != 0) {
    SetErrno(errno);
    return -1;
  }
  return 0;
}

// (width, read set, write set, except set, time-out or null). Sets are arrays
// of 32-bit words covering width descriptors; no upper limit.
Word SysSelect(const Word* a) {
  CKernel& k = K();
  if (!k.CheckSelf()) return -1;
  const int width = static_cast<int>(a[0]);
  std::uint32_t* readSet = reinterpret_cast<std::uint32_t*>(a[1]);
  std::uint32_t* writeSet = reinterpret_cast<std::uint32_t*>(a[2]);
  std::uint32_t* exceptSet = reinterpret_cast<std::uint32_t*>(a[3]);
  const auto* timeout = reinterpret_cast<const STimeVal*>(a[4]);
  if (width < 0 || (timeout != nullptr && (timeout->sec < 0 || timeout->usec < 0))) {
    SetErrno(EINVAL);
    return -1;
  }
  auto isSet = [](const std::uint32_t* set, int fd) { return set != nullptr && (set[fd / 32] >> (fd % 32)) & 1u; };
  struct SWatch {
    int fd;
    int set;  // 0 read, 1 write, 2 except
    int pollIndex;  // -1: always ready
    bool readable = false;  // except set: the descriptor's ExceptFd, watched for input
  };
  std::vector<SWatch> watches;
  std::vector<pollfd> polls;
  for (int fd = 0; fd < width; ++fd) {
    const bool r = isSet(readSet, fd), w = isSet(writeSet, fd), e = isSet(exceptSet, fd);
    if (!r && !w && !e) continue;
    auto d = k.FindDescriptor(fd);
    if (!d) {
      SetErrno(EBADF);
      return -1;
    }
    auto add = [&](int set, bool forWrite, short events) {
      const bool readable = set == 2 && d->ExceptFd() >= 0;
      const int pfd = readable ? d->ExceptFd() : d->PollFd(forWrite);
      if (pfd < 0) {
        watches.push_back({fd, set, set == 2 ? -2 : -1});
        return;
      }
      polls.push_back({pfd, events, 0});
      watches.push_back({fd, set, static_cast<int>(polls.size() - 1), readable});
    };
    // A pipe's write readiness is its own eventfd becoming readable.
    const bool eventfdWrite = d->SocketFd() < 0;
    if (r) add(0, false, POLLIN);
    if (w) add(1, true, eventfdWrite ? POLLIN : POLLOUT);
    if (e) add(2, false, d->ExceptFd() >= 0 ? POLLIN : POLLPRI);
  }
  bool anyAlwaysReady = false;
  for (const auto& wt : watches) anyAlwaysReady = anyAlwaysReady || wt.pollIndex == -1;
  int timeoutMs = -1;
  if (anyAlwaysReady) timeoutMs = 0;
  else if (timeout != nullptr) timeoutMs = static_cast<int>(timeout->sec * 1000 + (timeout->usec + 999) / 1000);
  int rc = ::poll(polls.data(), polls.size(), timeoutMs);
  while (rc < 0 && errno == EINTR) rc = ::poll(polls.data(), polls.size(), timeoutMs);
  if (rc < 0) {
    SetErrno(errno);
    return -1;
  }
  const std::size_t words = (static_cast<std::size_t>(width) + 31) / 32;
  for (std::uint32_t* set : {readSet, writeSet, exceptSet}) {
    if (set != nullptr) std::memset(set, 0, words * 4);
  }
  int ready = 0;
  for (const auto& wt : watches) {
    bool on = wt.pollIndex == -1;
    if (wt.pollIndex >= 0) {
      const short re = polls[static_cast<std::size_t>(wt.pollIndex)].revents;
      on = wt.set == 2 && !wt.readable ? (re & POLLPRI) != 0 : (re & (POLLIN | POLLOUT | POLLHUP | POLLERR)) != 0;
    }
    if (!on) continue;
    std::uint32_t* set = wt.set == 0 ? readSet : wt.set == 1 ? writeSet : exceptSet;
    set[wt.fd / 32] |= 1u << (wt.fd % 32);
    ++ready;
  }
  return ready;
}

}  // namespace Host

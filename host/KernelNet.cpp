// Sockets (IPv4 over loopback) and select over every kind of descriptor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "CKernel.h"

namespace Host {
namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

constexpr std::uint32_t kLoopbackSelf = 0x0100007f;       // 127.0.0.1, network order
constexpr std::uint32_t kLoopbackMainboard = 0x0200007f;  // 127.0.0.2, network order

// A blocking receive sleeps in Linux for at most this long at a time, so
// that a signal or the deletion of the waiting task ends it between slices.
constexpr long kReceiveSliceUs = 50000;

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
    const ssize_t r = Receive(0, [&] { return ::recv(m_Fd, buffer, n, 0); });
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
      const bool on = argument != 0 && *reinterpret_cast<int*>(argument) != 0;
      if (on != m_NonBlocking) {
        // The host made the socket and knows its flags: no F_GETFL.
        if (::fcntl(m_Fd, F_SETFL, on ? O_NONBLOCK : 0) != 0) {
          SetErrno(errno);
          return -1;
        }
        m_NonBlocking = on;
      }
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

  // Sets the Linux receive time-out to one slice, or to the module's own
  // time-out when that is shorter. False (errno set) when Linux refuses.
  bool ApplyReceiveTimeout() {
    const long us = m_ReceiveTimeoutUs > 0 && m_ReceiveTimeoutUs < kReceiveSliceUs ? m_ReceiveTimeoutUs : kReceiveSliceUs;
    if (us == m_LinuxSliceUs) return true;  // a module time-out of a slice or more changes nothing in Linux
    const timeval slice{us / 1000000, us % 1000000};
    if (::setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0) return false;
    m_LinuxSliceUs = us;
    return true;
  }
  // The module's receive time-out in microseconds (0: none).
  long ReceiveTimeoutUs() const { return m_ReceiveTimeoutUs; }
  void SetReceiveTimeoutUs(long us) { m_ReceiveTimeoutUs = us; }
  void InheritLinuxSlice(const CSocketDescriptor& listener) { m_LinuxSliceUs = listener.m_LinuxSliceUs; }

  // Runs a receive-like call (recv, recvfrom, accept). A non-blocking
  // socket or MSG_DONTWAIT calls once. A blocking socket calls again after
  // every slice that ended without data, until data comes, the module's
  // receive time-out runs out (EAGAIN), or a signal or the deletion of the
  // task interrupts the wait (EINTR). A receive whose data is there costs
  // one Linux call. errno is the call's.
  template <class F>
  ssize_t Receive(int flags, F call) {
    if (m_NonBlocking || (flags & MSG_DONTWAIT)) return call();
    const bool bounded = m_ReceiveTimeoutUs > 0;
    const auto end = bounded ? std::chrono::steady_clock::now() + std::chrono::microseconds(m_ReceiveTimeoutUs)
                             : std::chrono::steady_clock::time_point{};
    for (;;) {
      const ssize_t r = call();
      if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return r;
      if (!K().CheckSelf()) {
        errno = EINTR;
        return -1;
      }
      if (bounded && std::chrono::steady_clock::now() >= end) {
        errno = EAGAIN;
        return -1;
      }
    }
  }

  bool bound = false;
  std::uint16_t requestedPort = 0;  // a moved port is reported as requested
  std::uint16_t movedPort = 0;

 private:
  int m_Fd;
  bool m_NonBlocking = false;     // the module's blocking mode (FIONBIO)
  long m_ReceiveTimeoutUs = 0;    // the module's SO_RCVTIMEO
  long m_LinuxSliceUs = -1;       // Linux's SO_RCVTIMEO as last set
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
  auto socket = std::make_shared<CSocketDescriptor>(fd);
  socket->ApplyReceiveTimeout();
  return K().AddDescriptor(socket);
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
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  const int fd = static_cast<int>(s->Receive(0, [&] {
    len = sizeof peer;
    return static_cast<ssize_t>(::accept4(s->SocketFd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
  }));
  if (fd < 0) {
    SetErrno(errno);
    return -1;
  }
  FromLinux(peer, a[1], a[2]);
  // Linux hands the listening socket's receive time-out on to the new one.
  auto child = std::make_shared<CSocketDescriptor>(fd);
  child->SetReceiveTimeoutUs(s->ReceiveTimeoutUs());
  child->InheritLinuxSlice(*s);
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
  const int flags = static_cast<int>(a[3]);
  const ssize_t n = s->Receive(flags, [&] {
    return ::recv(s->SocketFd(), reinterpret_cast<void*>(a[1]), static_cast<std::size_t>(a[2]), flags);
  });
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
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const int flags = static_cast<int>(a[3]);
  const ssize_t n = s->Receive(flags, [&] {
    len = sizeof from;
    return ::recvfrom(s->SocketFd(), reinterpret_cast<void*>(a[1]), static_cast<std::size_t>(a[2]), flags,
                      reinterpret_cast<sockaddr*>(&from), &len);
  });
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
  if (static_cast<int>(a[1]) == SOL_SOCKET && static_cast<int>(a[2]) == SO_RCVTIMEO) {
    // Kept in the descriptor; Linux gets the slice the receive waits in.
    const auto* value = reinterpret_cast<const STimeVal*>(a[3]);
    if (value == nullptr || static_cast<std::size_t>(a[4]) < sizeof(STimeVal) || value->sec < 0 || value->usec < 0 ||
        value->usec >= 1000000) {
      SetErrno(value == nullptr ? EFAULT : EINVAL);
      return -1;
    }
    const long previous = s->ReceiveTimeoutUs();
    s->SetReceiveTimeoutUs(static_cast<long>(value->sec) * 1000000 + static_cast<long>(value->usec));
    if (!s->ApplyReceiveTimeout()) {
      const int error = errno;
      s->SetReceiveTimeoutUs(previous);
      SetErrno(error);
      return -1;
    }
    return 0;
  }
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
  if (static_cast<int>(a[1]) == SOL_SOCKET && static_cast<int>(a[2]) == SO_RCVTIMEO) {
    // The module's own time-out, from the descriptor.
    if (a[3] == 0 || *lenPtr < static_cast<int>(sizeof(STimeVal))) {
      SetErrno(a[3] == 0 ? EFAULT : EINVAL);
      return -1;
    }
    const long us = s->ReceiveTimeoutUs();
    auto* out = reinterpret_cast<STimeVal*>(a[3]);
    out->sec = us / 1000000;
    out->usec = us % 1000000;
    *lenPtr = static_cast<int>(sizeof(STimeVal));
    return 0;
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

CSelectWait::~CSelectWait() {
  if (wakeFd >= 0) ::close(wakeFd);
}

void CSelectWait::Wake() {
  std::uint32_t s = state.load();
  do {
    if (s == kWoken) return;  // once per select
  } while (!state.compare_exchange_weak(s, kWoken));
  if (s == kSleeping) {
    Futex::Wake(state, 1);
  } else if (s == kPolling) {
    const std::uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) {
    }
  }
  // kWaiting: the select sees kWoken before it would sleep.
}

namespace {
struct SSelectWatch {
  int fd;
  int set;        // 0 read, 1 write, 2 except
  int pollIndex;  // -1: always ready, -2: never ready, -3: host-kept
  bool readable = false;  // except set: the descriptor's ExceptFd, watched for input
  std::shared_ptr<CDescriptor> host;  // host-kept descriptor
};
thread_local std::vector<SSelectWatch> t_SelectWatches;
thread_local std::vector<pollfd> t_SelectPolls;
}  // namespace

// (width, read set, write set, except set, time-out or null). Sets are arrays
// of 32-bit words covering width descriptors; no upper limit.
//
// Host-kept descriptors (pipes) are waited on without Linux: while every
// descriptor of the call is host-kept, the task sleeps on its own condition
// variable until a pipe wakes it, so a select costs a Linux call only when
// it sleeps. Linux descriptors are polled; pipes then wake the poll once
// through the task's eventfd.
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
  // The task's lists of earlier calls, emptied: a select takes no memory
  // from the heap once its task has made one of the same size.
  std::vector<SSelectWatch>& watches = t_SelectWatches;
  std::vector<pollfd>& polls = t_SelectPolls;
  watches.clear();
  polls.clear();
  struct SRelease {  // the descriptors are not kept past the call
    std::vector<SSelectWatch>& w;
    ~SRelease() { w.clear(); }
  } release{watches};
  for (int fd = 0; fd < width; ++fd) {
    const bool r = isSet(readSet, fd), w = isSet(writeSet, fd), e = isSet(exceptSet, fd);
    if (!r && !w && !e) continue;
    auto d = k.FindDescriptor(fd);
    if (!d) {
      SetErrno(EBADF);
      return -1;
    }
    auto add = [&](int set, bool forWrite, short events) {
      if (d->HostKept()) {
        // A host-kept descriptor has no exceptional condition.
        watches.push_back({fd, set, set == 2 ? -2 : -3, false, set == 2 ? nullptr : d});
        return;
      }
      const bool readable = set == 2 && d->ExceptFd() >= 0;
      const int pfd = readable ? d->ExceptFd() : d->PollFd(forWrite);
      if (pfd < 0) {
        watches.push_back({fd, set, set == 2 ? -2 : -1, false, nullptr});
        return;
      }
      polls.push_back({pfd, events, 0});
      watches.push_back({fd, set, static_cast<int>(polls.size() - 1), readable, nullptr});
    };
    if (r) add(0, false, POLLIN);
    if (w) add(1, true, POLLOUT);
    if (e) add(2, false, d->ExceptFd() >= 0 ? POLLIN : POLLPRI);
  }
  bool anyAlwaysReady = false;
  bool anyHost = false;
  for (const auto& wt : watches) {
    anyAlwaysReady = anyAlwaysReady || wt.pollIndex == -1;
    anyHost = anyHost || wt.pollIndex == -3;
  }
  const bool forever = timeout == nullptr;
  // A zero time-out only looks: the pipes are asked below, not watched.
  const bool look = !forever && timeout->sec == 0 && timeout->usec == 0;
  // Only a wait with a time-out of its own reads the clock.
  const bool timed = !forever && !look;
  const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const auto deadline = timed ? start + std::chrono::seconds(timeout->sec) + std::chrono::microseconds(timeout->usec) : start;
  std::shared_ptr<CSelectWait> waitHolder;
  CSelectWait* wait = nullptr;
  if (anyHost && !look) {
    CTask* self = k.CurrentTask();
    if (!self->selectWait) {
      // Under the task's mutex: a deletion wakes the select through it.
      std::lock_guard<std::mutex> guard(self->m);
      self->selectWait = std::make_shared<CSelectWait>();
    }
    waitHolder = self->selectWait;
    wait = waitHolder.get();
  }
  const std::size_t linuxPolls = polls.size();
  const std::size_t words = (static_cast<std::size_t>(width) + 31) / 32;
  for (;;) {
    // Register with the host-kept descriptors; any one ready now, or an
    // always-ready one, makes the call return without sleeping.
    bool readyNow = anyAlwaysReady;
    if (wait != nullptr) {
      wait->state.store(CSelectWait::kWaiting);
      for (const auto& wt : watches) {
        if (wt.pollIndex == -3 && wt.host->Ready(wt.set == 1, readyNow ? nullptr : &waitHolder)) readyNow = true;
      }
    }
    const auto now = timed ? std::chrono::steady_clock::now() : start;
    const bool expired = look || (timed && now >= deadline);
    int timeoutMs = -1;
    if (readyNow || expired) {
      timeoutMs = 0;
    } else if (!forever) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
      timeoutMs = static_cast<int>((left + 999) / 1000);
    }
    int rc = 0;
    bool polledWakeFd = false;
    if (linuxPolls > 0) {
      polls.resize(linuxPolls);
      if (wait != nullptr && timeoutMs != 0) {
        // Pipes wake the poll through the task's eventfd.
        if (wait->wakeFd < 0) wait->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        std::uint32_t expected = CSelectWait::kWaiting;
        if (wait->wakeFd >= 0 && wait->state.compare_exchange_strong(expected, CSelectWait::kPolling)) {
          polls.push_back({wait->wakeFd, POLLIN, 0});
          polledWakeFd = true;
        } else if (expected == CSelectWait::kWoken) {
          timeoutMs = 0;
        }
      }
      rc = ::poll(polls.data(), polls.size(), timeoutMs);
      while (rc < 0 && errno == EINTR) rc = ::poll(polls.data(), polls.size(), timeoutMs);
      if (polledWakeFd) {
        // From here on a waker only marks the wait woken.
        std::uint32_t expected = CSelectWait::kPolling;
        wait->state.compare_exchange_strong(expected, CSelectWait::kWaiting);
        if (rc > 0 && (polls.back().revents & POLLIN) != 0) {
          std::uint64_t count = 0;
          if (::read(wait->wakeFd, &count, sizeof count) < 0) {
          }
        }
      }
    } else if (timeoutMs != 0 && wait != nullptr) {
      // Host-kept descriptors only: sleep on the futex word until a pipe
      // wakes the task, or its deletion does (the deleting task sets
      // deleteRequested, then wakes this wait).
      CTask* self = k.CurrentTask();
      const auto began = std::chrono::steady_clock::now();
      const bool spunWoken = Spin::Wait([&] { return wait->state.load() == CSelectWait::kWoken; },
                                        forever ? nullptr : &deadline);
      for (; !spunWoken;) {
        if (self->deleteRequested.load()) {
          k.CheckSelf();  // ends the task (a pipe may keep the wait a little longer)
          break;
        }
        const std::chrono::steady_clock::time_point* until = forever ? nullptr : &deadline;
        std::uint32_t expected = CSelectWait::kWaiting;
        if (!wait->state.compare_exchange_strong(expected, CSelectWait::kSleeping)) break;  // woken
        Futex::WaitUntil(wait->state, CSelectWait::kSleeping, until);
        expected = CSelectWait::kSleeping;
        if (!wait->state.compare_exchange_strong(expected, CSelectWait::kWaiting)) break;  // woken
        if (!forever && std::chrono::steady_clock::now() >= deadline) break;
      }
      Spin::Ended(began, wait->state.load() == CSelectWait::kWoken);
    } else if (timeoutMs != 0) {
      // Nothing to wait on: sleep out the time-out.
      while (forever || std::chrono::steady_clock::now() < deadline) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        if (!forever && deadline < until) until = deadline;
        std::this_thread::sleep_until(until);
        if (k.CurrentTask()->deleteRequested.load()) k.CheckSelf();  // ends the task
      }
    }
    if (rc < 0) {
      const int error = errno;
      if (wait != nullptr) {
        for (const auto& wt : watches)
          if (wt.pollIndex == -3) wt.host->Unwatch(wt.set == 1, wait);
      }
      SetErrno(error);
      return -1;
    }
    if (wait != nullptr) {
      for (const auto& wt : watches)
        if (wt.pollIndex == -3) wt.host->Unwatch(wt.set == 1, wait);
    }
    for (std::uint32_t* set : {readSet, writeSet, exceptSet}) {
      if (set != nullptr) std::memset(set, 0, words * 4);
    }
    int ready = 0;
    for (const auto& wt : watches) {
      bool on = wt.pollIndex == -1;
      if (wt.pollIndex == -3) {
        on = wt.host->Ready(wt.set == 1, nullptr);
      } else if (wt.pollIndex >= 0) {
        const short re = polls[static_cast<std::size_t>(wt.pollIndex)].revents;
        on = wt.set == 2 && !wt.readable ? (re & POLLPRI) != 0 : (re & (POLLIN | POLLOUT | POLLHUP | POLLERR)) != 0;
      }
      if (!on) continue;
      std::uint32_t* set = wt.set == 0 ? readSet : wt.set == 1 ? writeSet : exceptSet;
      set[wt.fd / 32] |= 1u << (wt.fd % 32);
      ++ready;
    }
    // A pipe that woke the task but was emptied by another reader meanwhile
    // does not end the wait before its time.
    if (ready > 0 || timeoutMs == 0 || wait == nullptr || (!forever && std::chrono::steady_clock::now() >= deadline))
      return ready;
    for (auto& p : polls) p.revents = 0;
  }
}

}  // namespace Host

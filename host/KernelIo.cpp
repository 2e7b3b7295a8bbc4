// Files below the run directory, the console descriptors, pipe devices and
// the devices "/timer/0", "/SystemTime" and "/usdelay" (raw Ethernet devices
// are in EthernetDevice.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CKernel.h"
#include "EthernetDevice.h"
#include "I2cDevice.h"

namespace Host {
namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

bool IsFioNRead(int request) { return request == kFioNRead || request == FIONREAD; }
bool IsFioNBio(int request) { return request == kFioNBio || request == FIONBIO; }

// ---- console ----

struct CConsoleInput {
  std::mutex m;
  CWaitQueue cv;
  std::string pending;
  int readyFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  bool readySet = false;
  void Sync() {
    const bool want = !pending.empty();
    if (want == readySet || readyFd < 0) return;
    std::uint64_t v = 1;
    if (want) {
      if (::write(readyFd, &v, sizeof v) == sizeof v) readySet = true;
    } else if (::read(readyFd, &v, sizeof v) == sizeof v) {
      readySet = false;
    }
  }
};
CConsoleInput& ConsoleInput() {
  static CConsoleInput* input = new CConsoleInput;  // lives for the process
  return *input;
}

class CConsoleDescriptor : public CDescriptor {
 public:
  explicit CConsoleDescriptor(int fd) : m_Fd(fd) {}
  long Read(void* buffer, std::size_t n) override {
    if (m_Fd != 0) {
      SetErrno(EBADF);
      return -1;
    }
    CConsoleInput& in = ConsoleInput();
    std::unique_lock<std::mutex> lock(in.m);
    if (K().WaitFor(lock, in.cv, -1, [&] { return !in.pending.empty(); }) != EWait::kReady) return -1;
    const std::size_t count = std::min(n, in.pending.size());
    std::memcpy(buffer, in.pending.data(), count);
    in.pending.erase(0, count);
    in.Sync();
    return static_cast<long>(count);
  }
  long Write(const void* buffer, std::size_t n) override {
    if (m_Fd == 0) {
      SetErrno(EBADF);
      return -1;
    }
    K().ConsoleWrite(static_cast<const char*>(buffer), n);
    return static_cast<long>(n);
  }
  int Ioctl(int request, Word argument) override {
    if (IsFioNRead(request) && m_Fd == 0 && argument != 0) {
      std::lock_guard<std::mutex> guard(ConsoleInput().m);
      *reinterpret_cast<int*>(argument) = static_cast<int>(ConsoleInput().pending.size());
      return 0;
    }
    if (request == kFioFlush || request == kFioSync || IsFioNBio(request)) return 0;
    SetErrno(ENOTSUP);
    return -1;
  }
  int PollFd(bool forWrite) const override { return m_Fd == 0 && !forWrite ? ConsoleInput().readyFd : -1; }

 private:
  int m_Fd;
};

// ---- files ----

class CFileDescriptor : public CDescriptor {
 public:
  CFileDescriptor(int fd, std::string hostPath) : m_Fd(fd), m_Path(std::move(hostPath)) {}
  ~CFileDescriptor() override { Close(); }
  void Close() override {
    if (m_Dir != nullptr) {
      ::closedir(m_Dir);  // also closes m_Fd
      m_Dir = nullptr;
      m_Fd = -1;
    }
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
  }
  long Read(void* buffer, std::size_t n) override {
    const ssize_t r = ::read(m_Fd, buffer, n);
    if (r < 0) SetErrno(errno);
    return static_cast<long>(r);
  }
  long Write(const void* buffer, std::size_t n) override {
    const ssize_t r = ::write(m_Fd, buffer, n);
    if (r < 0) SetErrno(errno);
    return static_cast<long>(r);
  }
  int Ioctl(int request, Word argument) override {
    struct stat st{};
    switch (request) {
      case kFioSeek:
        if (::lseek(m_Fd, static_cast<off_t>(argument), SEEK_SET) < 0) break;
        return 0;
      case kFioWhere: {
        const off_t pos = ::lseek(m_Fd, 0, SEEK_CUR);
        if (pos < 0) break;
        return static_cast<int>(pos);
      }
      case kFioFStatGet: {
        auto* out = reinterpret_cast<SStat*>(argument);
        if (out == nullptr) {
          SetErrno(EINVAL);
          return -1;
        }
        if (::fstat(m_Fd, &st) != 0) break;
        out->size = static_cast<std::uint64_t>(st.st_size);
        out->mtime = st.st_mtime;
        out->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
        out->mode = static_cast<int>(st.st_mode & 07777);
        return 0;
      }
      case kFioSync:
      case kFioFlush:
        ::fsync(m_Fd);
        return 0;
      case kFioTrunc:
        if (::ftruncate(m_Fd, static_cast<off_t>(argument)) != 0) break;
        return 0;
      case kFioReadDir: {
        auto* entry = reinterpret_cast<SDirEntry*>(argument);
        if (entry == nullptr) {
          SetErrno(EINVAL);
          return -1;
        }
        if (m_Dir == nullptr) {
          const int dup = ::dup(m_Fd);
          m_Dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
          if (m_Dir == nullptr) break;
        }
        for (;;) {
          errno = 0;
          dirent* d = ::readdir(m_Dir);
          if (d == nullptr) {
            if (errno != 0) break;
            return 0;
          }
          if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
          std::snprintf(entry->name, sizeof entry->name, "%s", d->d_name);
          return 1;
        }
        break;
      }
      case kFioMkDir:
      case kFioRmDir: {
        std::string target;
        if (!K().ResolvePath(reinterpret_cast<const char*>(argument), target, request == kFioMkDir)) return -1;
        const int r = request == kFioMkDir ? ::mkdir(target.c_str(), 0755) : ::rmdir(target.c_str());
        if (r != 0 && !(request == kFioMkDir && errno == EEXIST)) break;
        return 0;
      }
      default:
        if (IsFioNRead(request)) {
          if (::fstat(m_Fd, &st) != 0 || argument == 0) break;
          const off_t pos = ::lseek(m_Fd, 0, SEEK_CUR);
          *reinterpret_cast<int*>(argument) = static_cast<int>(st.st_size > pos ? st.st_size - pos : 0);
          return 0;
        }
        if (IsFioNBio(request)) return 0;
        SetErrno(ENOTSUP);
        return -1;
    }
    SetErrno(errno);
    return -1;
  }
  int PollFd(bool) const override { return -1; }

 private:
  int m_Fd;
  std::string m_Path;
  DIR* m_Dir = nullptr;
};

// ---- pipes ----

using WaitList = CWakeList;

class CPipeDescriptor : public CDescriptor {
 public:
  CPipeDescriptor(std::shared_ptr<CPipe> pipe) : m_Pipe(std::move(pipe)) {
    std::lock_guard<std::mutex> guard(m_Pipe->m);
    ++m_Pipe->openCount;
  }
  ~CPipeDescriptor() override {
    std::lock_guard<std::mutex> guard(m_Pipe->m);
    --m_Pipe->openCount;
  }
  long Read(void* buffer, std::size_t n) override {
    CPipe& p = *m_Pipe;
    std::unique_lock<std::mutex> lock(p.m);
    if (p.messages.empty()) {
      if (m_NonBlocking) {
        SetErrno(EAGAIN);
        return -1;
      }
      ++p.blockedReaders;
      const EWait w = K().WaitFor(lock, p.cv, -1, [&] { return p.deleted || !p.messages.empty(); });
      --p.blockedReaders;
      if (w != EWait::kReady) return -1;
    }
    if (p.messages.empty()) {
      SetErrno(EBADF);  // deleted while waiting
      return -1;
    }
    const bool wasFull = static_cast<int>(p.messages.size()) >= p.maxMsgs;
    // The rest of a message longer than the buffer is dropped, as pipes do.
    const std::size_t count = p.messages.PopFront(static_cast<char*>(buffer), n);
    // Only a pipe that was full has writers or selects waiting for room.
    const bool wakeWriters = wasFull && p.blockedWriters > 0;
    WaitList waits;
    if (wasFull) p.TakeWaits(true, waits);
    lock.unlock();
    if (wakeWriters) p.cv.notify_all();
    waits.WakeAll();
    return static_cast<long>(count);
  }
  long Write(const void* buffer, std::size_t n) override {
    CPipe& p = *m_Pipe;
    if (n > static_cast<std::size_t>(p.maxBytes)) {
      SetErrno(EMSGSIZE);
      return -1;
    }
    std::unique_lock<std::mutex> lock(p.m);
    if (static_cast<int>(p.messages.size()) >= p.maxMsgs) {
      if (m_NonBlocking) {
        SetErrno(EAGAIN);
        return -1;
      }
      ++p.blockedWriters;
      const EWait w = K().WaitFor(lock, p.cv, -1, [&] {
        return p.deleted || static_cast<int>(p.messages.size()) < p.maxMsgs;
      });
      --p.blockedWriters;
      if (w != EWait::kReady) return -1;
    }
    if (p.deleted) {
      SetErrno(EBADF);
      return -1;
    }
    const bool wasEmpty = p.messages.empty();
    p.messages.PushBack(static_cast<const char*>(buffer), n);
    // Readers wait only on an empty pipe: a message into a pipe that held
    // some wakes nobody.
    const bool wakeReaders = wasEmpty && p.blockedReaders > 0;
    WaitList waits;
    if (wasEmpty) p.TakeWaits(false, waits);
    lock.unlock();
    if (wakeReaders) p.cv.notify_all();
    waits.WakeAll();
    return static_cast<long>(n);
  }
  int Ioctl(int request, Word argument) override {
    CPipe& p = *m_Pipe;
    std::unique_lock<std::mutex> lock(p.m);
    if (request == kFioNMsgs || IsFioNRead(request)) {
      if (argument == 0) {
        SetErrno(EINVAL);
        return -1;
      }
      *reinterpret_cast<int*>(argument) = request == kFioNMsgs ? static_cast<int>(p.messages.size())
                                          : p.messages.empty() ? 0
                                                               : static_cast<int>(p.messages.FrontSize());
      return 0;
    }
    if (request == kFioFlush) {
      p.messages.clear();
      WaitList waits;
      p.TakeWaits(true, waits);
      lock.unlock();
      p.cv.notify_all();
      waits.WakeAll();
      return 0;
    }
    if (IsFioNBio(request)) {
      m_NonBlocking = argument != 0 && *reinterpret_cast<int*>(argument) != 0;
      return 0;
    }
    SetErrno(ENOTSUP);
    return -1;
  }
  bool HostKept() const override { return true; }
  bool Ready(bool forWrite, const std::shared_ptr<CSelectWait>* wait) override {
    CPipe& p = *m_Pipe;
    std::lock_guard<std::mutex> guard(p.m);
    const bool ready = p.deleted || (forWrite ? static_cast<int>(p.messages.size()) < p.maxMsgs : !p.messages.empty());
    if (!ready && wait != nullptr) {
      auto& list = forWrite ? p.writeWaits : p.readWaits;
      if (std::find(list.begin(), list.end(), *wait) == list.end()) list.push_back(*wait);
    }
    return ready;
  }
  void Unwatch(bool forWrite, const CSelectWait* wait) override {
    CPipe& p = *m_Pipe;
    std::lock_guard<std::mutex> guard(p.m);
    auto& list = forWrite ? p.writeWaits : p.readWaits;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->get() == wait) {
        list.erase(it);
        return;
      }
    }
  }
  int PollFd(bool) const override { return -1; }
  void SetNonBlocking(bool on) { m_NonBlocking = on; }

 private:
  std::shared_ptr<CPipe> m_Pipe;
  bool m_NonBlocking = false;
};

// ---- devices ----

// "/timer/0": ioctl 274 sets the period in ms; a one-byte read waits for the next tick.
class CTimerDescriptor : public CDescriptor {
 public:
  CTimerDescriptor() : m_Fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) { SetPeriod(20); }
  ~CTimerDescriptor() override {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  long Read(void* buffer, std::size_t n) override {
    if (n == 0) return 0;
    std::uint64_t expirations = 0;
    if (::read(m_Fd, &expirations, sizeof expirations) != sizeof expirations) {
      SetErrno(errno);
      return -1;
    }
    static_cast<std::uint8_t*>(buffer)[0] = static_cast<std::uint8_t>(std::min<std::uint64_t>(expirations, 255));
    return 1;
  }
  long Write(const void*, std::size_t) override {
    SetErrno(ENOTSUP);
    return -1;
  }
  int Ioctl(int request, Word argument) override {
    if (request == kTimerSetPeriodMs) {
      if (argument <= 0 || argument > 3600000) {
        SetErrno(EINVAL);
        return -1;
      }
      SetPeriod(static_cast<long>(argument));
      return 0;
    }
    if (request == kTimerPrepare) return 0;
    SetErrno(ENOTSUP);
    return -1;
  }
  int PollFd(bool forWrite) const override { return forWrite ? -1 : m_Fd; }

 private:
  void SetPeriod(long ms) {
    itimerspec period{};
    period.it_interval.tv_sec = ms / 1000;
    period.it_interval.tv_nsec = (ms % 1000) * 1000000L;
    period.it_value = period.it_interval;
    ::timerfd_settime(m_Fd, 0, &period, nullptr);
  }
  int m_Fd;
};

// "/SystemTime": ioctl 260 writes the region's address into the argument.
class CSystemTimeDescriptor : public CDescriptor {
 public:
  long Read(void*, std::size_t) override { return 0; }
  long Write(const void*, std::size_t) override {
    SetErrno(ENOTSUP);
    return -1;
  }
  int Ioctl(int request, Word argument) override {
    if (request == kSystemTimeRegion && argument != 0) {
      *reinterpret_cast<void**>(argument) = K().SystemTimeRegion();
      return 0;
    }
    SetErrno(request == kSystemTimeRegion ? EINVAL : ENOTSUP);
    return -1;
  }
  int PollFd(bool) const override { return -1; }
};

// "/usdelay": an ioctl waits the given microseconds; a 4-byte write arms a
// one-shot delay that sends kUsDelayExpiredEvent to the writing task, a
// write of length 0 disarms it. One timer thread per descriptor, made at the
// first write.
class CUsDelayDescriptor : public CDescriptor {
 public:
  ~CUsDelayDescriptor() override { Close(); }
  void Close() override {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Closed = true;
    }
    m_Cv.notify_all();
    if (m_Timer.joinable()) m_Timer.join();
  }
  long Read(void*, std::size_t) override { return 0; }
  long Write(const void* buffer, std::size_t n) override {
    if (n != 0 && (n < 4 || buffer == nullptr)) {
      SetErrno(EINVAL);
      return -1;
    }
    std::uint32_t us = 0;
    if (n != 0) std::memcpy(&us, buffer, 4);
    const Word task = n != 0 ? K().CurrentTask()->id : 0;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Task = task;
      m_Deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
      ++m_Generation;
      if (!m_Timer.joinable()) m_Timer = std::thread([this] { Run(); });
    }
    m_Cv.notify_all();
    return static_cast<long>(n);
  }
  int Ioctl(int, Word argument) override {
    if (argument < 0) {
      SetErrno(EINVAL);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<std::uint64_t>(static_cast<std::uint64_t>(argument), 10000000)));
    return 0;
  }
  int PollFd(bool) const override { return -1; }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_Closed) {
      if (m_Task == 0) {
        m_Cv.wait(lock);
        continue;
      }
      const std::uint64_t generation = m_Generation;
      if (m_Cv.wait_until(lock, m_Deadline, [&] { return m_Closed || m_Generation != generation; })) continue;
      const Word task = m_Task;
      m_Task = 0;
      lock.unlock();
      Word send[2] = {task, kUsDelayExpiredEvent};
      SysEventSend(send);
      lock.lock();
    }
  }
  std::mutex m_Lock;
  std::condition_variable m_Cv;
  std::thread m_Timer;
  bool m_Closed = false;
  Word m_Task = 0;  // armed for this task; 0: disarmed
  std::chrono::steady_clock::time_point m_Deadline;
  std::uint64_t m_Generation = 0;
};

std::shared_ptr<CDescriptor> OpenDevice(const std::string& name, int flags) {
  if (name == "/timer/0") return std::make_shared<CTimerDescriptor>();
  if (name == "/SystemTime") return std::make_shared<CSystemTimeDescriptor>();
  if (name == "/usdelay") return std::make_shared<CUsDelayDescriptor>();
  if (IsI2cDevicePath(name)) return OpenI2cDevice(name);
  if (auto pipe = K().FindPipe(name)) {
    auto d = std::make_shared<CPipeDescriptor>(pipe);
    if (flags & kONonBlock) d->SetNonBlocking(true);
    return d;
  }
  return nullptr;
}

int OpenPath(const char* path, int flags, int mode) {
  CKernel& k = K();
  if (!k.CheckSelf()) return -1;
  if (path == nullptr) {
    SetErrno(EFAULT);
    return -1;
  }
  if (auto device = OpenDevice(path, flags)) return k.AddDescriptor(device);
  if (IsEthernetDevicePath(path)) {
    auto device = OpenEthernetDevice(path);
    return device ? k.AddDescriptor(device) : -1;
  }
  std::string hostPath;
  if (!k.ResolvePath(path, hostPath, (flags & kOCreat) != 0)) return -1;
  const int allowed = kOAccMode | kOCreat | kOExcl | kOTrunc | kOAppend | kONonBlock;
  int fd = ::open(hostPath.c_str(), (flags & allowed) | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  if (fd < 0 && errno == EISDIR) fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetErrno(errno == ELOOP ? EACCES : errno);
    return -1;
  }
  return k.AddDescriptor(std::make_shared<CFileDescriptor>(fd, hostPath));
}

int PathCall(const char* path, const std::function<int(const std::string&)>& fn, bool createParents = false) {
  std::string hostPath;
  if (!K().ResolvePath(path, hostPath, createParents)) return -1;
  if (fn(hostPath) != 0) {
    SetErrno(errno);
    return -1;
  }
  return 0;
}
}  // namespace

std::shared_ptr<CDescriptor> MakeConsoleDescriptor(CKernel&, int fd) { return std::make_shared<CConsoleDescriptor>(fd); }

void CKernel::PushConsoleInput(const std::string& line) {
  CConsoleInput& in = ConsoleInput();
  {
    std::lock_guard<std::mutex> guard(in.m);
    in.pending += line;
    if (line.empty() || line.back() != '\n') in.pending += '\n';
    in.Sync();
  }
  in.cv.notify_all();
}

CPipe::CPipe(std::string n, int msgs, int bytes) : name(std::move(n)), maxMsgs(msgs), maxBytes(bytes) {}

void CPipe::TakeWaits(bool forWrite, CWakeList& out) {
  auto& list = forWrite ? writeWaits : readWaits;
  for (auto& w : list) out.Add(std::move(w));
  list.clear();  // keeps its capacity for the next select
}

// ---- slots ---------------------------------------------------------------------

// (path, flags, mode)
Word SysOpen(const Word* a) {
  return OpenPath(reinterpret_cast<const char*>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]));
}
// (path, mode)
Word SysCreat(const Word* a) {
  return OpenPath(reinterpret_cast<const char*>(a[0]), kOWrOnly | kOCreat | kOTrunc, static_cast<int>(a[1]));
}
// (fd)
Word SysClose(const Word* a) {
  auto d = K().TakeDescriptor(static_cast<int>(a[0]));
  if (!d) {
    SetErrno(EBADF);
    return -1;
  }
  d->Close();
  return 0;
}
// (fd, buffer, bytes)
Word SysRead(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto d = K().FindDescriptor(static_cast<int>(a[0]));
  if (!d) {
    SetErrno(EBADF);
    return -1;
  }
  return d->Read(reinterpret_cast<void*>(a[1]), static_cast<std::size_t>(a[2]));
}
// (fd, buffer, bytes)
Word SysWrite(const Word* a) {
  if (!K().CheckSelf()) return -1;
  auto d = K().FindDescriptor(static_cast<int>(a[0]));
  if (!d) {
    SetErrno(EBADF);
    return -1;
  }
  return d->Write(reinterpret_cast<const void*>(a[1]), static_cast<std::size_t>(a[2]));
}
// (fd, request, argument)
Word SysIoctl(const Word* a) {
  auto d = K().FindDescriptor(static_cast<int>(a[0]));
  if (!d) {
    SetErrno(EBADF);
    return -1;
  }
  return d->Ioctl(static_cast<int>(a[1]), a[2]);
}
// (path)
Word SysRemove(const Word* a) {
  return PathCall(reinterpret_cast<const char*>(a[0]), [](const std::string& p) {
    return ::remove(p.c_str());
  });
}
Word SysUnlink(const Word* a) {
  return PathCall(reinterpret_cast<const char*>(a[0]), [](const std::string& p) { return ::unlink(p.c_str()); });
}
// (old path, new path)
Word SysRename(const Word* a) {
  std::string from;
  if (!K().ResolvePath(reinterpret_cast<const char*>(a[0]), from, false)) return -1;
  return PathCall(reinterpret_cast<const char*>(a[1]), [&](const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
  }, true);
}
Word SysLink(const Word* a) {
  std::string from;
  if (!K().ResolvePath(reinterpret_cast<const char*>(a[0]), from, false)) return -1;
  return PathCall(reinterpret_cast<const char*>(a[1]), [&](const std::string& to) {
    return ::link(from.c_str(), to.c_str());
  });
}
// (path, mode)
Word SysAccess(const Word* a) {
  const int mode = static_cast<int>(a[1]);
  const char* path = reinterpret_cast<const char*>(a[0]);
  if (path != nullptr && (OpenDevice(path, 0) != nullptr)) return 0;
  return PathCall(path, [&](const std::string& p) { return ::access(p.c_str(), mode & 7); });
}
// (path)
Word SysChdir(const Word* a) {
  const char* path = reinterpret_cast<const char*>(a[0]);
  std::string hostPath;
  if (!K().ResolvePath(path, hostPath, false)) return -1;
  struct stat st{};
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetErrno(ENOTDIR);
    return -1;
  }
  std::string modulePath = hostPath.substr(K().RunDirectory().size());
  if (modulePath.empty()) modulePath = "/";
  K().SetModuleCwd(modulePath);
  return 0;
}
// (buffer, size)
Word SysGetcwd(const Word* a) {
  char* buffer = reinterpret_cast<char*>(a[0]);
  const std::string cwd = K().ModuleCwd();
  if (buffer == nullptr || a[1] <= static_cast<Word>(cwd.size())) {
    SetErrno(ERANGE);
    return -1;
  }
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return 0;
}

// (name, messages, bytes per message)
Word SysPipeDevCreate(const Word* a) {
  const char* name = reinterpret_cast<const char*>(a[0]);
  const int msgs = static_cast<int>(a[1]);
  const int bytes = static_cast<int>(a[2]);
  if (name == nullptr || name[0] == '\0' || msgs <= 0 || bytes <= 0) {
    SetErrno(EINVAL);
    return -1;
  }
  if (!K().AddPipe(name, std::make_shared<CPipe>(name, msgs, bytes))) {
    SetErrno(kErrPipeNameClash);
    return -1;
  }
  return 0;
}
// (name, force)
Word SysPipeDevDelete(const Word* a) {
  const char* name = reinterpret_cast<const char*>(a[0]);
  auto pipe = name != nullptr ? K().FindPipe(name) : nullptr;
  if (!pipe) {
    SetErrno(kErrIosDeviceNotFound);
    return -1;
  }
  CWakeList waits;
  {
    std::lock_guard<std::mutex> guard(pipe->m);
    if (pipe->openCount > 0 && a[1] == 0) {
      SetErrno(EBUSY);
      return -1;
    }
    pipe->deleted = true;
    pipe->TakeWaits(false, waits);
    pipe->TakeWaits(true, waits);
  }
  pipe->cv.notify_all();
  waits.WakeAll();
  K().RemovePipe(name);
  return 0;
}

}  // namespace Host

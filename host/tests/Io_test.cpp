// Pipes, select, paths below the run directory and sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "Platform.h"
#include "LinuxPeer.h"
#include "TestKernel.h"

namespace {
using namespace Platform;
using HostTest::Pause;

class IoTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Kernel = &HostTest::Kernel(); }
  Host::CKernel* m_Kernel = nullptr;
};

TEST_F(IoTest, PipeKeepsMessagesCountsThemAndIsBounded) {
  ASSERT_EQ(Platform::pipeDevCreate("/pipe/test", 2, 8), Platform::OK);
  EXPECT_EQ(Platform::pipeDevCreate("/pipe/test", 2, 8), Platform::ERROR);
  const int w = Platform::open("/pipe/test", O_WRONLY | O_NONBLOCK, 0);
  const int r = Platform::open("/pipe/test", O_RDONLY, 0);
  ASSERT_GE(w, 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(Platform::write(w, "123456789", 9), -1) << "longer than a message";
  EXPECT_EQ(Platform::errnoGet(), EMSGSIZE);
  EXPECT_EQ(Platform::write(w, "ab", 2), 2);
  EXPECT_EQ(Platform::write(w, "cde", 3), 3);
  EXPECT_EQ(Platform::write(w, "f", 1), -1) << "full";
  EXPECT_EQ(Platform::errnoGet(), EAGAIN);
  int count = -1;
  ASSERT_EQ(Platform::ioctl(r, Platform::FIONMSGS, &count), Platform::OK);
  EXPECT_EQ(count, 2);
  char buffer[8];
  EXPECT_EQ(Platform::read(r, buffer, sizeof buffer), 2);
  EXPECT_EQ(Platform::read(r, buffer, sizeof buffer), 3) << "one message per read";
  EXPECT_EQ(std::string(buffer, 3), "cde");
  ASSERT_EQ(Platform::ioctl(r, Platform::FIONMSGS, &count), Platform::OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Platform::pipeDevDelete("/pipe/test", false), Platform::ERROR) << "still open";
  Platform::close(w);
  Platform::close(r);
  EXPECT_EQ(Platform::pipeDevDelete("/pipe/test", false), Platform::OK);
  EXPECT_EQ(Platform::open("/pipe/test", O_RDONLY, 0), -1);
}

TEST_F(IoTest, SelectSeesPipesAndSocketsAndTimesOut) {
  ASSERT_EQ(Platform::pipeDevCreate("/pipe/sel", 4, 16), Platform::OK);
  const int p = Platform::open("/pipe/sel", O_RDWR, 0);
  const int s = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in addr;
  Platform::MakeSockAddr(&addr, "127.0.0.1", 0);
  ASSERT_EQ(Platform::bind(s, reinterpret_cast<Platform::sockaddr*>(&addr), sizeof addr), Platform::OK);
  Platform::fd_set set;
  Platform::timeval tv{0, 20000};
  Platform::FdZero(&set);
  Platform::FdSet(p, &set);
  Platform::FdSet(s, &set);
  EXPECT_EQ(Platform::select(std::max(p, s) + 1, &set, nullptr, nullptr, &tv), 0);
  Platform::write(p, "x", 1);
  Platform::FdZero(&set);
  Platform::FdSet(p, &set);
  Platform::FdSet(s, &set);
  EXPECT_EQ(Platform::select(std::max(p, s) + 1, &set, nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(Platform::FdIsSet(p, &set));
  EXPECT_FALSE(Platform::FdIsSet(s, &set));
  // A pipe with room is writable.
  Platform::FdZero(&set);
  Platform::FdSet(p, &set);
  tv = {0, 0};
  EXPECT_EQ(Platform::select(p + 1, nullptr, &set, nullptr, &tv), 1);
  Platform::FdZero(&set);
  Platform::FdSet(999, &set);
  EXPECT_EQ(Platform::select(1000, &set, nullptr, nullptr, &tv), -1);
  EXPECT_EQ(Platform::errnoGet(), EBADF);
  Platform::close(s);
  Platform::close(p);
}

// A select that sleeps on a pipe (alone, or beside a socket, which makes it
// poll Linux) wakes when another task writes the pipe, and only the pipe is
// reported; a second pipe written later does not disturb the first result.
TEST_F(IoTest, SelectSleepsUntilAnotherTaskWritesAPipe) {
  static int writeEnd = -1;
  // Writes done: the select may wake before the writer's call has returned,
  // and a descriptor in use is closed only when that call ends.
  static std::atomic<int> writes{0};
  writes = 0;
  ASSERT_EQ(Platform::pipeDevCreate("/pipe/wake", 4, 16), Platform::OK);
  const int p = Platform::open("/pipe/wake", O_RDONLY | O_NONBLOCK, 0);
  writeEnd = Platform::open("/pipe/wake", O_WRONLY, 0);
  const int s = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in addr;
  Platform::MakeSockAddr(&addr, "127.0.0.1", 0);
  ASSERT_EQ(Platform::bind(s, reinterpret_cast<Platform::sockaddr*>(&addr), sizeof addr), Platform::OK);
  for (const bool withSocket : {false, true}) {
    TASK_ID tid = taskSpawn("tPipeWriter", 100, 0, 4096, [](void*) {
      Pause(100);  // the select is asleep by then
      Platform::write(writeEnd, "w", 1);
      ++writes;
    }, nullptr);
    ASSERT_NE(tid, TASK_ID_ERROR);
    Platform::fd_set set;
    Platform::FdZero(&set);
    Platform::FdSet(p, &set);
    if (withSocket) Platform::FdSet(s, &set);
    Platform::timeval tv{5, 0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Platform::select(std::max(p, s) + 1, &set, nullptr, nullptr, &tv), 1) << withSocket;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3)) << withSocket;
    EXPECT_TRUE(Platform::FdIsSet(p, &set));
    EXPECT_FALSE(Platform::FdIsSet(s, &set));
    char c = 0;
    EXPECT_EQ(Platform::read(p, &c, 1), 1);
    // Emptied again: a zero time-out finds nothing.
    Platform::FdZero(&set);
    Platform::FdSet(p, &set);
    tv = {0, 0};
    EXPECT_EQ(Platform::select(p + 1, &set, nullptr, nullptr, &tv), 0) << withSocket;
  }
  for (int i = 0; i < 500 && writes.load() < 2; ++i) Pause(10);
  EXPECT_EQ(writes.load(), 2);
  Platform::close(s);
  Platform::close(writeEnd);
  Platform::close(p);
  EXPECT_EQ(Platform::pipeDevDelete("/pipe/wake", false), Platform::OK);
}

// The socket's blocking mode and receive time-out are the module's own: a
// blocking receive waits past the host's waiting slices until data comes or
// the module's time-out ends it; a non-blocking one answers at once.
TEST_F(IoTest, ReceiveFollowsTheSocketsTimeOutAndBlockingMode) {
  static int sender = -1;
  static Platform::sockaddr_in to;
  const int s = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  sender = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::MakeSockAddr(&to, "127.0.0.1", 0);
  ASSERT_EQ(Platform::bind(s, reinterpret_cast<Platform::sockaddr*>(&to), sizeof to), Platform::OK);
  int len = sizeof to;
  ASSERT_EQ(Platform::getsockname(s, reinterpret_cast<Platform::sockaddr*>(&to), &len), Platform::OK);
  Platform::timeval limit{9, 9};
  len = sizeof limit;
  ASSERT_EQ(Platform::getsockopt(s, Platform::SOL_SOCKET, Platform::SO_RCVTIMEO, &limit, &len), Platform::OK);
  EXPECT_EQ(limit.tv_sec, 0);
  EXPECT_EQ(limit.tv_usec, 0);
  char buffer[8];
  auto timed = [&](long& result) {
    const auto start = std::chrono::steady_clock::now();
    result = Platform::recv(s, buffer, sizeof buffer, 0);
    return std::chrono::steady_clock::now() - start;
  };
  long result = 0;
  // No time-out: a datagram sent 200 ms later (several slices) is received.
  TASK_ID tid = taskSpawn("tLateSender", 100, 0, 4096, [](void*) {
    Pause(200);
    Platform::sendto(sender, "late", 4, 0, reinterpret_cast<Platform::sockaddr*>(&to), sizeof to);
  }, nullptr);
  ASSERT_NE(tid, TASK_ID_ERROR);
  EXPECT_GE(timed(result), std::chrono::milliseconds(150));
  EXPECT_EQ(result, 4);
  // The module's time-out, read back as set, ends the wait with EAGAIN.
  limit = {0, 150000};
  ASSERT_EQ(Platform::setsockopt(s, Platform::SOL_SOCKET, Platform::SO_RCVTIMEO, &limit, sizeof limit), Platform::OK);
  limit = {};
  len = sizeof limit;
  ASSERT_EQ(Platform::getsockopt(s, Platform::SOL_SOCKET, Platform::SO_RCVTIMEO, &limit, &len), Platform::OK);
  EXPECT_EQ(limit.tv_sec, 0);
  EXPECT_EQ(limit.tv_usec, 150000);
  auto took = timed(result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Platform::errnoGet(), EAGAIN);
  EXPECT_GE(took, std::chrono::milliseconds(140));
  EXPECT_LT(took, std::chrono::seconds(3));
  // Non-blocking: at once.
  int on = 1;
  ASSERT_EQ(Platform::ioctl(s, Platform::FIONBIO, &on), Platform::OK);
  took = timed(result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Platform::errnoGet(), EAGAIN);
  EXPECT_LT(took, std::chrono::milliseconds(100));
  limit = {-1, 0};
  EXPECT_EQ(Platform::setsockopt(s, Platform::SOL_SOCKET, Platform::SO_RCVTIMEO, &limit, sizeof limit), Platform::ERROR);
  Platform::close(sender);
  Platform::close(s);
}

TEST_F(IoTest, SelectHasNoDescriptorLimit) {
  ASSERT_EQ(Platform::pipeDevCreate("/pipe/many", 4, 16), Platform::OK);
  std::vector<int> fds;
  for (int i = 0; i < 2100; ++i) fds.push_back(Platform::open("/pipe/many", O_RDWR, 0));
  const int last = fds.back();
  ASSERT_GT(last, 2048);
  Platform::write(last, "x", 1);
  std::vector<std::uint32_t> words(static_cast<std::size_t>(last / 32 + 1), 0);
  words[static_cast<std::size_t>(last / 32)] = 1u << (last % 32);
  Platform::timeval tv{1, 0};
  const int n = static_cast<int>(Platform::Detail::Call(Platform::ESlot::Select, last + 1, words.data(), nullptr,
                                                        nullptr, &tv));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(words[static_cast<std::size_t>(last / 32)], 1u << (last % 32));
  for (int fd : fds) Platform::close(fd);
}

TEST_F(IoTest, PathsStayBelowTheRunDirectory) {
  const std::string run = m_Kernel->RunDirectory();
  ASSERT_TRUE(HostTest::MakeSymlink("/etc", run + "/tffs0/out"));
  ASSERT_TRUE(HostTest::MakeSymlink("/etc/hostname", run + "/tffs0/host"));
  struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/tffs0/ok/nested/file.txt", true},
      {"/tffs0/../../etc/hostname", false},
      {"/tffs0/com/..", false},
      {"..\\etc\\hostname", false},
      {"/tffs0/out/hostname", false},
      {"/tffs0/host", false},
  };
  for (const auto& c : cases) {
    const int fd = Platform::open(c.path, O_RDWR | O_CREAT, 0644);
    EXPECT_EQ(fd >= 0, c.allowed) << c.path;
    if (fd >= 0) {
      Platform::close(fd);
    } else {
      EXPECT_EQ(Platform::errnoGet(), EACCES) << c.path;
    }
  }
  EXPECT_TRUE(HostTest::HostFileExists(run + "/tffs0/ok/nested/file.txt"));
  EXPECT_EQ(Platform::rename("/tffs0/ok/nested/file.txt", "/tffs0/out/x"), Platform::ERROR);
  EXPECT_EQ(Platform::remove("/tffs0/host"), Platform::ERROR);
  EXPECT_TRUE(HostTest::HostFileExists("/etc/hostname"));
  EXPECT_EQ(Platform::chdir("/tffs0/ok"), Platform::OK);
  char cwd[64];
  ASSERT_NE(Platform::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(cwd, "/tffs0/ok");
  const int rel = Platform::open("nested/file.txt", O_RDONLY, 0);
  EXPECT_GE(rel, 0);
  Platform::close(rel);
  Platform::chdir("/");
}

TEST_F(IoTest, PrivilegedListeningPortIsMovedAndSaidSo) {
  const int s = Platform::socket(Platform::AF_INET, Platform::SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  int on = 1;
  Platform::setsockopt(s, Platform::SOL_SOCKET, Platform::SO_REUSEADDR, &on, sizeof on);
  Platform::sockaddr_in addr;
  Platform::MakeSockAddr(&addr, nullptr, 102);  // any: the module's own address
  ASSERT_EQ(Platform::bind(s, reinterpret_cast<Platform::sockaddr*>(&addr), sizeof addr), Platform::OK);
  ASSERT_EQ(Platform::listen(s, 4), Platform::OK);
  const std::string said = std::string("host: port 102 of ") + HostTest::ModuleAddress() + " is moved to 10102\n";
  EXPECT_NE(m_Kernel->ConsoleText().find(said), std::string::npos);
  Platform::sockaddr_in bound{};
  int len = sizeof bound;
  ASSERT_EQ(Platform::getsockname(s, reinterpret_cast<Platform::sockaddr*>(&bound), &len), Platform::OK);
  EXPECT_EQ(Platform::ntohs(bound.sin_port), 102);

  // A real client of this machine reaches it at the moved port.
  ASSERT_TRUE(HostTest::SendOverTcp(HostTest::ModuleAddress(), 10102, "hello"));
  Platform::sockaddr_in from{};
  len = sizeof from;
  const int conn = Platform::accept(s, reinterpret_cast<Platform::sockaddr*>(&from), &len);
  ASSERT_GE(conn, 0);
  char buffer[8] = {};
  EXPECT_EQ(Platform::recv(conn, buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from.sin_family, Platform::AF_INET);
  Platform::close(conn);
  Platform::close(s);
}

TEST_F(IoTest, DatagramsBetweenTwoModuleSockets) {
  const int a = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  const int b = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in addr;
  Platform::MakeSockAddr(&addr, "127.0.0.1", 0);
  ASSERT_EQ(Platform::bind(b, reinterpret_cast<Platform::sockaddr*>(&addr), sizeof addr), Platform::OK);
  int len = sizeof addr;
  ASSERT_EQ(Platform::getsockname(b, reinterpret_cast<Platform::sockaddr*>(&addr), &len), Platform::OK);
  char text[16];
  Platform::inet_ntoa_b(addr.sin_addr, text);
  EXPECT_STREQ(text, HostTest::ModuleAddress()) << "127.0.0.1 is the module's own address";
  ASSERT_EQ(Platform::sendto(a, "ping", 4, 0, reinterpret_cast<Platform::sockaddr*>(&addr), sizeof addr), 4);
  char buffer[8];
  Platform::sockaddr_in from{};
  len = sizeof from;
  ASSERT_EQ(Platform::recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<Platform::sockaddr*>(&from), &len), 4);
  Platform::inet_ntoa_b(from.sin_addr, text);
  EXPECT_STREQ(text, HostTest::ModuleAddress()) << "the sender is bound to the module's address";
  Platform::close(a);
  Platform::close(b);
  EXPECT_EQ(Platform::inet_addr("1.2.3"), Platform::INADDR_NONE);
  EXPECT_EQ(Platform::inet_addr("1.2.3.256"), Platform::INADDR_NONE);
}

TEST_F(IoTest, SignalEndsAWaitForADatagram) {
  static std::atomic<int> handled{0};
  static std::atomic<long> result{1};
  static std::atomic<int> error{0};
  static int socketFd = -1;
  Platform::signal(SIGUSR1, [](int signo) { handled = signo; });
  socketFd = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in addr;
  Platform::MakeSockAddr(&addr, nullptr, 0);
  ASSERT_EQ(Platform::bind(socketFd, reinterpret_cast<Platform::sockaddr*>(&addr), sizeof addr), Platform::OK);
  TASK_ID tid = taskSpawn("tRecvWait", 100, 0, 4096, [](void*) {
    char buffer[8];
    result = Platform::recv(socketFd, buffer, sizeof buffer, 0);
    error = Platform::errnoGet();
    for (;;) taskDelay(1000000);
  }, nullptr);
  Pause(100);
  EXPECT_EQ(result.load(), 1) << "still waiting";
  ASSERT_EQ(taskKill(tid, SIGUSR1), OK);
  for (int i = 0; i < 200 && result.load() == 1; ++i) Pause(10);
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(error.load(), EINTR);
  EXPECT_EQ(handled.load(), SIGUSR1);
  taskDelete(tid);
  Platform::close(socketFd);
}

}  // namespace

// In a main-board program 127.0.0.1 is the module at daru-host's default
// address, a peer: with loopbackIsOwnAddress off a datagram to it goes there,
// not to the program's own address. Needs a kernel of its own (ctest runs
// each case alone).
TEST(IoLoopbackPeer, MainBoardProgramReachesTheModuleAt127001) {
  if (Host::CKernel::Instance() != nullptr) GTEST_SKIP() << "the process's kernel has other settings";
  Host::SHostSettings settings = Host::SHostSettings::ForTests();
  settings.moduleAddress = HostTest::MainboardAddress();
  settings.mainboardAddress = HostTest::MainboardAddress();
  settings.loopbackIsOwnAddress = false;
  Host::BindInProcess(settings);

  HostTest::CUdpPeer module("127.0.0.1");
  ASSERT_NE(module.Port(), 0);
  const int s = Platform::socket(Platform::AF_INET, Platform::SOCK_DGRAM, 0);
  Platform::sockaddr_in to;
  Platform::MakeSockAddr(&to, "127.0.0.1", module.Port());
  ASSERT_EQ(Platform::sendto(s, "ping", 4, 0, reinterpret_cast<Platform::sockaddr*>(&to), sizeof to), 4);
  EXPECT_EQ(module.ReceiveSource(), HostTest::MainboardAddress()) << "the program speaks from its own address";
  Platform::close(s);
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "CSocket.h"
#include "HostEnvironment.h"
#include "Socket.h"
#include "Task.h"
#include "TestSupport.h"

using namespace General;

namespace {

std::uint32_t Module() { return Platform::ntohl(Platform::inet_addr(RuntimeTest::ModuleAddress())); }

// A connected pair over loopback on the module's own address.
struct SPair {
  CSocket listener, server, client;
  explicit SPair(std::uint16_t port) {
    EXPECT_TRUE(listener.Listen(port, 4, Module()));
    EXPECT_TRUE(client.Connect(Module(), port));
    std::uint32_t peer = 0;
    EXPECT_TRUE(listener.Accept(server, &peer));
    EXPECT_EQ(peer, Module());
  }
};

bool WaitWritable(CSocket& s, int ms) {
  CSelector sel(ms);
  sel.AddWrite(s);
  return sel.Wait() && sel.IsWritable(s);
}

}  // namespace

TEST(CSocket, ReceiveAnswersFirstChunkOrWaitsForAll) {
  SPair p(41001);
  ASSERT_TRUE(p.client.Send("abc", 3));
  char buffer[16] = {};
  bool closed = false;
  EXPECT_EQ(p.server.Receive(buffer, 10, closed, false), 3u);
  EXPECT_FALSE(closed);
  std::atomic<bool> sent{false};
  Platform::TASK_ID t = Platform::taskSpawn(
      "tSender", 100, 0, 16384,
      [](void* arg) {
        auto* s = static_cast<SPair*>(arg);
        s->client.Send("0123", 4);
        Platform::taskDelay(6);
        s->client.Send("456789", 6);
      },
      &p);
  ASSERT_NE(t, Platform::TASK_ID_ERROR);
  EXPECT_EQ(p.server.Receive(buffer, 10, closed, true), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  p.client.Close();
  EXPECT_EQ(p.server.Receive(buffer, 10, closed, true), 0u);
  EXPECT_TRUE(closed);
  (void)sent;
}

TEST(CSocket, MisuseIsReported) {
  RuntimeTest::CCapturedOutput out;
  CSocket s;
  EXPECT_FALSE(s.Close());
  EXPECT_EQ(out.CountHeaders("ErrID[3181]"), 1);
  SPair p(41002);
  CSocket busy;
  busy.Create();
  EXPECT_FALSE(p.listener.Accept(busy, nullptr));
  EXPECT_EQ(out.CountHeaders("ErrID[3177]"), 1);
  char b[4];
  bool closed = false;
  EXPECT_EQ(s.Receive(b, 4, closed, false), 0u);
  EXPECT_EQ(out.CountHeaders("ErrID[3183]"), 1);
}

TEST(CSocket, NonBlockingAcceptAndConnect) {
  RuntimeTest::CCapturedOutput out;
  CSocket listener;
  ASSERT_TRUE(listener.Listen(41003, 4, Module()));
  ASSERT_TRUE(listener.SetNonBlocking(true));
  CSocket client;
  EXPECT_FALSE(listener.Accept(client, nullptr));  // nothing pending: no report
  EXPECT_TRUE(out.Lines().empty());
  CSocket c;
  ASSERT_TRUE(c.Create());
  ASSERT_TRUE(c.SetNonBlocking(true));
  bool connected = c.Connect(Module(), 41003);
  if (!connected) {
    EXPECT_EQ(c.GetState(), CSocket::kConnecting);
    ASSERT_TRUE(WaitWritable(c, 2000));
    EXPECT_TRUE(c.Connect(Module(), 41003));
  }
  EXPECT_EQ(c.GetState(), CSocket::kConnected);
  CSelector sel(2000);
  sel.AddRead(listener);
  ASSERT_TRUE(sel.Wait());
  EXPECT_TRUE(listener.Accept(client, nullptr));
}

TEST(CSocket, AsyncSendKeepsOrderWhenThePeerIsSlow) {
  SPair p(41004);
  int small = 16384;
  Platform::setsockopt(p.client.GetDescriptor(), Platform::SOL_SOCKET, Platform::SO_SNDBUF, &small, 4);
  Platform::setsockopt(p.server.GetDescriptor(), Platform::SOL_SOCKET, Platform::SO_RCVBUF, &small, 4);
  p.client.SetNoDelay(true);
  ASSERT_TRUE(p.client.SetNonBlocking(true));
  std::vector<char> chunk(64 * 1024);
  for (int round = 0; round < 8; ++round) {
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + (i + round) % 26);
    ASSERT_TRUE(p.client.SendAsync(chunk.data(), static_cast<std::uint32_t>(chunk.size())));
  }
  EXPECT_TRUE(p.client.HasPendingSend());
  std::vector<char> received;
  received.reserve(chunk.size() * 8);
  ASSERT_TRUE(p.server.SetNonBlocking(true));
  for (int guard = 0; guard < 20000 && received.size() < chunk.size() * 8; ++guard) {
    CSelector sel(200);
    sel.AddRead(p.server);
    if (p.client.HasPendingSend()) sel.AddWrite(p.client);
    if (!sel.Wait()) continue;
    if (p.client.HasPendingSend() && sel.IsWritable(p.client)) {
      ASSERT_TRUE(p.client.ContinueSendAsync());
    }
    if (sel.IsReadable(p.server)) {
      char buffer[65536];
      bool closed = false;
      std::uint32_t n = p.server.Receive(buffer, sizeof(buffer), closed, false);
      received.insert(received.end(), buffer, buffer + n);
    }
  }
  ASSERT_EQ(received.size(), chunk.size() * 8);
  for (int round = 0; round < 8; ++round) {
    std::size_t base = chunk.size() * static_cast<std::size_t>(round);
    EXPECT_EQ(received[base], static_cast<char>('a' + round % 26)) << round;
    EXPECT_EQ(received[base + 100], static_cast<char>('a' + (100 + round) % 26)) << round;
  }
  EXPECT_FALSE(p.client.HasPendingSend());
}

TEST(CSelector, TimeoutSplitAndExpiry) {
  CSelector s(1500);
  EXPECT_EQ(s.GetTimeoutSeconds(), 1);
  EXPECT_EQ(s.GetTimeoutMicroseconds(), 500000);
  CSelector forever(-1);
  EXPECT_EQ(forever.GetTimeoutSeconds(), -1);
  SPair p(41005);
  CSelector quick(50);
  quick.AddRead(p.server);
  EXPECT_FALSE(quick.Wait());  // nothing to read: time-out
}

TEST(CPipeEvent, SignalBeforeWaitAnswersFalseAndIsConsumed) {
  CPipeEvent e;
  ASSERT_TRUE(e.Create("/pipe/rtTestEvent"));
  EXPECT_TRUE(e.Create("/pipe/rtTestEvent"));  // later calls answer the first result
  SPair p(41006);
  ASSERT_TRUE(e.Signal());
  e.Clear();
  e.AddRead(p.server);
  EXPECT_FALSE(e.Wait());
  // No signal left; data on the socket makes Wait answer true.
  p.client.Send("x", 1);
  e.Clear();
  e.AddRead(p.server);
  EXPECT_TRUE(e.Wait());
  EXPECT_TRUE(e.IsReadable(p.server));
}

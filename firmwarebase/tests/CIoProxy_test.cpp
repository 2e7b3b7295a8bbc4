#include "WaitFor.h"
#include "CDynFsUserComponent.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "CIoProxySample.h"
#include "CTask.h"
#include "CTaskController.h"
#include "FakeKernel.h"
#include "LogTestSupport.h"

using namespace FirmwareBase::FileSystem;

namespace {

class CIoProxyTest : public LogTest::CLogTest {
 protected:
  // Named endpoints outlive a test: each run gets ids of its own.
  static std::string FreshId(const char* stem) {
    static int s_run = 0;
    return stem + std::to_string(++s_run);
  }
};

TEST_F(CIoProxyTest, ServesTheSampleFileToTheKernel) {
  if (CDynFsUserComponent::GetInstance().IsInitialised()) GTEST_SKIP() << "the component starts once per process";
  FakeKernel::CFakeKernel kernel;
  ASSERT_TRUE(kernel.IsUp());
  General::CTaskController* controller = General::CTaskController::GetInstance();
  if (controller->GetRowCount() == 0) controller->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
  ASSERT_EQ(CDynFsUserComponent::GetInstance().Init(), 0);
  EXPECT_EQ(CDynFsUserComponent::GetInstance().Init(), -1);  // once only
  // The server task is a task object of its row, listed in the task controller.
  General::TList<General::CTask*> found(General::TAllocator<General::CTask*>(171, 1));
  EXPECT_EQ(controller->FindTasksByName(found, "tDynFsLog"), 1);
  EXPECT_EQ(kernel.ContextId(), "Log");
  EXPECT_EQ(kernel.ContextBufferSize(), 8192u);
  EXPECT_EQ(kernel.ContextTimeout(), 60 * 60);
  auto files = kernel.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].row, 12u);
  EXPECT_EQ(files[0].name, "/dynfs/test/dynfile.LOG");

  int handles[6];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kernel.Open(12, handles[i]), i);
  EXPECT_EQ(kernel.Open(12, handles[5]), -1);  // five sessions at most

  uint8_t text[64] = {};
  EXPECT_EQ(kernel.Read(12, handles[0], text, sizeof text), 15);
  EXPECT_EQ(std::memcmp(text, "hello D world!\0", 15), 0);
  EXPECT_EQ(kernel.Read(12, handles[0], text, sizeof text), 0);

  CFileOpMessage info;
  EXPECT_EQ(kernel.Ioctl(12, handles[1], 1, 0, &info), 0);
  EXPECT_EQ(info.ioctlResults[0], 15u);  // bytes left
  EXPECT_EQ(kernel.Ioctl(12, handles[1], 7, 6), 0);
  EXPECT_EQ(kernel.Ioctl(12, handles[1], 8, 0), 6);
  const uint8_t word[] = {'W', 'O', 'R', 'L', 'D'};
  EXPECT_EQ(kernel.Write(12, handles[1], word, sizeof word), 5);
  EXPECT_EQ(kernel.Close(12, handles[2]), 0);
  EXPECT_EQ(kernel.Close(12, handles[2]), -1);
  EXPECT_EQ(kernel.Read(12, handles[3], text, sizeof text), 12);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "hello WORLD");

  // A row without a proxy (EFAULT), a row outside the table (EINVAL), and
  // an operation the proxy does not know (EINVAL).
  for (const auto& [row, errorNumber] : {std::pair<uint32_t, int32_t>{3, 14}, {13, 22}, {0xFFFFFFFFu, 22}}) {
    CFileOpMessage open;
    open.row = row;
    open.operation = CFileOpMessage::kOpen;
    ASSERT_EQ(kernel.Context().Transact(open), 0);
    EXPECT_EQ(open.result, -1) << row;
    EXPECT_EQ(open.errorNumber, errorNumber) << row;
  }
  CFileOpMessage bad;
  bad.row = 12;
  bad.operation = 9;
  ASSERT_EQ(kernel.Context().Transact(bad), 0);
  EXPECT_EQ(bad.result, -1);
  EXPECT_EQ(bad.errorNumber, 22);

  // A read longer than the shared memory minus 52 bytes fails before it is sent.
  uint64_t sent = kernel.Context().TxStats().cnt;
  std::vector<uint8_t> big(9000);
  EXPECT_EQ(kernel.Read(12, handles[3], big.data(), 8192 + 1), -2);
  EXPECT_EQ(kernel.Context().TxStats().cnt, sent);
  EXPECT_EQ(kernel.Context().TxStats().dataErrCnt, 1u);

  // The server never follows a peer's data address and checks the length
  // against its own region: a forged record gets EINVAL.
  CFileOpMessage forged;
  forged.row = 12;
  forged.operation = CFileOpMessage::kRead;
  forged.handle = handles[3];
  forged.word20 = 0xDEADBEEF;
  forged.word24 = 100000;
  uint8_t* shared = kernel.Context().SharedMemory();
  forged.Encode(shared, kernel.Context().SharedMemorySize());
  struct SRaw : IIpcMessage {
    CFileOpMessage reply;
    int WriteRequest(uint8_t*, size_t) override { return 0; }  // the record is already in place
    int ReadReply(const uint8_t* s, size_t n) override { return reply.Decode(s, n); }
    int ReadRequest(const uint8_t*, size_t) override { return 0; }
    int WriteReply(uint8_t*, size_t) override { return 0; }
  } raw;
  ASSERT_EQ(kernel.Context().Transact(raw), 0);
  EXPECT_EQ(raw.reply.result, -1);
  EXPECT_EQ(raw.reply.errorNumber, 22);

  // A second proxy for a file that is already served is refused.
  static CIoProxySample* other = new CIoProxySample("other");  // proxies live for the process
  EXPECT_EQ(other->Register("/dynfs/test/dynfile.LOG"), -1);
  EXPECT_TRUE(LogTest::Reported(619));
}

// Waits (bounded) until the condition holds; false when it never did.
template <typename F>
bool WaitUntil(F condition, std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  return DaruTest::WaitFor(condition, 10000, static_cast<int>(step.count()));
}

// Time-out of the client endpoints below: 30 ticks = 500 ms, so that the
// window of twice the time-out in which a late reply is still expected
// (1 s) is long against what a loaded machine takes between two steps.
constexpr int kTimeoutTicks = 30;
constexpr auto kTimeout = std::chrono::milliseconds(500);

// An endpoint pair in one process: a server that answers late once. The
// server holds its first answer until the test lets it go.
TEST_F(CIoProxyTest, ALateReplyIsConsumedByTheNextTransactionAndBreaksNoLaterOne) {
  CIpcEndpoint server;
  CIpcEndpoint client;
  std::string id = FreshId("Late");
  ASSERT_EQ(server.Init(id.c_str(), CKernelMessage::kSize, -1), 0);
  ASSERT_EQ(client.Attach(id.c_str(), CKernelMessage::kSize, kTimeoutTicks), 0);
  std::atomic<bool> release{false};
  std::atomic<int> replied{0};
  std::thread peer([&] {
    for (int i = 0; i < 3; ++i) {  // the first request and the two after the late reply
      CKernelMessage m;
      server.ServeOnce(m, [&](IIpcMessage& message) {
        auto& k = static_cast<CKernelMessage&>(message);
        if (i == 0) WaitUntil([&] { return release.load(); });
        k.word16 = k.word16 + 1000;  // the answer names the request it belongs to
      });
      ++replied;
    }
  });
  CKernelMessage first;
  first.type = CKernelMessage::kRegisterFile;
  first.word16 = 1;
  EXPECT_EQ(client.Transact(first), -1);  // timed out
  EXPECT_TRUE(client.HasTimedOut());
  EXPECT_TRUE(LogTest::Reported(644));
  // The late reply is still on its way: a request now would have its data
  // overwritten by it, so it is refused.
  CKernelMessage early;
  EXPECT_EQ(client.Transact(early), -1);
  EXPECT_TRUE(LogTest::Reported(632));
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return replied.load() == 1; }));
  for (uint32_t n = 2; n <= 3; ++n) {
    CKernelMessage next;
    next.type = CKernelMessage::kRegisterFile;
    next.word16 = n;
    ASSERT_EQ(client.Transact(next), 0) << n;
    EXPECT_EQ(next.word16, 1000 + n);  // its own reply, not the late one
  }
  EXPECT_FALSE(client.HasTimedOut());
  peer.join();
}

TEST_F(CIoProxyTest, ALostReplyFailsOnlyUntilTwiceTheTimeOutHasPassed) {
  CIpcEndpoint server;
  CIpcEndpoint client;
  std::string id = FreshId("Lost");
  ASSERT_EQ(server.Init(id.c_str(), CKernelMessage::kSize, -1), 0);
  ASSERT_EQ(client.Attach(id.c_str(), CKernelMessage::kSize, kTimeoutTicks), 0);
  std::thread peer([&] {
    // The first request is taken and never answered.
    for (int i = 0; i < 2; ++i) {
      CKernelMessage k;
      if (i == 0) {
        // Swallow the request: wait for it, then give no reply.
        struct SSwallow : IIpcMessage {
          int WriteRequest(uint8_t*, size_t) override { return 0; }
          int ReadReply(const uint8_t*, size_t) override { return 0; }
          int ReadRequest(const uint8_t*, size_t) override { return 0; }
          int WriteReply(uint8_t*, size_t) override { return -1; }  // no reply is given
        } swallow;
        server.ServeOnce(swallow, [](IIpcMessage&) {});
      } else {
        server.ServeOnce(k, [](IIpcMessage& message) { static_cast<CKernelMessage&>(message).word16 += 1000; });
      }
    }
  });
  CKernelMessage first;
  EXPECT_EQ(client.Transact(first), -1);
  auto timedOut = std::chrono::steady_clock::now();
  // Refused while the reply may still come, then sent and answered (each
  // refused try is reported, so they are spaced).
  CKernelMessage early;
  EXPECT_EQ(client.Transact(early), -1);
  CKernelMessage next;
  next.word16 = 5;
  ASSERT_TRUE(WaitUntil([&] { return client.Transact(next) == 0; }, std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - timedOut, 2 * kTimeout - std::chrono::milliseconds(50));
  EXPECT_EQ(next.word16, 1005u);
  peer.join();
}

TEST_F(CIoProxyTest, WithoutAPeerNothingWaitsForEver) {
  CIpcEndpoint missing;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(missing.Attach("Nobody", CKernelMessage::kSize, 60), -1);
  EXPECT_TRUE(LogTest::Reported(637));
  CKernelMessage m;
  EXPECT_EQ(missing.Transact(m), -1);
  EXPECT_TRUE(LogTest::Reported(635));
  CIpcEndpoint tooLong;
  EXPECT_EQ(tooLong.Init("AnIdThatMakesTheNamesTooLong", 100, 1), -1);
  EXPECT_TRUE(LogTest::Reported(639));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CIoProxySampleTest, WriteStopsAtTheTextsLastByte) {
  CIoProxySample sample("abc");
  int h = -1;
  ASSERT_EQ(sample.Open(h, 0, 0), 0);
  std::vector<uint8_t> data(600, 'z');
  EXPECT_EQ(sample.Write(h, data.data(), 600), 511);
  uint32_t left = 0;
  EXPECT_EQ(sample.Ioctl(h, 7, 0), 0);
  EXPECT_EQ(sample.Ioctl(h, 1, reinterpret_cast<uintptr_t>(&left)), 0);
  EXPECT_EQ(left, 512u);
  EXPECT_EQ(sample.Ioctl(h, 7, 513), -1);
  EXPECT_EQ(sample.Ioctl(h, 99, 0), -1);
}

}  // namespace

// Host kernel primitives through the platform calls. The manual clock makes
// time-outs pass only when the test advances the ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "Platform.h"
#include "TestKernel.h"

namespace {
using namespace Platform;
using HostTest::Pause;

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Kernel = &HostTest::Kernel(); }
  Host::CKernel* m_Kernel = nullptr;
};

TEST_F(KernelTest, SemaphoreTimeOutPassesOnlyWithTheTicks) {
  SEM_ID sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);
  EXPECT_EQ(errnoGet(), Abi::kErrObjUnavailable);
  std::atomic<int> result{1};
  std::atomic<int> error{0};
  std::thread waiter([&] {
    result = semTake(sem, 10);
    error = errnoGet();
  });
  Pause(100);
  EXPECT_EQ(result.load(), 1) << "no tick has passed";
  m_Kernel->AdvanceTicks(9);
  Pause(50);
  EXPECT_EQ(result.load(), 1);
  m_Kernel->AdvanceTicks(1);
  waiter.join();
  EXPECT_EQ(result.load(), ERROR);
  EXPECT_EQ(error.load(), Abi::kErrObjTimeout);
}

TEST_F(KernelTest, MutexNestsInItsOwnerAndRefusesOthers) {
  SEM_ID m = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
  ASSERT_EQ(semTake(m, WAIT_FOREVER), OK);
  ASSERT_EQ(semTake(m, WAIT_FOREVER), OK);
  std::atomic<int> other{1};
  std::atomic<int> otherGive{1};
  std::thread t([&] {
    otherGive = semGive(m);
    other = semTake(m, NO_WAIT);
  });
  t.join();
  EXPECT_EQ(otherGive.load(), ERROR);
  EXPECT_EQ(other.load(), ERROR);
  EXPECT_EQ(semGive(m), OK);
  EXPECT_EQ(semCountGet(m), 0) << "still held once";
  EXPECT_EQ(semGive(m), OK);
  EXPECT_EQ(semCountGet(m), 1);
  EXPECT_EQ(semGive(m), ERROR) << "not held";
}

TEST_F(KernelTest, FlushReleasesEveryWaiterAndLeavesTheSemaphoreEmpty) {
  SEM_ID sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (semTake(sem, WAIT_FOREVER) == OK) ++released;
    });
  }
  Pause(100);
  EXPECT_EQ(semFlush(sem), OK);
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);
  EXPECT_EQ(semFlush(semMCreate(0)), ERROR) << "a mutex cannot be flushed";
}

TEST_F(KernelTest, SemaphoreEventReachesTheRegisteredTask) {
  SEM_ID sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  ASSERT_EQ(semEvStart(sem, 0x4, 0), OK);
  std::thread giver([&] { semGive(sem); });
  giver.join();
  unsigned got = 0;
  HostTest::CTicker ticker(*m_Kernel);
  EXPECT_EQ(eventReceive(0x4, EVENTS_WAIT_ANY, 100, &got), OK);
  EXPECT_EQ(got, 0x4u);
  EXPECT_EQ(semEvStop(sem), OK);
}

TEST_F(KernelTest, UrgentMessagesGoToTheHead) {
  MSG_Q_ID q = msgQCreate(8, 8, MSG_Q_FIFO);
  for (const char* text : {"n1", "n2"}) ASSERT_EQ(msgQSend(q, text, 2, NO_WAIT, MSG_PRI_NORMAL), OK);
  ASSERT_EQ(msgQSend(q, "u1", 2, NO_WAIT, MSG_PRI_URGENT), OK);
  ASSERT_EQ(msgQSend(q, "u2", 2, NO_WAIT, MSG_PRI_URGENT), OK);
  std::string order;
  char buffer[8];
  while (msgQNumMsgs(q) > 0) {
    const int n = msgQReceive(q, buffer, sizeof buffer, NO_WAIT);
    order += std::string(buffer, static_cast<std::size_t>(n)) + " ";
  }
  EXPECT_EQ(order, "u2 u1 n1 n2 ");
}

TEST_F(KernelTest, QueueKeepsOrderAndLengthsAcrossWrapsAndGrowth) {
  // Messages of changing lengths, urgent ones among them, while the queue
  // fills past its first slots, drains partly and fills again.
  MSG_Q_ID q = msgQCreate(32, 64, MSG_Q_FIFO);
  std::deque<std::string> expected;
  auto send = [&](const std::string& text, bool urgent) {
    ASSERT_EQ(msgQSend(q, text.data(), text.size(), NO_WAIT, urgent ? MSG_PRI_URGENT : MSG_PRI_NORMAL), OK);
    urgent ? expected.push_front(text) : expected.push_back(text);
  };
  auto receive = [&](int count) {
    char buffer[64];
    for (int i = 0; i < count; ++i) {
      const int n = msgQReceive(q, buffer, sizeof buffer, NO_WAIT);
      ASSERT_GE(n, 0);
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), expected.front());
      expected.pop_front();
    }
  };
  int next = 0;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 7; ++i, ++next) send(std::string(static_cast<std::size_t>(next % 50), 'a' + next % 26), next % 5 == 0);
    receive(4);
  }
  EXPECT_EQ(msgQNumMsgs(q), static_cast<int>(expected.size()));
  receive(static_cast<int>(expected.size()));
  EXPECT_EQ(msgQNumMsgs(q), 0);
  ASSERT_EQ(msgQSend(q, "", 0, NO_WAIT, MSG_PRI_NORMAL), OK);
  char buffer[4];
  EXPECT_EQ(msgQReceive(q, buffer, sizeof buffer, NO_WAIT), 0) << "an empty message stays empty";
  msgQDelete(q);
}

TEST_F(KernelTest, QueueBoundsLengthsAndTimesOut) {
  MSG_Q_ID q = msgQCreate(1, 4, MSG_Q_FIFO);
  EXPECT_EQ(msgQSend(q, "12345", 5, NO_WAIT, MSG_PRI_NORMAL), ERROR);
  EXPECT_EQ(errnoGet(), Abi::kErrMsgQInvalidMsgLength);
  ASSERT_EQ(msgQSend(q, "1234", 4, NO_WAIT, MSG_PRI_NORMAL), OK);
  EXPECT_EQ(msgQSend(q, "x", 1, NO_WAIT, MSG_PRI_NORMAL), ERROR) << "full";
  std::atomic<int> sent{1};
  std::thread sender([&] { sent = msgQSend(q, "x", 1, 5, MSG_PRI_NORMAL); });
  Pause(50);
  m_Kernel->AdvanceTicks(5);
  sender.join();
  EXPECT_EQ(sent.load(), ERROR);
  char small[2];
  EXPECT_EQ(msgQReceive(q, small, sizeof small, NO_WAIT), 2) << "a smaller buffer keeps its size of the message";
  EXPECT_EQ(std::string(small, 2), "12");
}

TEST_F(KernelTest, NamedQueueCloseKeepsItDeleteEndsIt) {
  MSG_Q_ID a = msgQOpen("/testQ", 4, 16, MSG_Q_FIFO, OM_CREATE, nullptr);
  ASSERT_NE(a, 0);
  MSG_Q_ID b = msgQOpen("/testQ", 4, 16, MSG_Q_FIFO, 0, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(msgQOpen("/testQ", 4, 16, MSG_Q_FIFO, OM_CREATE | OM_EXCL, nullptr), 0);
  EXPECT_EQ(msgQOpen("/otherQ", 4, 16, MSG_Q_FIFO, 0, nullptr), 0) << "missing without OM_CREATE";
  ASSERT_EQ(msgQClose(b), OK);
  EXPECT_EQ(msgQSend(a, "still", 5, NO_WAIT, MSG_PRI_NORMAL), OK);
  std::atomic<int> received{0};
  std::atomic<int> error{0};
  std::thread reader([&] {
    char buffer[16];
    msgQReceive(a, buffer, sizeof buffer, NO_WAIT);
    received = msgQReceive(a, buffer, sizeof buffer, WAIT_FOREVER);
    error = errnoGet();
  });
  Pause(100);
  ASSERT_EQ(msgQDelete(a), OK);
  reader.join();
  EXPECT_EQ(received.load(), ERROR);
  EXPECT_EQ(error.load(), Abi::kErrObjDeleted);
  EXPECT_EQ(msgQOpen("/testQ", 4, 16, MSG_Q_FIFO, 0, nullptr), 0) << "the name is gone";
}

TEST_F(KernelTest, TaskEventsWaitForAnyOrAll) {
  const TASK_ID self = taskIdSelf();
  struct {
    unsigned sent;
    unsigned wanted;
    int options;
    bool ok;
    unsigned got;
    unsigned left;  // events still pending afterwards
  } cases[] = {
      {0x3, 0x1, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, true, 0x1, 0x2},
      {0x3, 0x1, EVENTS_WAIT_ANY, true, 0x1, 0x0},
      {0x1, 0x3, EVENTS_WAIT_ALL | EVENTS_KEEP_UNWANTED, false, 0x1, 0x1},
      {0x7, 0x3, EVENTS_WAIT_ALL | EVENTS_KEEP_UNWANTED, true, 0x3, 0x4},
      {0x5, 0x1, EVENTS_WAIT_ANY | EVENTS_RETURN_ALL, true, 0x5, 0x0},
  };
  for (const auto& c : cases) {
    eventClear();
    ASSERT_EQ(eventSend(self, c.sent), OK);
    unsigned got = 0;
    EXPECT_EQ(eventReceive(c.wanted, c.options, NO_WAIT, &got) == OK, c.ok) << std::hex << c.sent << " " << c.wanted;
    EXPECT_EQ(got, c.got) << std::hex << c.sent << " " << c.wanted;
    unsigned left = 0;
    eventReceive(0, EVENTS_FETCH, NO_WAIT, &left);
    EXPECT_EQ(left, c.left) << std::hex << c.sent << " " << c.wanted;
  }
  eventClear();
  std::atomic<int> result{1};
  std::atomic<int> error{0};
  std::thread waiter([&] {
    unsigned got = 0;
    result = eventReceive(0x8, EVENTS_WAIT_ANY, 3, &got);
    error = errnoGet();
  });
  Pause(50);
  m_Kernel->AdvanceTicks(3);
  waiter.join();
  EXPECT_EQ(result.load(), ERROR);
  EXPECT_EQ(error.load(), Abi::kErrEventTimeout);
  EXPECT_EQ(eventSend(0x7fff0000, 1), ERROR) << "no such task";
}

TEST_F(KernelTest, CreatedTaskWaitsForActivationAndSuspendHoldsIt) {
  static std::atomic<int> steps{0};
  auto entry = [](void*) {
    for (;;) {
      ++steps;
      taskDelay(0);
      Pause(1);
    }
  };
  TASK_ID tid = taskCreate("tSuspendMe", 100, 0, 4096, entry, nullptr);
  ASSERT_NE(tid, TASK_ID_ERROR);
  Pause(50);
  EXPECT_EQ(steps.load(), 0);
  EXPECT_TRUE(taskIsSuspended(tid));
  ASSERT_EQ(taskActivate(tid), OK);
  Pause(50);
  EXPECT_GT(steps.load(), 0);
  ASSERT_EQ(taskSuspend(tid), OK);
  Pause(30);
  const int held = steps.load();
  Pause(50);
  EXPECT_LE(steps.load(), held + 1);
  ASSERT_EQ(taskResume(tid), OK);
  Pause(50);
  EXPECT_GT(steps.load(), held + 1);
  ASSERT_EQ(taskDelete(tid), OK);
  EXPECT_EQ(taskIdVerify(tid), ERROR);
}

TEST_F(KernelTest, SignalRunsItsHandlerInTheTaskAndEndsItsWait) {
  static std::atomic<int> handled{0};
  static std::atomic<TASK_ID> handlerTask{0};
  // The task is noted first: the test waits for `handled` and then reads it.
  Platform::signal(SIGUSR2, [](int signo) {
    handlerTask = taskIdSelf();
    handled = signo;
  });
  static std::atomic<int> delayResult{1};
  static std::atomic<int> delayError{0};
  TASK_ID tid = taskSpawn("tSignalled", 100, 0, 4096, [](void*) {
    delayResult = taskDelay(1000000);  // the manual clock never gets there
    delayError = errnoGet();
    for (;;) taskDelay(1000);
  }, nullptr);
  Pause(50);
  ASSERT_EQ(taskKill(tid, SIGUSR2), OK);
  for (int i = 0; i < 100 && handled.load() == 0; ++i) Pause(10);
  EXPECT_EQ(handled.load(), SIGUSR2);
  EXPECT_EQ(handlerTask.load(), tid);
  for (int i = 0; i < 100 && delayResult.load() == 1; ++i) Pause(10);
  EXPECT_EQ(delayResult.load(), ERROR);
  EXPECT_EQ(delayError.load(), EINTR);
  taskDelete(tid);
}

TEST_F(KernelTest, TaskLockExcludesOtherTasks) {
  ASSERT_EQ(taskLock(), OK);
  ASSERT_EQ(taskLock(), OK);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    taskLock();
    entered = true;
    taskUnlock();
  });
  Pause(50);
  EXPECT_FALSE(entered.load());
  taskUnlock();
  Pause(20);
  EXPECT_FALSE(entered.load()) << "still held once";
  taskUnlock();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(taskUnlock(), ERROR);
}

TEST_F(KernelTest, TasksOpeningOneNewNameGetOneSemaphore) {
  std::vector<std::thread> openers;
  SEM_ID ids[8] = {};
  for (int i = 0; i < 8; ++i) {
    openers.emplace_back([&ids, i] { ids[i] = semOpen("SDspNSem", SEM_TYPE_BINARY, SEM_FULL, 0, OM_CREATE, nullptr); });
  }
  for (auto& t : openers) t.join();
  for (SEM_ID id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_NE(ids[0], 0);
  EXPECT_EQ(semOpen("SDspNSem", SEM_TYPE_MUTEX, SEM_FULL, 0, OM_CREATE, nullptr), 0) << "another type";
}

TEST_F(KernelTest, SharedRegionIsFoundByName) {
  void* a = nullptr;
  void* b = nullptr;
  SD_ID created = sdCreate("/sdTest", 0, 4096, 0, SD_ATTR_RW, &a);
  ASSERT_NE(created, 0);
  static_cast<char*>(a)[10] = 42;
  SD_ID opened = sdOpen("/sdTest", 0, 0, 4096, 0, SD_ATTR_RW, &b);
  EXPECT_EQ(opened, created);
  EXPECT_EQ(b, a);
  EXPECT_EQ(sdCreate("/sdTest", 0, 4096, 0, SD_ATTR_RW, &b), 0);
  EXPECT_EQ(errnoGet(), Abi::kErrObjNameClash);
  Abi::SSdInfo info{};
  ASSERT_EQ(sdInfoGet(created, &info), OK);
  EXPECT_EQ(info.size, 4096u);
  EXPECT_EQ(sdOpen("/sdMissing", 0, 0, 16, 0, SD_ATTR_RW, &b), 0);
}

}  // namespace

namespace {

TEST_F(KernelTest, BoardDescriptionRefusesValuesThatDoNotFitAndKeepsTheDefaults) {
  const char* refused[] = {
      "record.18 = u16:70000",       // more than 16 bits
      "record.18 = u16:-1",          // a sign
      "record.18 = u16:12abc",       // trailing text
      "record.8 = hex:02 00 0",      // half a byte
      "record.8 = hex:02 zz",        // not hexadecimal
      "record.4294967302 = text:X",  // an id of more than 32 bits (would become 6)
      "fpga = 0x1FFFFFFFF",          // more than 32 bits
  };
  auto said = [&] {
    const std::string text = m_Kernel->ConsoleText();
    int n = 0;
    for (std::size_t at = text.find("test:1: bad value"); at != std::string::npos; at = text.find("test:1: bad value", at + 1)) ++n;
    return n;
  };
  for (const char* line : refused) {
    const int before = said();
    m_Kernel->ReadBoardDescription(line, "test");
    EXPECT_EQ(said(), before + 1) << line;
  }
  m_Kernel->ReadBoardDescription("record.18 = u16:70000", "test");
  EXPECT_EQ(*m_Kernel->BoardRecord(18), (std::vector<std::uint8_t>{1, 0})) << "the default stays";
  m_Kernel->ReadBoardDescription("record.8 = hex:02 00 0", "test");
  EXPECT_EQ(m_Kernel->BoardRecord(8)->size(), 6u);
  m_Kernel->ReadBoardDescription("record.4294967302 = text:X", "test");
  EXPECT_EQ(*m_Kernel->BoardRecord(6), (std::vector<std::uint8_t>{'C', '0', '0', '0', '0', '0', '0', '0', '0', 0}));
  // Values that fit are taken.
  m_Kernel->ReadBoardDescription("record.18 = u16:65535\nrecord.9 = u32:0xFFFFFFFF\nrecord.8 = hex:0A0b\n", "test");
  EXPECT_EQ(*m_Kernel->BoardRecord(18), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(*m_Kernel->BoardRecord(9), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(*m_Kernel->BoardRecord(8), (std::vector<std::uint8_t>{0x0A, 0x0B}));
  m_Kernel->ReadBoardDescription("", "test");  // defaults again for the other tests
}

}  // namespace

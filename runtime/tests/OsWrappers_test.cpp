#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "CMsgQueue.h"
#include "CMutex.h"
#include "CTaskEvent.h"
#include "CTaskLock.h"
#include "Event.h"
#include "MemMgmt.h"
#include "Task.h"
#include "TestSupport.h"
#include "Tick.h"

using namespace General;

TEST(CMutex, PollFailsWhileHeldElsewhereAndNestsInOwner) {
  CMutex m(false);
  ASSERT_EQ(m.Lock(-1), 0);
  EXPECT_EQ(m.Lock(0), 0);  // nests in the owning task
  EXPECT_EQ(m.Unlock(), 0);
  std::atomic<int> polled{-1}, waited{-1};
  std::thread other([&] {
    polled = m.Lock(0);
    waited = m.Lock(200);
  });
  other.join();
  EXPECT_EQ(polled, 5);
  EXPECT_EQ(waited, 5);
  EXPECT_EQ(m.Unlock(), 0);
  std::thread again([&] {
    polled = m.Lock(0);
    m.Unlock();
  });
  again.join();
  EXPECT_EQ(polled, 0);
}

TEST(CFastMutex, CreatedTakenWhenAsked) {
  CFastMutex f(true);
  EXPECT_EQ(f.Lock(0), 5);
  EXPECT_EQ(f.Unlock(), 0);
  EXPECT_EQ(f.Lock(0), 0);
}

TEST(CTaskLock, UnlockWithoutEventAnswersSuccess) {
  CTaskLock lock(false);
  EXPECT_EQ(lock.Lock(-1), 0);
  EXPECT_EQ(lock.Unlock(), 0);
}

TEST(CBSemaphore, TakeGiveAndTimeouts) {
  CBSemaphore empty(false);
  EXPECT_EQ(empty.Take(0), -1);
  EXPECT_EQ(empty.Give(), 0);
  EXPECT_EQ(empty.Take(0), 0);
  CBSemaphore named("/rtTestSem", true, true);
  EXPECT_TRUE(named.IsValid());
  EXPECT_EQ(named.Take(100), 0);
}

TEST(CTaskDelay, ConvertsMillisecondsDown) {
  CTaskDelay d;
  d.SetDelay(10);
  EXPECT_EQ(d.GetTicks(), 0);  // 10 ms at 60 ticks per second
  d.SetDelay(1000);
  EXPECT_EQ(d.GetTicks(), 60);
}

TEST(CTaskEvent, BitsPerTaskAndSendWait) {
  std::uint32_t first = 0, second = 0, otherTask = 0;
  std::atomic<bool> done{false};
  Platform::TASK_ID waiter = 0;
  struct SShared {
    std::uint32_t* first;
    std::uint32_t* second;
    std::atomic<bool>* done;
    bool woke = false;
  } shared{&first, &second, &done};
  auto entry = [](void* arg) {
    auto* s = static_cast<SShared*>(arg);
    CTaskEvent a(false), b(false);
    *s->first = a.GetMask();
    *s->second = b.GetMask();
    s->woke = b.Wait(3000);
    *s->done = true;
    for (;;) Platform::taskDelay(60);
  };
  waiter = Platform::taskSpawn("tEvWait", 100, 0, 16384, entry, &shared);
  ASSERT_NE(waiter, Platform::TASK_ID_ERROR);
  for (int i = 0; i < 300 && second == 0; ++i) Platform::taskDelay(1);
  EXPECT_EQ(first, 0x1u);
  EXPECT_EQ(second, 0x2u);
  CTaskEvent mine(false);
  otherTask = mine.GetMask();
  EXPECT_EQ(otherTask, 0x1u);  // another task starts at bit 0x1 again
  CTaskEvent remote(true);
  remote.AttachTo(waiter);
  EXPECT_EQ(remote.GetMask(), 0x4u);
  // Sending the waiter's second bit wakes it.
  EXPECT_EQ(Platform::eventSend(waiter, 0x2), Platform::OK);
  for (int i = 0; i < 300 && !done; ++i) Platform::taskDelay(1);
  EXPECT_TRUE(shared.woke);
}

TEST(CTaskEvent, UnattachedSendIsReported) {
  RuntimeTest::CCapturedOutput out;
  CTaskEvent e(true);
  EXPECT_FALSE(e.Send());
  EXPECT_EQ(out.CountMessages("Can not send event to task 0x00000000"), 1);
  EXPECT_EQ(out.CountHeaders("ErrID[4518]"), 1);
}

// The ownership table keeps its entries for the life of the process, so it
// is filled in a child process: this process's table stays as it was, for
// the tests after this one. The ids are far above those the host gives its
// tasks, so none of them is in the table already.
TEST(CTaskEvent, TableOfTwoHundredFiftySixTasksRefusesTheNext) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RuntimeTest::CCapturedOutput out;
        const int before = CTaskEventBase::GetOwnerTaskCount();
        std::vector<CTaskEvent*> events;
        bool refused = false;
        for (long id = 0x7f000000; id < 0x7f000000 + 300 && !refused; ++id) {
          auto* e = new (173, 1) CTaskEvent(true);
          if (!e->AttachTo(id)) refused = true;
          events.push_back(e);
        }
        const int count = CTaskEventBase::GetOwnerTaskCount();
        const int attempts = static_cast<int>(events.size());
        const int reports = out.CountMessages("event ownership table full");
        for (auto* e : events) delete e;
        std::fprintf(stderr, "refused %d, table %d, attempts %d (before %d), reports %d\n", refused, count,
                     attempts, before, reports);
        std::exit(refused && count == 256 && attempts == 256 - before + 1 && reports == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "refused 1, table 256");
}

TEST(CMsgQueue, PointersUrgentFirstAndOpenTwice) {
  struct SMsg {
    std::int32_t priority;
    int value;
  } normal{0, 1}, urgent{1, 2};
  CMsgQueue q(173, 1);
  ASSERT_EQ(q.Open("/rtTestQueue", CMsgQueue::kBoth, 4, 10), 0);
  EXPECT_EQ(q.Open("/rtTestQueue", CMsgQueue::kBoth, 4, 10), 1510);
  EXPECT_EQ(q.Send(&normal, 0), 4);
  EXPECT_EQ(q.Send(&urgent, 0), 4);
  EXPECT_EQ(q.GetNumMsgs(), 2);
  void* got = nullptr;
  EXPECT_EQ(q.Receive(&got, 0), 4);
  EXPECT_EQ(got, &urgent);
  EXPECT_EQ(q.Receive(&got, 0), 4);
  EXPECT_EQ(got, &normal);
  EXPECT_EQ(q.Receive(&got, 0), -1);
  CMsgQueue longName(173, 1);
  EXPECT_EQ(longName.Open("/a-name-that-is-longer-than-31-chars", CMsgQueue::kBoth, 4, 1), -1);
  CMsgQueue sendOnly(173, 1);
  sendOnly.Open(nullptr, CMsgQueue::kSend, 4, 1);
  EXPECT_EQ(sendOnly.Receive(&got, 0), -1);
}

TEST(CMessagePort, MessagesOfAnyLength) {
  CMessagePort port;
  ASSERT_EQ(port.Open("/rtTestPort", 64, 4, 0, Platform::OM_CREATE), 0);
  EXPECT_EQ(port.Send("hello", 5, 0, false), 0);
  char buffer[64] = {};
  EXPECT_EQ(port.Receive(buffer, sizeof(buffer), 0), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(port.GetNumMsgs(), 0);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Send("x", 1, 0, false), -1);
}

TEST(CSharedData, NameLimitAndCreateThenOpen) {
  CSharedData tooLong;
  void* address = nullptr;
  bool created = false;
  EXPECT_EQ(tooLong.Open("/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 64, &address, &created, false), -1);  // 32
  CSharedData first;
  ASSERT_EQ(first.Open("/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 64, &address, &created, false), 0);  // 31
  EXPECT_TRUE(created);
  EXPECT_GE(first.GetSize(), 64u);
  std::memcpy(address, "shared", 7);
  CSharedData second;
  void* again = nullptr;
  ASSERT_EQ(second.Open("/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 64, &again, &created, false), 0);
  EXPECT_FALSE(created);
  EXPECT_STREQ(static_cast<char*>(again), "shared");
}

TEST(NumToString, DecimalTextsTable) {
  char b[24];
  EXPECT_STREQ(IntToString(-2147483647 - 1, b, 10), "-2147483648");
  EXPECT_STREQ(IntToString(0, b, 16), "0");
  EXPECT_STREQ(IntToString(5, b, 16), "radix must be 10");
  EXPECT_STREQ(UIntToString(4294967295u, b, 10), "4294967295");
  EXPECT_STREQ(Int64ToString(INT64_MIN, b, 10), "-9223372036854775808");
  EXPECT_STREQ(UInt64ToString(UINT64_MAX, b, 10), "18446744073709551615");
}

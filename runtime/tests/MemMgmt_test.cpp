#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <locale>
#include <new>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "CMemMgmt.h"
#include "MemMgmt.h"
#include "TestSupport.h"

using MemMgmt::CMemMgmt;

namespace {
CMemMgmt& Mm() { return CMemMgmt::GetInstance(); }
// Plain delete, kept out of the compiler's sight for the tests that look at
// memory a delete must not have freed.
[[gnu::noinline]] void PlainDelete(void* p) { ::operator delete(p); }
}  // namespace

TEST(MemMgmt, InvalidConsumerAndPoolAreRedirected) {
  auto before = Mm().GetConsumerStats(1, 166).allocations;
  void* p = operator new(40, 99, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Mm().GetConsumerStats(1, 166).allocations, before + 1);
  ::operator delete(p);
  void* q = operator new(40, 150, 12);
  EXPECT_EQ(Mm().PoolOf(q), 0);
  ::operator delete(q);
}

TEST(MemMgmt, BlockSizesOfPoolsFiveAndNine) {
  RuntimeTest::CCapturedOutput out;
  EXPECT_EQ(MemMgmtBlockSize(100, 5, 149), 128u);
  EXPECT_EQ(MemMgmtBlockSize(300, 9, 149), 300u);
  EXPECT_EQ(MemMgmtBlockSize(20, 9, 149), 32u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MemMgmtBlockSize(3000, 5, 149), 3000u);
  EXPECT_EQ(out.CountMessages("Block size violation"), 10);  // first ten only
}

TEST(MemMgmt, PoolEightIsNotInitialised) {
  RuntimeTest::CCapturedOutput out;
  EXPECT_EQ(operator new(16, 149, 8), nullptr);
  EXPECT_EQ(out.CountMessages("Malloc on memory pool: NOT_INIT failed, pool is not initialized"), 1);
}

TEST(MemMgmt, NoDeletePoolKeepsMemoryAndReports) {
  RuntimeTest::CCapturedOutput out;
  auto* p = static_cast<char*>(operator new(64, 149, 2));
  ASSERT_NE(p, nullptr);
  std::strcpy(p, "kept");
  PlainDelete(p);
  EXPECT_EQ(out.CountMessages("Delete was called for object in a noDelete pool"), 1);
  EXPECT_EQ(std::memcmp(p, "kept", 5), 0);
  ::operator delete(static_cast<void*>(nullptr));  // nothing
  EXPECT_EQ(out.CountMessages("Delete"), 1);
}

TEST(MemMgmt, ExhaustedPoolGivesNullAndStaysUsable) {
  RuntimeTest::CCapturedOutput out;
  std::vector<void*> blocks;
  for (int i = 0; i < 10000; ++i) {
    void* p = operator new(1000, 149, 3);
    if (p == nullptr) break;
    blocks.push_back(p);
  }
  EXPECT_LT(blocks.size(), 20u);  // 16 KiB pool
  EXPECT_GE(out.CountMessages("Malloc on memory pool: Static_C failed, out of memory"), 1);
  // The allocation lock was released: other pools still serve.
  void* q = operator new(10, 149, 1);
  EXPECT_NE(q, nullptr);
  ::operator delete(q);
}

TEST(MemMgmt, FreeReturnsBlocksAndUpdatesStatistics) {
  auto before = Mm().GetConsumerStats(4, 160);
  void* p = operator new(100, 160, 4);
  ASSERT_NE(p, nullptr);
  auto during = Mm().GetConsumerStats(4, 160);
  EXPECT_EQ(during.allocations, before.allocations + 1);
  EXPECT_GT(during.current, before.current);
  EXPECT_EQ(during.totalRequested, before.totalRequested + 100);
  auto address = reinterpret_cast<std::uintptr_t>(p);
  PlainDelete(p);
  EXPECT_EQ(Mm().GetConsumerStats(4, 160).current, before.current);
  void* again = operator new(100, 160, 4);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again), address);  // the freed block is reused
  ::operator delete(again);
}

TEST(MemMgmt, DoubleDeleteIsReportedNotCorrupting) {
  RuntimeTest::CCapturedOutput out;
  void* p = operator new(48, 149, 1);
  PlainDelete(p);
  PlainDelete(p);
  EXPECT_EQ(out.CountMessages("Pointer not valid for mem pool: Common_C"), 1);
  void* a = operator new(48, 149, 1);
  void* b = operator new(48, 149, 1);
  EXPECT_NE(a, b);
  ::operator delete(a);
  ::operator delete(b);
}

TEST(MemMgmt, AllocFromPoolZeroFillsAndChecksOverflow) {
  RuntimeTest::CCapturedOutput out;
  auto* p = static_cast<unsigned char*>(Mm().AllocFromPool(10, 7, 149, 1));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(p[i], 0);
  ::operator delete(p);
  EXPECT_EQ(Mm().AllocFromPool(static_cast<std::size_t>(1) << 62, 8, 149, 1), nullptr);
  EXPECT_EQ(Mm().AllocFromPool(1, 1, 149, 11), nullptr);
  EXPECT_EQ(out.CountMessages("11 is not a valid pool id"), 1);
}

TEST(MemMgmt, ReallocKeepsContent) {
  auto* p = static_cast<char*>(operator new(10, 149, 1));
  std::memcpy(p, "0123456789", 10);
  auto* q = static_cast<char*>(Mm().ReallocInPool(p, 5000, 149, 1));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
  ::operator delete(q);
  EXPECT_EQ(Mm().ReallocInPool(nullptr, 10, 149, 2), nullptr);  // no-delete pools do not resize
}

TEST(MemMgmt, ResetPoolOnlyForResettableNoDeletePool) {
  void* p = operator new(1000, 181, 6);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(Mm().GetAllocatedBytes(6), 0);
  EXPECT_EQ(Mm().ResetPool(6), 0);
  EXPECT_EQ(Mm().GetAllocatedBytes(6), 0);
  EXPECT_EQ(Mm().GetConsumerStats(6, 181).current, 0);
  EXPECT_EQ(Mm().ResetPool(2), -1);
  EXPECT_EQ(Mm().ResetPool(12), 12);
}

TEST(MemMgmt, StatisticsFileFormat) {
  void* p = operator new(100, 141, 1);
  std::string text = Mm().FormatStatisticsFile();
  ::operator delete(p);
  EXPECT_EQ(Mm().GetStatisticsFileName(), "/ram0/memPoolStats_C.csv");
  EXPECT_NE(text.find("Pool_Id:;Name:;Size;BytesAlloc:;MaxBytesAlloc:;BlocksAlloc:\n 1;    Common_C; 4718892;"),
            std::string::npos);
  EXPECT_NE(text.find("MEMORY_MANAGEMENT;141;"), std::string::npos);
  EXPECT_NE(text.find("Pool_Id:;Name:;Size:\n 8;    NOT_INIT;       0;no stats!\n"), std::string::npos);
}

TEST(MemMgmt, ProcessAllocationsStillWorkBesidePools) {
  // Memory of the C++ library goes through its own allocator untouched.
  std::string s(5000, 'x');
  std::vector<int> v(100000, 1);
  auto* plain = new int[10];
  delete[] plain;
  EXPECT_EQ(Mm().PoolOf(s.data()), -1);
  EXPECT_EQ(v.size(), 100000u);
}

TEST(MemMgmt, MemoryCrossesBetweenThisCodeAndTheCxxLibrary) {
  // Allocated inside the C++ library, released by this code's delete.
  { std::string text = std::system_category().message(EINVAL) + std::string(40, '.'); }
  {
    std::string fromLibrary = std::generic_category().message(ENOENT);
    EXPECT_FALSE(fromLibrary.empty());
  }
  // Allocated by this code, released inside the C++ library.
  { std::locale withFacet(std::locale::classic(), new std::numpunct<char>(std::size_t{0})); }
  // Nothrow forms pair with the plain deletes.
  int* one = new (std::nothrow) int(7);
  ASSERT_NE(one, nullptr);
  delete one;
  int* many = new (std::nothrow) int[64];
  ASSERT_NE(many, nullptr);
  delete[] many;
  ::operator delete(::operator new(24, std::nothrow), std::nothrow);
  ::operator delete[](::operator new[](24, std::nothrow), std::nothrow);
#if defined(__cpp_sized_deallocation)
  // Sized deletes of both forms.
  ::operator delete(::operator new(48), 48);
  ::operator delete[](::operator new[](48), 48);
#endif
}

TEST(MemMgmt, ConcurrentAllocationsKeepStatisticsExact) {
  auto before = Mm().GetConsumerStats(1, 170);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        void* p = operator new(static_cast<std::size_t>(16 + i % 200), 170, 1);
        ::operator delete(p);
      }
    });
  }
  for (auto& t : threads) t.join();
  auto after = Mm().GetConsumerStats(1, 170);
  EXPECT_EQ(after.allocations, before.allocations + 8000);
  EXPECT_EQ(after.current, before.current);
}

#include "MsgQ.h"
#include "RuntimeOs.h"
#include "Task.h"

TEST(MemMgmtTask, CommandZeroWritesTheStatisticsFile) {
  MemMgmtInit();
  ASSERT_NE(Platform::taskNameToId("MemMgntDARU"), Platform::TASK_ID_ERROR);
  Platform::MSG_Q_ID q = Platform::msgQOpen("/MEMMGNT_KERNEL_TO_DARU", 8, 5, 0, Platform::OM_CREATE, nullptr);
  ASSERT_NE(q, 0);
  void* p = operator new(100, 141, 1);
  std::uint8_t message[5] = {0, 0, 0, 0, 1};  // command 0, reset size classes first
  ASSERT_EQ(Platform::msgQSend(q, message, 5, 0, 0), 0);
  static char text[65536];
  long n = -1;
  for (int i = 0; i < 120 && n <= 0; ++i) {
    Platform::taskDelay(2);
    n = General::RuntimeOs::ReadFile("/ram0/memPoolStats_C.csv", text, sizeof(text) - 1);
  }
  ::operator delete(p);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::strstr(text, "MEMORY_MANAGEMENT;141;"), nullptr);
  EXPECT_NE(std::strstr(text, "Pool_Id:;Name:;Size:\n 8;    NOT_INIT;"), nullptr);
}

#include <gtest/gtest.h>

#include "CScopedLock.h"
#include "TArray.h"
#include "TAutoPtr.h"
#include "TBlockList.h"
#include "TList.h"
#include "TNodeList.h"
#include "TRtVector.h"
#include "TSingleton.h"
#include "TestSupport.h"

using namespace General;

TEST(TList, InsertEraseRemoveKeepCount) {
  TList<int> list(TAllocator<int>(173, 1));
  for (int v : {1, 2, 1, 3, 1}) list.Append(v);
  EXPECT_EQ(list.GetCount(), 5u);
  EXPECT_EQ(list.Remove(1, true), 1u);
  EXPECT_EQ(**list.Begin(), 2);
  EXPECT_EQ(list.Remove(1, false), 2u);
  EXPECT_EQ(list.GetCount(), 2u);
  std::vector<int> seen;
  for (auto it = list.Begin(); it != list.End(); ++it) seen.push_back(**it);
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  // Erase at the end removes nothing and answers the first element.
  auto first = list.Erase(list.End());
  EXPECT_EQ(**first, 2);
  EXPECT_EQ(list.GetCount(), 2u);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_TRUE(list.Begin() == list.End());
}

TEST(TList, ZeroAllocatorStoresPointersAndFindsByIdentity) {
  int a = 7, b = 7;
  TList<int, TZeroAllocator<int>> list(143, 1);
  list.Append(&a);
  list.Append(&b);
  EXPECT_EQ(*list.Find(&b), &b);
  EXPECT_EQ(list.Remove(&b, true), 1u);  // identity, not value
  EXPECT_EQ(*list.Begin(), &a);
}

TEST(TList, EndDereferenceAndTagMismatchAreReported) {
  RuntimeTest::CCapturedOutput out;
  TList<int> list(TAllocator<int>(173, 1), 150, 2);
  EXPECT_EQ(out.CountMessages("Line: 319"), 1);
  list.Append(5);
  EXPECT_EQ(**list.Begin(), 5);
  EXPECT_EQ(*list.End(), nullptr);
  EXPECT_EQ(out.CountMessages("Line: 215"), 1);
}

TEST(TArray, FixedArrayRefusesFifthAdd) {
  RuntimeTest::CCapturedOutput out;
  TArray<int*> a(4, 0, 173, 1);
  int x = 0;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(a.Add(&x));
  EXPECT_FALSE(a.Add(&x));
  EXPECT_EQ(out.CountMessages("Line: 800"), 1);
  EXPECT_EQ(a.GetCount(), 4u);
}

TEST(TArray, RecordSlotOnFullFixedArrayIsRefusedNotOverwritten) {
  struct SRec {
    int a;
    int b;
  };
  RuntimeTest::CCapturedOutput out;
  TArray<SRec> a(2, 0, 173, 1);
  a.Add()->a = 1;
  a.Add()->a = 2;
  EXPECT_EQ(a.Add(), nullptr);
  EXPECT_EQ(out.CountMessages("Line: 563"), 1);
  EXPECT_EQ(a.Get(1)->a, 2);  // last record intact
  EXPECT_EQ(a.GetCount(), 2u);
}

TEST(TArray, GetIsBoundedByCountNotCapacity) {
  RuntimeTest::CCapturedOutput out;
  TArray<int> a(8, 1, 173, 1);
  a.Add(10);
  ASSERT_NE(a.Get(0), nullptr);
  EXPECT_EQ(a.Get(1), nullptr);  // slot exists but holds no entry
  EXPECT_EQ(a.Get(7), nullptr);
  EXPECT_EQ(out.CountMessages("Line: 893"), 2);
}

TEST(TArray, InsertRemoveAndGrowByStep) {
  RuntimeTest::CCapturedOutput out;
  TArray<int> a(0, 2, 173, 1);
  EXPECT_TRUE(a.Add(1));
  EXPECT_TRUE(a.Add(3));
  EXPECT_EQ(a.GetCapacity(), 2u);
  EXPECT_TRUE(a.Insert(1, 2));  // grows by the step
  EXPECT_EQ(a.GetCapacity(), 4u);
  EXPECT_TRUE(a.Insert(3, 4));  // at the count: appends
  EXPECT_EQ(*a.Get(0) * 1000 + *a.Get(1) * 100 + *a.Get(2) * 10 + *a.Get(3), 1234);
  EXPECT_FALSE(a.Insert(9, 5));
  EXPECT_EQ(out.CountMessages("Line: 646"), 1);
  EXPECT_FALSE(a.RemoveAtPos(4));
  EXPECT_EQ(out.CountMessages("Line: 667"), 1);
  EXPECT_TRUE(a.RemoveAtPos(0));
  EXPECT_EQ(*a.Get(0), 2);
  EXPECT_EQ(a.GetCount(), 3u);
}

TEST(TArray, OverflowingByteSizeFails) {
  RuntimeTest::CCapturedOutput out;
  struct SBig {
    char bytes[1024];
  };
  TArray<SBig> a(0, 1, 173, 1);
  EXPECT_EQ(a.Allocate(0x00800000), nullptr);  // 8 Gi bytes do not fit 32 bits
  EXPECT_EQ(a.GetCapacity(), 0u);
}

TEST(TBlockList, FiveAddsMakeThreeBlocks) {
  TBlockList<int> list(2, 149, 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(list.Add(i));
  EXPECT_EQ(list.GetBlockCount(), 3u);
  int* first = list.Get(0);
  for (int i = 5; i < 40; ++i) list.Add(i);
  EXPECT_EQ(list.Get(0), first);  // entries never move
  EXPECT_EQ(*list.Get(4), 4);
  EXPECT_EQ(*list.Get(39), 39);
  EXPECT_EQ(list.Get(40), nullptr);
}

TEST(TRtVector, FullVectorRefusesAndListConvertsExactly) {
  RuntimeTest::CCapturedOutput out;
  TRtVector<long> fixed(2, 143, 1);
  EXPECT_TRUE(fixed.Add(1));
  EXPECT_TRUE(fixed.Add(2));
  EXPECT_FALSE(fixed.Add(3));
  EXPECT_EQ(out.CountMessages("Line: 361"), 1);

  TRtVector<long> listed(0, 143, 1);
  for (long i = 0; i < 5; ++i) listed.Add(i * 10);
  EXPECT_EQ(listed.GetListCount(), 5u);
  long* v = listed.ConvertListToVector(nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(listed.GetCapacity(), 5u);
  EXPECT_EQ(listed.GetListCount(), 0u);
  EXPECT_EQ(listed.GetVectorCount(), 5u);
  EXPECT_EQ(v[4], 40);
}

TEST(TNodeList, AddWalkClear) {
  int a = 1, b = 2;
  TNodeList<int> list(149, 5);
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 0);
  auto* n = list.GetFirst();
  EXPECT_EQ(TNodeList<int>::GetValue(n), &a);
  EXPECT_EQ(TNodeList<int>::GetValue(list.GetNext(n)), &b);
  EXPECT_EQ(list.GetNext(nullptr), nullptr);
  EXPECT_EQ(list.Clear(), 0);
  EXPECT_EQ(list.GetFirst(), nullptr);
}

namespace {
struct SCounted {
  static int destroyed;
  ~SCounted() { ++destroyed; }
};
int SCounted::destroyed = 0;

struct SOnce {
  int value = 42;
};

struct SRegistered : TSingleInstance<SRegistered> {};

class CFailingLock : public CLockBase {
 public:
  int Lock(int) override { return 5; }
  int Unlock() override {
    ++unlocks;
    return 0;
  }
  int AttachEvent(CTaskEvent*) override { return 0; }
  int DetachEvent() override { return 0; }
  int unlocks = 0;
};
}  // namespace

TEST(TAutoPtr, ResetDeletesOwnedAndReleaseGivesUp) {
  SCounted::destroyed = 0;
  TAutoPtr<SCounted> p(new (149, 1) SCounted);
  p.Reset(new (149, 1) SCounted);
  EXPECT_EQ(SCounted::destroyed, 1);
  SCounted* raw = p.Release();
  p.Reset(nullptr);
  EXPECT_EQ(SCounted::destroyed, 1);
  delete raw;
}

TEST(Singletons, CreatedOnceAndSingleInstanceReportsWhenMissing) {
  SOnce* a = TSingleton<SOnce, 149, 2>::GetInstance();
  EXPECT_EQ(a, (TSingleton<SOnce, 149, 2>::GetInstance()));
  EXPECT_EQ(a->value, 42);
  RuntimeTest::CCapturedOutput out;
  EXPECT_EQ(TSingleInstance<SRegistered>::GetInstance(), nullptr);
  EXPECT_EQ(out.CountMessages("Line: 109"), 1);
  {
    SRegistered r;
    EXPECT_EQ(SRegistered::GetInstance(), &r);
  }
}

TEST(CScopedLock, FailedLockIsNotUnlocked) {
  CFailingLock lock;
  { CScopedLock scoped(lock); }
  EXPECT_EQ(lock.unlocks, 0);
}

#include <gtest/gtest.h>

#include "CComMessage.h"
#include "CPendingSlots.h"

using namespace ComMessages;

namespace {
class CDummy : public CComMessage {
public:
    uint32_t GetSize() const override { return 0; }
    bool Read(CMsgReader&) override { return true; }
    bool Write(CMsgWriter&) const override { return true; }
};
int g_waiter = 0;
} // namespace

TEST(Slots, ReplyIsMatchedBySlotAndMessageId)
{
    CPendingSlots slots;
    CDummy response;
    const int n = slots.Acquire(&response, &g_waiter, 4, 0);
    ASSERT_EQ(n, 1);
    CComMessage* target = nullptr;
    EXPECT_EQ(slots.Match(static_cast<int8_t>(n), 6, 0, target), CPendingSlots::eOrdinary);  // other id
    EXPECT_EQ(slots.Match(2, 4, 0, target), CPendingSlots::eOrdinary);    // free slot
    EXPECT_EQ(slots.Match(101, 4, 0, target), CPendingSlots::eOrdinary);  // beyond the table
    EXPECT_EQ(slots.Match(0, 4, 0, target), CPendingSlots::eOrdinary);
    ASSERT_EQ(slots.Match(static_cast<int8_t>(n), 4, 0, target), CPendingSlots::eReply);
    EXPECT_EQ(target, &response);
    EXPECT_FALSE(slots.Release(n, false, 0));   // the handler is still reading
    EXPECT_EQ(slots.ReplyDone(n, true), &g_waiter);
    EXPECT_FALSE(slots.Failed(n));
    EXPECT_TRUE(slots.Release(n, false, 0));
    EXPECT_TRUE(slots.IsFree(n));
}

TEST(Slots, LateReplyIsNotTakenForTheNextRequestInTheSameSlot)
{
    CPendingSlots slots;
    CDummy first, second;
    const int n = slots.Acquire(&first, &g_waiter, 4, 1000);
    ASSERT_TRUE(slots.Release(n, /*timedOut=*/true, 2000));
    EXPECT_FALSE(slots.IsFree(n));
    // The next request gets another slot while the late reply may still come.
    const int m = slots.Acquire(&second, &g_waiter, 4, 2100);
    EXPECT_NE(m, n);
    CComMessage* target = nullptr;
    EXPECT_EQ(slots.Match(static_cast<int8_t>(n), 4, 2500, target), CPendingSlots::eOrdinary);
    EXPECT_EQ(target, nullptr);
    EXPECT_TRUE(slots.IsFree(n));   // the late reply released it
    // A reservation whose reply never comes ends after the stale period.
    ASSERT_TRUE(slots.Release(m, true, 3000));
    EXPECT_EQ(slots.FreeCount(3000), CPendingSlots::kSlotCount - 1);
    EXPECT_EQ(slots.FreeCount(3000 + CPendingSlots::kStaleMs), CPendingSlots::kSlotCount);
}

TEST(Slots, AHundredWaitersFillTheTable)
{
    CPendingSlots slots;
    CDummy responses[CPendingSlots::kSlotCount + 1];
    for (int i = 0; i < CPendingSlots::kSlotCount; ++i)
        EXPECT_EQ(slots.Acquire(&responses[i], &g_waiter, 2, 0), i + 1);
    EXPECT_EQ(slots.Acquire(&responses[100], &g_waiter, 2, 0), 0);
    slots.Release(37, false, 0);
    EXPECT_EQ(slots.Acquire(&responses[100], &g_waiter, 2, 0), 37);
}

TEST(Slots, FailedReadIsReportedToTheWaiter)
{
    CPendingSlots slots;
    CDummy response;
    const int n = slots.Acquire(&response, &g_waiter, 8, 0);
    CComMessage* target = nullptr;
    ASSERT_EQ(slots.Match(static_cast<int8_t>(n), 8, 0, target), CPendingSlots::eReply);
    slots.ReplyDone(n, false);
    EXPECT_TRUE(slots.Failed(n));
    EXPECT_TRUE(slots.Delivered(n));
    EXPECT_TRUE(slots.Release(n, true, 0));
    EXPECT_TRUE(slots.IsFree(n));   // delivered replies leave no reservation
}

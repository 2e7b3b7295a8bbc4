// Blocks of the kit memory port: size header, pool choice, failed allocations.
#include "MmsCppApi.h"

#include "CMemMgmt.h"
#include "MemMgmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

EMmsPool g_lastPool;
bool g_fail = false;
void* Alloc(EMmsPool p, std::size_t n)
{
    g_lastPool = p;
    return g_fail ? nullptr : std::malloc(n);
}
void* Realloc(EMmsPool p, void* b, std::size_t n)
{
    g_lastPool = p;
    return g_fail ? nullptr : std::realloc(b, n);
}
void Free(void* b) { std::free(b); }

} // namespace

TEST(MmsCppApi, BlocksCarryTheirSizeAndComeFromThePoolOfTheirContext)
{
    MmsCppApi_SetAllocator({Alloc, Realloc, Free});
    MmsCppApi_SetRunMode(false);
    void* b = MmsCppApi_Malloc(3, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_lastPool, EMmsPool::IEC8_Common_C);
    EXPECT_EQ(MmsCppApi_BlockSize(b), 10u);
    std::memset(b, 0xAB, 10);
    b = MmsCppApi_Realloc(3, b, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MmsCppApi_BlockSize(b), 100u);
    EXPECT_EQ(static_cast<std::uint8_t*>(b)[9], 0xAB);
    MmsCppApi_Free(3, b);
    MmsCppApi_SetRunMode(true);
    struct Case {
        int context;
        EMmsPool pool;
    } cases[] = {{0, EMmsPool::IEC8_WeakFB_C}, {1, EMmsPool::IEC8_WeakFB_C}, {2, EMmsPool::FixedBlock_C},
                 {3, EMmsPool::FixedBlock_C}};
    for (const Case& c : cases) {
        void* z = MmsCppApi_Calloc(c.context, 4, 8);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(g_lastPool, c.pool) << c.context;
        EXPECT_EQ(MmsCppApi_BlockSize(z), 32u);
        EXPECT_EQ(static_cast<std::uint8_t*>(z)[31], 0);
        MmsCppApi_Free(c.context, z);
    }
    char* s = MmsCppApi_Strdup(0, "local1");
    EXPECT_STREQ(s, "local1");
    MmsCppApi_Free(0, s);
    MmsCppApi_SetRunMode(false);
}

TEST(MmsCppApi, AFailedAllocationReportsOnceAndGivesNoBlockInsteadOfEndingTheProcess)
{
    MmsCppApi_SetAllocator({Alloc, Realloc, Free});
    MmsCppApi_ResetMemoryError();
    void* keep = MmsCppApi_Malloc(0, 8);
    g_fail = true;
    EXPECT_EQ(MmsCppApi_Malloc(0, 8), nullptr);
    EXPECT_EQ(MmsCppApi_Realloc(0, keep, 64), nullptr);
    EXPECT_EQ(MmsCppApi_Calloc(0, 1u << 20, 1u << 20), nullptr);   // overflows 32 bits
    EXPECT_TRUE(MmsCppApi_MemoryErrorSeen());
    g_fail = false;
    EXPECT_EQ(MmsCppApi_BlockSize(keep), 8u);   // the old block is still the caller's
    MmsCppApi_Free(0, keep);
    MMS::CKitMemoryPort port;
    void* r = port.Alloc(MmsKit::Server::MemContext::Connection, 40);
    EXPECT_EQ(MmsCppApi_BlockSize(r), 40u);
    port.Free(MmsKit::Server::MemContext::Connection, r);
}

TEST(MmsCppApi, TraceLevelGatesTheTrace)
{
    MmsCppApi_SetTraceLevel(0);
    EXPECT_TRUE(MmsCppApi_TraceEnabled(0));
    EXPECT_FALSE(MmsCppApi_TraceEnabled(3));
    MmsCppApi_SetTraceLevel(3);
    EXPECT_TRUE(MmsCppApi_TraceEnabled(3));
    MmsCppApi_SetTraceLevel(0);
}

// By default the blocks are the memory manager's, booked to the MMS kit in
// the pool of their context; a block of the start moves to its run-mode pool
// when it grows.
TEST(MmsCppApi, BlocksComeFromTheMemoryManagersPoolsUnderTheKitsConsumer)
{
    MemMgmt::CMemMgmt& manager = MemMgmt::CMemMgmt::GetInstance();
    const auto current = [&](int pool) {
        return manager.GetConsumerStats(pool, MemConsumer::COM_IEC8_MMS).current;
    };
    MmsCppApi_UseMemoryManager();
    MmsCppApi_SetRunMode(false);
    const auto commonBefore = current(MemPool::IEC8_Common_C);
    void* start = MmsCppApi_Malloc(0, 100);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(manager.PoolOf(start), MemPool::IEC8_Common_C);
    EXPECT_GT(current(MemPool::IEC8_Common_C), commonBefore);
    std::memset(start, 0x5A, 100);

    MmsCppApi_SetRunMode(true);
    void* general = MmsCppApi_Malloc(0, 40);
    void* pdu = MmsCppApi_Malloc(2, 40);
    EXPECT_EQ(manager.PoolOf(general), MemPool::IEC8_WeakFB_C);
    EXPECT_EQ(manager.PoolOf(pdu), MemPool::FixedBlock_C);
    start = MmsCppApi_Realloc(0, start, 300);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(manager.PoolOf(start), MemPool::IEC8_WeakFB_C);
    EXPECT_EQ(MmsCppApi_BlockSize(start), 300u);
    EXPECT_EQ(static_cast<std::uint8_t*>(start)[99], 0x5A);
    EXPECT_EQ(current(MemPool::IEC8_Common_C), commonBefore);   // the old block went back
    start = MmsCppApi_Realloc(0, start, 20);                     // in its own pool now
    EXPECT_EQ(manager.PoolOf(start), MemPool::IEC8_WeakFB_C);
    EXPECT_EQ(static_cast<std::uint8_t*>(start)[19], 0x5A);
    for (void* b : {start, general, pdu}) MmsCppApi_Free(0, b);
    EXPECT_EQ(current(MemPool::IEC8_WeakFB_C), 0);
    EXPECT_EQ(current(MemPool::FixedBlock_C), 0);
    MmsCppApi_SetRunMode(false);
}

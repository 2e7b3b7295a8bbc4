#include "MmsCppApi.h"

#include "CMemMgmt.h"
#include "MemMgmt.h"
#include "Stdio.h"
#include "Tick.h"

#include <cstdarg>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// The 32-bit size sits at the start of a header as wide as the strictest
// alignment, so that the caller's bytes stay aligned for any type.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kReserveSize = 500;

int PoolId(EMmsPool pool)
{
    switch (pool) {
    case EMmsPool::IEC8_WeakFB_C: return MemPool::IEC8_WeakFB_C;
    case EMmsPool::FixedBlock_C: return MemPool::FixedBlock_C;
    default: return MemPool::IEC8_Common_C;
    }
}

// The memory manager's blocks, booked to the MMS kit.
void* ManagerAlloc(EMmsPool pool, std::size_t size)
{
    return ::operator new(size, MemConsumer::COM_IEC8_MMS, PoolId(pool));
}

void ManagerFree(void* block) { ::operator delete(block); }

void* ManagerRealloc(EMmsPool pool, void* block, std::size_t size)
{
    MemMgmt::CMemMgmt& manager = MemMgmt::CMemMgmt::GetInstance();
    const int poolId = PoolId(pool);
    if (manager.PoolOf(block) == poolId) return manager.ReallocInPool(block, size, MemConsumer::COM_IEC8_MMS, poolId);
    // A block taken before run mode lives in another pool than the one
    // chosen now: it moves, with its header and as much of its bytes as fit.
    void* moved = ManagerAlloc(pool, size);
    if (!moved) return nullptr;
    std::uint32_t held = 0;
    std::memcpy(&held, block, sizeof held);
    std::memcpy(moved, block, std::min<std::size_t>(held + kHeader, size));
    ManagerFree(block);
    return moved;
}

constexpr SMmsAllocator kManagerAllocator{ManagerAlloc, ManagerRealloc, ManagerFree};
SMmsAllocator g_allocator = kManagerAllocator;
std::atomic<bool> g_runMode{false};
std::atomic<unsigned> g_traceLevel{0};
std::mutex g_memoryErrorLock;
bool g_memoryError = false;
void* g_reserve = nullptr;
std::once_flag g_reserveOnce;

void TakeReserve()
{
    std::call_once(g_reserveOnce, [] { g_reserve = std::malloc(kReserveSize); });
}

// Runs once per error: frees the reserve and reports it.
void MemoryError()
{
    std::lock_guard<std::mutex> l(g_memoryErrorLock);
    if (g_memoryError) return;
    g_memoryError = true;
    std::free(g_reserve);
    g_reserve = nullptr;
    Platform::printf("\n Memory Error Detected!");
}

void* WithHeader(void* raw, std::size_t size)
{
    if (!raw) {
        MemoryError();
        return nullptr;
    }
    auto n = static_cast<std::uint32_t>(size);
    std::memcpy(raw, &n, sizeof n);
    return static_cast<std::uint8_t*>(raw) + kHeader;
}

bool TooLarge(std::size_t size) { return size > std::numeric_limits<std::uint32_t>::max() - kHeader; }

} // namespace

EMmsPool MmsCppApi_PoolFor(int context)
{
    if (!g_runMode) return EMmsPool::IEC8_Common_C;
    return context == 0 || context == 1 ? EMmsPool::IEC8_WeakFB_C : EMmsPool::FixedBlock_C;
}

void MmsCppApi_SetRunMode(bool on) { g_runMode = on; }

void MmsCppApi_SetAllocator(const SMmsAllocator& allocator) { g_allocator = allocator; }

void MmsCppApi_UseMemoryManager() { g_allocator = kManagerAllocator; }

void* MmsCppApi_Malloc(int context, std::size_t size)
{
    TakeReserve();
    if (TooLarge(size)) return nullptr;
    return WithHeader(g_allocator.alloc(MmsCppApi_PoolFor(context), size + kHeader), size);
}

void* MmsCppApi_Calloc(int context, std::size_t count, std::size_t size)
{
    if (size != 0 && count > std::numeric_limits<std::uint32_t>::max() / size) return nullptr;
    void* block = MmsCppApi_Malloc(context, count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

void* MmsCppApi_Realloc(int context, void* block, std::size_t size)
{
    if (!block) return MmsCppApi_Malloc(context, size);
    if (TooLarge(size)) return nullptr;
    void* raw = static_cast<std::uint8_t*>(block) - kHeader;
    // On failure the old block stays the caller's.
    return WithHeader(g_allocator.realloc(MmsCppApi_PoolFor(context), raw, size + kHeader), size);
}

void MmsCppApi_Free(int, void* block)
{
    if (block) g_allocator.free(static_cast<std::uint8_t*>(block) - kHeader);
}

char* MmsCppApi_Strdup(int context, const char* text)
{
    std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MmsCppApi_Malloc(context, n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

std::uint32_t MmsCppApi_BlockSize(const void* block)
{
    std::uint32_t n = 0;
    std::memcpy(&n, static_cast<const std::uint8_t*>(block) - kHeader, sizeof n);
    return n;
}

bool MmsCppApi_MemoryErrorSeen()
{
    std::lock_guard<std::mutex> l(g_memoryErrorLock);
    return g_memoryError;
}

void MmsCppApi_ResetMemoryError()
{
    std::lock_guard<std::mutex> l(g_memoryErrorLock);
    g_memoryError = false;
}

void MmsCppApi_SetTraceLevel(unsigned level)
{
    g_traceLevel = level;
    Platform::printf("IEC8 Trace Level set to %d \n", static_cast<int>(level));
}

unsigned MmsCppApi_GetTraceLevel() { return g_traceLevel; }

bool MmsCppApi_TraceEnabled(unsigned level) { return level <= g_traceLevel; }

void MmsCppApi_Trace(unsigned level, const char* format, ...)
{
    if (!MmsCppApi_TraceEnabled(level)) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    const auto tickMs = Platform::tick64Get() * 1000u / static_cast<std::uint64_t>(Platform::sysClkRateGet());
    Platform::printf("[%08u] %s\n", static_cast<unsigned>(tickMs), text);
}

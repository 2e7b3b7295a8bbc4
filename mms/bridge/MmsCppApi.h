// The flat layer through which the MMS kit and the server's plain-function
// modules reach memory and trace: blocks with a size header (32-bit size,
// padded to the strictest alignment), the
// pool choice by the kit's memory context, the fallback allocators and the
// IEC8 trace level.
#pragma once

#include "Ports.h"

#include <cstddef>
#include <cstdint>

// Pools the blocks come from.
enum class EMmsPool { IEC8_Common_C, IEC8_WeakFB_C, FixedBlock_C };

// Before run mode every block comes from IEC8_Common_C; in run mode the
// kit's general context and the one after it use IEC8_WeakFB_C, the others
// FixedBlock_C.
EMmsPool MmsCppApi_PoolFor(int context);
void MmsCppApi_SetRunMode(bool on);

void* MmsCppApi_Malloc(int context, std::size_t size);
void* MmsCppApi_Calloc(int context, std::size_t count, std::size_t size);
void* MmsCppApi_Realloc(int context, void* block, std::size_t size);
void MmsCppApi_Free(int context, void* block);
char* MmsCppApi_Strdup(int context, const char* text);
// The size the caller asked for (the block's header).
std::uint32_t MmsCppApi_BlockSize(const void* block);

// The allocator the blocks come from: by default the memory manager, under
// memory consumer COM_IEC8_MMS in the pool of the block's context (a block
// reallocated after the switch to run mode moves to its new pool); tests may
// set their own. Null from it calls the fallback.
struct SMmsAllocator {
    void* (*alloc)(EMmsPool pool, std::size_t size);
    void* (*realloc)(EMmsPool pool, void* block, std::size_t size);
    void (*free)(void* block);
};
void MmsCppApi_SetAllocator(const SMmsAllocator& allocator);
// Back to the memory manager.
void MmsCppApi_UseMemoryManager();

// Fallback when the allocator has no block: reports the memory error once
// (freeing a small reserve so the report itself can run) and gives no
// block, so the kit refuses the work instead of the process ending.
bool MmsCppApi_MemoryErrorSeen();
void MmsCppApi_ResetMemoryError();

// IEC8 trace level (signals 48 to 51 of "tIEC8"): setting it prints
// "IEC8 Trace Level set to N"; a trace of a level at most the current one
// prints "[tick ms] text" on the console. Read at every trace, so a change
// takes effect at once everywhere.
void MmsCppApi_SetTraceLevel(unsigned level);
unsigned MmsCppApi_GetTraceLevel();
bool MmsCppApi_TraceEnabled(unsigned level);
void MmsCppApi_Trace(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace MMS {

// The kit's memory port over the blocks above.
class CKitMemoryPort : public MmsKit::Server::IMemoryPort {
public:
    void* Alloc(MmsKit::Server::MemContext ctx, std::size_t size) override
    {
        return MmsCppApi_Malloc(static_cast<int>(ctx), size);
    }
    void Free(MmsKit::Server::MemContext ctx, void* block) override { MmsCppApi_Free(static_cast<int>(ctx), block); }
};

} // namespace MMS

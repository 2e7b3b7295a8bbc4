// Memory manager: nine pools carved once out of two heap blocks, with
// per-pool, per-consumer statistics.
//
// Every object of the program is allocated with
//     new (consumerId, poolId) T(...)
// and released with plain delete. The tagged operator new never throws: it
// answers null (and reports through CallError) when the pool cannot serve the
// request, so a new-expression yields null and constructs nothing.
//
// operator delete recognises pool memory by address: memory of a deletable
// pool goes back to its pool, memory of a no-delete pool is reported (943) and
// kept, and any other memory goes to the process allocator unchanged, so the
// C++ library's own allocations keep working beside the pools.
//
// The pools are set up on the first use (or by MemMgmtInit at process start).
#pragma once

#include <cstddef>
#include <cstdint>

#include "MemIds.h"

void* operator new(std::size_t size, int consumerId, int poolId) noexcept;
void* operator new[](std::size_t size, int consumerId, int poolId) noexcept;
void operator delete(void* p, int consumerId, int poolId) noexcept;
void operator delete[](void* p, int consumerId, int poolId) noexcept;

// Sets the pools up and starts the management task "MemMgntDARU" (when the
// process name contains "DARU"). Called once at process start.
void MemMgmtInit();

// The request rounded to the block size of pools 5, 8 and 9; other pools keep
// it. Reports 4808 for sizes beyond the largest class of pool 5 or 8 (first
// ten violations of the process only).
std::size_t MemMgmtBlockSize(std::size_t size, int poolId, int consumerId);

// Management task body (argument 1 DARU, 2 VRTP); spawned by MemMgmtInit.
int MemMgmtTaskEntry(long argument);

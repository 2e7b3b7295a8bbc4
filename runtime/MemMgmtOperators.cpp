// The allocation operators of the memory manager.
//
// The tagged operator new serves the pools. The global operator delete is
// replaced so that plain delete of pool memory returns it to its pool; every
// other pointer is handed to the process's own operator delete, found once by
// name, so the C++ library, the test framework and the sanitizers keep their
// own allocator. The replacement is hidden: it binds only the code linked with
// this library and does not change the operators of the rest of the process.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "CMemMgmt.h"
#include "CallError.h"
#include "MemMgmt.h"

asm(".hidden _ZdlPv\n.hidden _ZdlPvm\n.hidden _ZdaPv\n.hidden _ZdaPvm");

namespace {

std::atomic<unsigned> g_BlockSizeViolations{0};

using DeleteFunction = void (*)(void*) noexcept;
using SizedDeleteFunction = void (*)(void*, std::size_t) noexcept;

template <typename F>
F FindProcessOperator(const char* name) {
  void* f = dlsym(RTLD_DEFAULT, name);
  return reinterpret_cast<F>(f);
}

struct SProcessOperators {
  DeleteFunction deleteObject = FindProcessOperator<DeleteFunction>("_ZdlPv");
  SizedDeleteFunction deleteSized = FindProcessOperator<SizedDeleteFunction>("_ZdlPvm");
  DeleteFunction deleteArray = FindProcessOperator<DeleteFunction>("_ZdaPv");
  SizedDeleteFunction deleteArraySized = FindProcessOperator<SizedDeleteFunction>("_ZdaPvm");
};

const SProcessOperators& ProcessOperators() {
  static const SProcessOperators operators;
  return operators;
}

void* TaggedNew(std::size_t size, int consumerId, int poolId) {
  int consumer = consumerId & 0xFF;
  int pool = poolId & 0xFF;
  if (consumer < MemConsumer::FIRST || consumer > MemConsumer::LAST) consumer = MemConsumer::WRONG_CONSUMERID;
  if (pool >= MemPool::SLOTS) pool = 0;
  if (pool == 5 || pool == 8 || pool == 9) size = MemMgmtBlockSize(size, pool, consumer);
  return MemMgmt::CMemMgmt::GetInstance().Allocate(size, consumer, pool);
}

// True when the manager took the pointer (pool memory).
bool PoolFree(void* p) {
  // No manager yet: no pool memory exists, and none is set up for a delete.
  MemMgmt::CMemMgmt* mm = MemMgmt::CMemMgmt::Existing();
  if (mm == nullptr || !mm->Owns(p)) return false;
  mm->Free(p);
  return true;
}

}  // namespace

std::size_t MemMgmtBlockSize(std::size_t size, int poolId, int consumerId) {
  static const std::size_t kPool5[] = {32, 128, 512, 1024, 2048};
  static const std::size_t kPool9[] = {32, 64, 128, 256};
  if (poolId == 5 || poolId == 8) {
    const std::size_t* classes = poolId == 5 ? kPool5 : kPool5 + 1;
    std::size_t n = poolId == 5 ? 5 : 1;
    for (std::size_t i = 0; i < n; ++i) {
      if (size <= classes[i]) return classes[i];
    }
    if (g_BlockSizeViolations.fetch_add(1) < 10) {
      CallError(4808, 0, 100, "MemMgmt: Block size violation,  size: %d bytes,  pid: %d,  cid: %d\n",
                static_cast<int>(size), poolId, consumerId);
    }
    return size;
  }
  if (poolId == 9) {
    for (std::size_t c : kPool9) {
      if (size <= c) return c;
    }
  }
  return size;
}

void* operator new(std::size_t size, int consumerId, int poolId) noexcept { return TaggedNew(size, consumerId, poolId); }

void* operator new[](std::size_t size, int consumerId, int poolId) noexcept {
  return TaggedNew(size, consumerId, poolId);
}

void operator delete(void* p, int, int) noexcept { ::operator delete(p); }
void operator delete[](void* p, int, int) noexcept { ::operator delete[](p); }

void operator delete(void* p) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  const auto& ops = ProcessOperators();
  if (ops.deleteObject != nullptr) {
    ops.deleteObject(p);
  } else {
    std::free(p);
  }
}

void operator delete(void* p, std::size_t size) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  const auto& ops = ProcessOperators();
  if (ops.deleteSized != nullptr) {
    ops.deleteSized(p, size);
  } else {
    std::free(p);
  }
}

void operator delete[](void* p) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  const auto& ops = ProcessOperators();
  if (ops.deleteArray != nullptr) {
    ops.deleteArray(p);
  } else {
    std::free(p);
  }
}

void operator delete[](void* p, std::size_t size) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  const auto& ops = ProcessOperators();
  if (ops.deleteArraySized != nullptr) {
    ops.deleteArraySized(p, size);
  } else {
    std::free(p);
  }
}

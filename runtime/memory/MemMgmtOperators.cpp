// The allocation operators of the memory manager.
//
// The tagged operator new serves the pools. The global operator delete is
// replaced so that plain delete of pool memory returns it to its pool; every
// other pointer is handed to the process's own operator delete, found once by
// name, so the C++ library, the test framework and the sanitizers keep their
// own allocator. The replacement is hidden: it binds only the code linked with
// this library and does not change the operators of the rest of the process.
//
// The plain and nothrow operator new are replaced beside it and forward to the
// process's own operator new found the same way. Where the process's operators
// are weak definitions linked into the same executable (a sanitizer runtime
// linked statically), the hidden delete displaces that delete; replacing the
// matching new as well keeps every allocation of this link unit paired with
// the delete of the same allocator instead of mixing one allocator's new with
// another's delete. Failure behaviour stays that of the process's operator
// new (new handler, then std::bad_alloc).
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "CMemMgmt.h"
#include "CallError.h"
#include "MemMgmt.h"

asm(".hidden _ZdlPv\n.hidden _ZdlPvm\n.hidden _ZdaPv\n.hidden _ZdaPvm\n"
    ".hidden _ZdlPvRKSt9nothrow_t\n.hidden _ZdaPvRKSt9nothrow_t\n"
    ".hidden _Znwm\n.hidden _Znam\n.hidden _ZnwmRKSt9nothrow_t\n.hidden _ZnamRKSt9nothrow_t");

namespace {

std::atomic<unsigned> g_BlockSizeViolations{0};

using NewFunction = void* (*)(std::size_t);
using NothrowNewFunction = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
using DeleteFunction = void (*)(void*) noexcept;
using SizedDeleteFunction = void (*)(void*, std::size_t) noexcept;
using NothrowDeleteFunction = void (*)(void*, const std::nothrow_t&) noexcept;

// The process's operator of that name, looked up on first use. No lock and no
// guarded static: the lookup may run while the process is still starting, and
// looking a name up twice gives the same answer.
template <typename F>
F ProcessOperator(std::atomic<void*>& cache, const char* name) {
  void* f = cache.load(std::memory_order_acquire);
  if (f == nullptr) {
    f = dlsym(RTLD_DEFAULT, name);
    cache.store(f, std::memory_order_release);
  }
  return reinterpret_cast<F>(f);
}

std::atomic<void*> g_New{nullptr};
std::atomic<void*> g_NewArray{nullptr};
std::atomic<void*> g_NothrowNew{nullptr};
std::atomic<void*> g_NothrowNewArray{nullptr};
std::atomic<void*> g_Delete{nullptr};
std::atomic<void*> g_DeleteSized{nullptr};
std::atomic<void*> g_DeleteArray{nullptr};
std::atomic<void*> g_DeleteArraySized{nullptr};
std::atomic<void*> g_NothrowDelete{nullptr};
std::atomic<void*> g_NothrowDeleteArray{nullptr};

// Used only when the process has no operator new of its own to forward to:
// the standard behaviour over malloc, paired with free in the deletes below.
void* FallbackNew(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* FallbackNothrowNew(std::size_t size) noexcept {
  try {
    return FallbackNew(size);
  } catch (...) {
    return nullptr;
  }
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

void* operator new(std::size_t size) {
  if (auto f = ProcessOperator<NewFunction>(g_New, "_Znwm")) return f(size);
  return FallbackNew(size);
}

void* operator new[](std::size_t size) {
  if (auto f = ProcessOperator<NewFunction>(g_NewArray, "_Znam")) return f(size);
  return FallbackNew(size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  if (auto f = ProcessOperator<NothrowNewFunction>(g_NothrowNew, "_ZnwmRKSt9nothrow_t")) return f(size, tag);
  return FallbackNothrowNew(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  if (auto f = ProcessOperator<NothrowNewFunction>(g_NothrowNewArray, "_ZnamRKSt9nothrow_t")) return f(size, tag);
  return FallbackNothrowNew(size);
}

void operator delete(void* p) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  if (auto f = ProcessOperator<DeleteFunction>(g_Delete, "_ZdlPv")) {
    f(p);
  } else {
    std::free(p);
  }
}

void operator delete(void* p, std::size_t size) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  if (auto f = ProcessOperator<SizedDeleteFunction>(g_DeleteSized, "_ZdlPvm")) {
    f(p, size);
  } else {
    std::free(p);
  }
}

void operator delete[](void* p) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  if (auto f = ProcessOperator<DeleteFunction>(g_DeleteArray, "_ZdaPv")) {
    f(p);
  } else {
    std::free(p);
  }
}

void operator delete[](void* p, std::size_t size) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  if (auto f = ProcessOperator<SizedDeleteFunction>(g_DeleteArraySized, "_ZdaPvm")) {
    f(p, size);
  } else {
    std::free(p);
  }
}

void operator delete(void* p, const std::nothrow_t& tag) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  if (auto f = ProcessOperator<NothrowDeleteFunction>(g_NothrowDelete, "_ZdlPvRKSt9nothrow_t")) {
    f(p, tag);
  } else {
    std::free(p);
  }
}

void operator delete[](void* p, const std::nothrow_t& tag) noexcept {
  if (p == nullptr || PoolFree(p)) return;
  if (auto f = ProcessOperator<NothrowDeleteFunction>(g_NothrowDeleteArray, "_ZdaPvRKSt9nothrow_t")) {
    f(p, tag);
  } else {
    std::free(p);
  }
}

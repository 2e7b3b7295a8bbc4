#include "XclMemoryBinding.h"

#include "MemMgmt.h"
#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
void* TaggedAlloc(std::size_t size, std::uint8_t consumerId, std::uint8_t poolId)
{
    return ::operator new(size == 0 ? 1 : size, static_cast<int>(consumerId), static_cast<int>(poolId));
}

void TaggedFree(void* p) { ::operator delete(p); }
}  // namespace

void XclUseMemoryManager() { SetXclAllocHooks(&TaggedAlloc, &TaggedFree); }

}  // namespace Orvanta::Korvelan::Scl

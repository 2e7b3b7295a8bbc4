#include "XclMemoryBinding.h"

#include <cstdlib>

#include "CMemMgmt.h"
#include "MemMgmt.h"
#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
void* TaggedAlloc(std::size_t size, std::uint8_t consumerId, std::uint8_t poolId)
{
    return ::operator new(size == 0 ? 1 : size, static_cast<int>(consumerId), static_cast<int>(poolId));
}

// A block that the library took from the C heap before the binding goes
// back there; the others are the memory manager's.
void TaggedFree(void* p)
{
    MemMgmt::CMemMgmt* manager = MemMgmt::CMemMgmt::Existing();
    if (manager != nullptr && manager->Owns(p))
        manager->Free(p);
    else
        std::free(p);
}
}  // namespace

void XclUseMemoryManager() { SetXclAllocHooks(&TaggedAlloc, &TaggedFree); }

}  // namespace Orvanta::Korvelan::Scl

// The module's start binds the library before the first document is read.
void UseDocumentMemoryManager() { Orvanta::Korvelan::Scl::XclUseMemoryManager(); }

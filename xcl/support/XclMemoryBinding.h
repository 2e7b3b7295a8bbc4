// Routes the library's allocations to the memory manager of the runtime:
// every block is then taken with the tagged operator new under the library's
// consumer ids (101 to 104) and pools, and shows in the pool statistics.
// The module calls it once at start-up, before documents are read; tools and
// tests that work on large documents keep the C heap.
#pragma once

namespace Orvanta::Korvelan::Scl {

void XclUseMemoryManager();

}  // namespace Orvanta::Korvelan::Scl

// The same, under the name the module's start calls (before main's first step).
void UseDocumentMemoryManager();

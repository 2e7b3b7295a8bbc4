#pragma once
// The memory pools' diagnosis variables: one variable of type "Byte" per
// set-up pool, named after the pool, in the folder "MemMgnt" below the root;
// its value text is the pool's allocated bytes in decimal.

namespace ServiceSystem {

// Finds or creates "MemMgnt" and adds the variables of the pools not yet
// published; a second call adds nothing.
void PublishMemoryPoolVars();

} // namespace ServiceSystem

// Builds without the operating-system layer use the C library's streams.
#include "XclPlatformFiles.h"

namespace Orvanta::Korvelan::Scl {

const tXclFileSystem* XclPlatformFileSystem() { return nullptr; }

}  // namespace Orvanta::Korvelan::Scl

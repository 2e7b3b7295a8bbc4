// The operating-system layer's file calls as a file-system binding of the
// library: null while the module's system calls are not bound (tools and unit
// tests outside the host), or when the program is built without that layer.
#pragma once
#include "CXclFile.h"

namespace Orvanta::Korvelan::Scl {

const tXclFileSystem* XclPlatformFileSystem();

}  // namespace Orvanta::Korvelan::Scl

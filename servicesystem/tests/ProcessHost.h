#pragma once
// The host of the whole test process: bound once, before the first test, and
// the first binding's settings hold for the process. Its module and
// main-board addresses are those of the service system's own start (which
// takes them from the host settings); tests that bring up a channel
// themselves give it addresses of their own.
#include <string>

#include "TestHost.h"

inline std::string ProcessModuleAddress() { return TestAddress(30, 1); }
inline std::string ProcessMainboardAddress() { return TestAddress(30, 2); }

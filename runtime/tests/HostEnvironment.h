// Addresses the in-process host of this test process uses.
#pragma once

namespace RuntimeTest {
const char* ModuleAddress();
const char* MainboardAddress();
}  // namespace RuntimeTest

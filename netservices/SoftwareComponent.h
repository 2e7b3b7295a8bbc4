// The software component record a protocol application's start function
// fills: the application manager forwards it to the LN configuration, which
// reports it to the main board's start-up server. The texts are not owned.
#pragma once

#include <cstdint>

namespace KOR_COM::ModBase {

struct SSoftwareComponent {
  std::uint8_t valid = 0;  // 0: the manager fills in its default
  const char* name = nullptr;
  const char* version = nullptr;
  std::uint16_t value1 = 0;
  std::uint16_t value2 = 0;
  std::uint8_t value3 = 0;
};

}  // namespace KOR_COM::ModBase

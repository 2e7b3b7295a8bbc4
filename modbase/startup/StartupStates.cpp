#include "StartupStates.h"

namespace KOR_COM::ModBase {

const char* StartupStateName(std::uint32_t state) {
  switch (state) {
#define STARTUP_STATE(n, name) \
  case n:                      \
    return #name;
#include "StartupStates.def"
#undef STARTUP_STATE
    default:
      return "";
  }
}

}  // namespace KOR_COM::ModBase

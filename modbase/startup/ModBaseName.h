// The module base's name in its console lines ("[Base] ...").
#pragma once

namespace KOR_COM::ModBase {
inline constexpr const char* kModuleName = "Base";
}  // namespace KOR_COM::ModBase

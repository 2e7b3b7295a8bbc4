// KOR_COM::CIpConfigUtils: the module's IP configuration as the runtime
// needs it: its own and the main board's address (host byte order). In the
// simulation both come from the host's settings.
#pragma once

#include <cstdint>

namespace KOR_COM {

class CIpConfigUtils {
 public:
  static CIpConfigUtils* GetInstance();

  // 0 when unknown.
  std::uint32_t GetMainboardAddress() const;
  std::uint32_t GetModuleAddress() const;

 private:
  CIpConfigUtils() = default;
};

}  // namespace KOR_COM

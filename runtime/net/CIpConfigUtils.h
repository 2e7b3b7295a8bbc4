// KOR_COM::CIpConfigUtils: the module's IP configuration as the runtime
// needs it: its own and the main board's address (host byte order), and the
// module location that the IP configurator publishes at its initialisation.
// In the simulation both addresses come from the host's settings.
#pragma once

#include <atomic>
#include <cstdint>

#include "IIpConfigUtils.h"

namespace KOR_COM {

class CIpConfigUtils : public IIpConfigUtils {
 public:
  static CIpConfigUtils* GetInstance();

  // 0 when unknown.
  std::uint32_t GetMainboardAddress() const;
  std::uint32_t GetModuleAddress() const override;

  int GetModuleLocation() override;
  int GetMainboardComLinkAddress(std::uint32_t* address) override;
  // This build knows one module: its own address at its own location.
  int GetComLinkAddress(int location, std::uint32_t* address) override;

  // Called by the IP configurator once it knows the location (0 to 5);
  // releases the callers waiting in GetModuleLocation.
  void SetModuleLocation(int location);
  // The published location without waiting; -1 while none is published.
  int GetPublishedLocation() const { return m_Location.load(); }

 private:
  CIpConfigUtils() = default;
  std::atomic<int> m_Location{-1};
};

}  // namespace KOR_COM

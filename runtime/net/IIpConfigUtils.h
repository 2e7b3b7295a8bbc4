// KOR_COM::IIpConfigUtils: what the module asks of its IP configuration: its
// location in the device and the ComLink addresses of the main board and of
// the modules. Addresses are IPv4 in host byte order.
#pragma once

#include <cstdint>

namespace KOR_COM {

// Module locations: 0 port F, 1 port E, 2 port P, 3 port N, 4 port J, 5 unknown.
enum EModuleLocation : int {
  kLocationPortF = 0,
  kLocationPortE = 1,
  kLocationPortP = 2,
  kLocationPortN = 3,
  kLocationPortJ = 4,
  kLocationUnknown = 5,
};

class IIpConfigUtils {
 public:
  virtual ~IIpConfigUtils() = default;
  // The module's own address; 0 when unknown.
  virtual std::uint32_t GetModuleAddress() const = 0;
  // The module's location once the IP configurator has published it; waits
  // up to 3000 ms for it, then answers kLocationUnknown.
  virtual int GetModuleLocation() = 0;
  // The main board's ComLink address as seen from this module; 0 or -1.
  virtual int GetMainboardComLinkAddress(std::uint32_t* address) = 0;
  // The ComLink address of the module at a location; 0, or -1 when no
  // address is known for that location.
  virtual int GetComLinkAddress(int location, std::uint32_t* address) = 0;
};

}  // namespace KOR_COM

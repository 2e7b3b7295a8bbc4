#include "CIpConfigUtils.h"

#include "MemMgmt.h"
#include "Socket.h"

namespace KOR_COM {

CIpConfigUtils* CIpConfigUtils::GetInstance() {
  static CIpConfigUtils* instance = new (MemConsumer::COM_IPCONFIG, MemPool::NoDelete_C) CIpConfigUtils;
  return instance;
}

namespace {
std::uint32_t AddressOf(bool mainboard) {
  char text[32] = {};
  bool ok = mainboard ? Platform::HostMainboardAddress(text, sizeof(text))
                      : Platform::HostModuleAddress(text, sizeof(text));
  if (!ok) return 0;
  std::uint32_t a = Platform::inet_addr(text);
  return a == Platform::INADDR_NONE ? 0 : Platform::ntohl(a);
}
}  // namespace

std::uint32_t CIpConfigUtils::GetMainboardAddress() const { return AddressOf(true); }
std::uint32_t CIpConfigUtils::GetModuleAddress() const { return AddressOf(false); }

}  // namespace KOR_COM

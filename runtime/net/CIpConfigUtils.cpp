#include "CIpConfigUtils.h"

#include "CTaskDelay.h"
#include "MemMgmt.h"
#include "OsTicks.h"
#include "Socket.h"
#include "Tick.h"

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
constexpr int kLocationWaitMs = 3000;
constexpr int kLocationPollMs = 20;
}  // namespace

std::uint32_t CIpConfigUtils::GetMainboardAddress() const { return AddressOf(true); }
std::uint32_t CIpConfigUtils::GetModuleAddress() const { return AddressOf(false); }

void CIpConfigUtils::SetModuleLocation(int location) {
  m_Location.store(location >= kLocationPortF && location <= kLocationUnknown ? location : kLocationUnknown);
}

int CIpConfigUtils::GetModuleLocation() {
  const unsigned start = Platform::tickGet();
  const unsigned limit = static_cast<unsigned>(General::MsToTicks(kLocationWaitMs));
  for (;;) {
    const int location = m_Location.load();
    if (location >= 0) return location;
    if (Platform::tickGet() - start >= limit) return kLocationUnknown;
    General::CTaskDelay().Delay(kLocationPollMs);
  }
}

int CIpConfigUtils::GetMainboardComLinkAddress(std::uint32_t* address) {
  if (address == nullptr) return -1;
  *address = GetMainboardAddress();
  return *address != 0 ? 0 : -1;
}

int CIpConfigUtils::GetComLinkAddress(int location, std::uint32_t* address) {
  if (address == nullptr) return -1;
  *address = 0;
  const int own = m_Location.load();
  if (own < kLocationPortF || own >= kLocationUnknown || location != own) return -1;
  *address = GetModuleAddress();
  return *address != 0 ? 0 : -1;
}

}  // namespace KOR_COM

#include "CIpConfig.h"

#include <cctype>

#include "CallError.h"
#include "MemMgmt.h"
#include "VhxServices.h"

namespace KOR_COM {

CIpConfig* CIpConfig::GetInstance() {
  static CIpConfig* instance = new (MemConsumer::COM_IPCONFIG, MemPool::NoDelete_C) CIpConfig;
  return instance;
}

int CIpConfig::ParseLocation(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] != '\0') return kLocationUnknown;
  switch (std::toupper(static_cast<unsigned char>(text[0]))) {
    case 'F': case '0': return kLocationPortF;
    case 'E': case '1': return kLocationPortE;
    case 'P': case '2': return kLocationPortP;
    case 'N': case '3': return kLocationPortN;
    case 'J': case '4': return kLocationPortJ;
    default: return kLocationUnknown;
  }
}

int CIpConfig::Initialize() {
  CIpConfigUtils* utils = CIpConfigUtils::GetInstance();
  const char* option = Simulation::VHX::ModuleOptions().GetOptionValue("MODULE_LOCATION");
  const int location = option == nullptr ? kLocationPortF : ParseLocation(option);
  int result = 0;
  if (location == kLocationUnknown) {
    CallError(5560, 0, 100, "IpConfig: module location \"%s\" is not one of F, E, P, N, J", option);
    result = -1;
  }
  if (utils->GetModuleAddress() == 0 || utils->GetMainboardAddress() == 0) {
    CallError(5561, 0, 100, "IpConfig: the host names no module or main-board address");
    result = -1;
  }
  utils->SetModuleLocation(location);
  m_Initialized = result == 0;
  return result;
}

int CIpConfig::StartProxy() {
  TracePrintf("IpConfig: the IP configuration proxy to the main board is not part of this build");
  return m_Initialized ? 0 : -1;
}

void CIpConfig::Release() { m_Released = true; }

}  // namespace KOR_COM

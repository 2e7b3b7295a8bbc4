#include "CModBaseDiag.h"

#include <cstdio>
#include <new>

#include "CallError.h"
#include "WatchVars.h"

namespace KOR_COM::ModBase {

namespace {
constexpr std::uint32_t Param(std::uint32_t first, std::uint32_t second) { return first | (second << 16); }
constexpr std::uint32_t kVarParam = Param(65535, 0);
constexpr std::uint32_t kProtocolParam = Param(87, 1);
}  // namespace

bool CComDiagRootMngr::Add(std::int32_t protocol, ServiceSystem::CWatchAgent* folder, int instance) {
  try {
    m_Entities.push_back(CComDiagEntity{0, protocol, folder, instance});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

ServiceSystem::CWatchAgent* CComDiagRootMngr::Find(std::int32_t protocol, int instance) const {
  for (const CComDiagEntity& e : m_Entities)
    if (e.protocol == protocol && e.instance == instance) return e.folder;
  return nullptr;
}

CModBaseDiag& CModBaseDiag::GetInstance() {
  // Lives for the process: the tree refers to its variables until the end.
  static CModBaseDiag* diag = new CModBaseDiag;
  return *diag;
}

void CModBaseDiag::SetModuleHealth(int health) {
  m_HealthText = health == 1 ? "OK" : (health == 2 ? "Warning" : "Alarm");
  std::snprintf(m_HealthShown, sizeof m_HealthShown, "%s", m_HealthText);
}

bool CModBaseDiag::Build(const char* pcbType, std::uint32_t startupState, std::uint32_t bootCycles) {
  using namespace ServiceSystem;
  m_HealthText = "Alarm";
  m_PcbType = pcbType != nullptr ? pcbType : "";
  m_StartupState = startupState;
  m_BootCycles = bootCycles;
  if (m_Base != nullptr) return true;
  m_Base = GetRootFolder()->GetFolderWithOwner("Base", Param(80, 130), true);
  if (m_Base == nullptr) return false;
  m_Vars.emplace_back(new CDiagVarStringRef(m_Base, "COS Version", kSwVersion, kVarParam, kVarParam));
  m_Vars.emplace_back(new CDiagVarUIntRef(m_Base, "Startup State", &m_StartupState, kVarParam, kVarParam));
  m_Vars.emplace_back(new CDiagVarStringRef(m_Base, "Module Health", m_HealthShown, kVarParam, kVarParam));
  m_Vars.emplace_back(new CDiagVarStringRef(m_Base, "Module Type", m_PcbType, kVarParam, kVarParam));
  m_Vars.emplace_back(new CDiagVarUIntRef(m_Base, "Boot Cycles", &m_BootCycles, kVarParam, kVarParam));
  SetModuleHealth(3);
  return true;
}

bool CModBaseDiag::CreateChannelNode(const char* name, std::uint32_t parameter) {
  const int index = parameter == kChannel1 ? 0 : (parameter == kChannel2 ? 1 : -1);
  if (index < 0 || name == nullptr) return false;
  if (m_Channels[index] == nullptr)
    m_Channels[index] = ServiceSystem::GetRootFolder()->GetFolderWithOwner(name, parameter, true);
  return m_Channels[index] != nullptr;
}

bool CModBaseDiag::CreateProtocolNode(const char* protocol, std::int32_t protocolId, std::uint32_t parameter) {
  const int index = parameter == kChannel1 ? 0 : (parameter == kChannel2 ? 1 : -1);
  if (index < 0 || m_Channels[index] == nullptr || protocol == nullptr) return false;
  ServiceSystem::CWatchAgent* folder = m_Channels[index]->GetFolderWithOwner(protocol, kProtocolParam, true);
  return folder != nullptr && m_Root.Add(protocolId, folder, index + 1);
}

void CModBaseDiag::Print() const {
  TracePrintf("\n\nModule Diagnosis:\n");
  TracePrintf("--------------------------------------------\n");
  TracePrintf(" %-18s (0x%x) = %s\n", "SW Version", 0u, kSwVersion);
  TracePrintf(" %-18s (0x%x) = %i\n", "Startup Status", 0u, static_cast<int>(m_StartupState));
  TracePrintf(" %-18s (0x%x) = %s\n", "Module Health", 0u, m_HealthText);
  TracePrintf(" %-18s (0x%x) = %s\n", "Modul Typ", 0u, m_PcbType);
  TracePrintf(" %-18s (0x%x) = %i\n", "Boot Cycles", 0u, static_cast<int>(m_BootCycles));
}

}  // namespace KOR_COM::ModBase

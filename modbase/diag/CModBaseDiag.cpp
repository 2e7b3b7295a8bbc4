#include "CModBaseDiag.h"

#include <cstdio>
#include <new>

#include "CModuleModelTable.h"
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

bool CModBaseDiag::StartTask() {
  if (m_TaskStarted) return true;
  if (Init("tComDiag") != 0 || Start() != 0) return false;
  m_TaskStarted = true;
  return true;
}

void CModBaseDiag::Run() {
  for (;;) Delay(2000);
}

bool CModBaseDiag::Build(const char* pcbType, std::uint32_t startupState, std::uint32_t bootCycles, int slotKind) {
  using namespace ServiceSystem;
  m_HealthText = "Alarm";
  m_PcbType = pcbType != nullptr ? pcbType : "";
  m_StartupState = startupState;
  m_BootCycles = bootCycles;
  if (m_Base == nullptr) {
    m_Base = GetRootFolder()->GetFolderWithOwner("Base", Param(80, 130), true);
    if (m_Base == nullptr) return false;
    m_Vars.emplace_back(new CDiagVarStringRef(m_Base, "COS Version", kSwVersion, kVarParam, kVarParam));
    m_Vars.emplace_back(new CDiagVarUIntRef(m_Base, "Startup State", &m_StartupState, kVarParam, kVarParam));
    m_Vars.emplace_back(new CDiagVarStringRef(m_Base, "Module Health", m_HealthShown, kVarParam, kVarParam));
    m_Vars.emplace_back(new CDiagVarStringRef(m_Base, "Module Type", m_PcbType, kVarParam, kVarParam));
    m_Vars.emplace_back(new CDiagVarUIntRef(m_Base, "Boot Cycles", &m_BootCycles, kVarParam, kVarParam));
  }
  SetModuleHealth(3);
  m_SlotKind = slotKind;
  bool result = true;
  const int transceivers = CModuleModelTable::TransceiverCount(slotKind);
  for (int i = 0; i < transceivers; ++i) {
    if (!m_Transceivers[i]) m_Transceivers[i].reset(new (std::nothrow) CModBaseDiagI2C(i));
    if (!m_Transceivers[i]) {
      CallError(3657 + i, 0, 100, "Can not create diagnosis node Fiber Optic%i (possibly no memory)", i);
      result = false;
      continue;
    }
    m_Transceivers[i]->Init(m_Base);
  }
  return result;
}

bool CModBaseDiag::GetPortMedium(std::uint16_t& medium) const {
  const SModuleModel* row = CModuleModelTable::Row(m_SlotKind);
  if (row == nullptr) return false;
  medium = row->portType;
  return true;
}

const CModBaseDiagI2C* CModBaseDiag::GetTransceiver(int number) const {
  return number == 0 || number == 1 ? m_Transceivers[number].get() : nullptr;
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
  // The variables' addresses as the diagnosis tree knows them (0 before the
  // tree is built).
  auto address = [this](std::size_t i) {
    return static_cast<unsigned>(i < m_Vars.size() ? reinterpret_cast<std::uintptr_t>(m_Vars[i].get()) : 0u);
  };
  TracePrintf("\n\nModule Diagnosis:\n");
  TracePrintf("--------------------------------------------\n");
  TracePrintf(" %-18s (0x%x) = %s\n", "SW Version", address(0), kSwVersion);
  TracePrintf(" %-18s (0x%x) = %i\n", "Startup Status", address(1), static_cast<int>(m_StartupState));
  TracePrintf(" %-18s (0x%x) = %s\n", "Module Health", address(2), m_HealthText);
  TracePrintf(" %-18s (0x%x) = %s\n", "Modul Typ", address(3), m_PcbType);
  TracePrintf(" %-18s (0x%x) = %i\n", "Boot Cycles", address(4), static_cast<int>(m_BootCycles));
  for (const auto& transceiver : m_Transceivers)
    if (transceiver) transceiver->Print();
}

}  // namespace KOR_COM::ModBase

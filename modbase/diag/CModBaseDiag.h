// KOR_COM::ModBase::CModBaseDiag: the module's own diagnosis in the service
// system tree: folder "Base" (software version, start state, module health,
// module type, boot cycles) with one folder per fibre-optic transceiver, the
// channel folders "Channel1"/"Channel2" and one folder per protocol
// application below its channel, which the application fills.
// CComDiagRootMngr finds a protocol's folder by name and channel. Built on
// the main task during the second level. The object is also the task
// "tComDiag", which only sleeps.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "CModBaseDiagI2C.h"
#include "CTask.h"
#include "CWatchAgent.h"

namespace ServiceSystem {
class CBaseVar;
}

namespace KOR_COM::ModBase {

struct CComDiagEntity {
  std::int32_t secondText = 0;
  std::int32_t protocol = 0;  // string id of the protocol name
  ServiceSystem::CWatchAgent* folder = nullptr;
  int instance = 0;
};

class CComDiagRootMngr {
 public:
  bool Add(std::int32_t protocol, ServiceSystem::CWatchAgent* folder, int instance);
  ServiceSystem::CWatchAgent* Find(std::int32_t protocol, int instance) const;

 private:
  std::list<CComDiagEntity> m_Entities;
};

class CModBaseDiag : public General::CTask {
 public:
  static constexpr const char* kSwVersion = "01.11.00.010 - Debug";
  // The channel node ids of the second level.
  static constexpr std::uint32_t kChannel1 = 0x840050;
  static constexpr std::uint32_t kChannel2 = 0x850050;

  static CModBaseDiag& GetInstance();

  // Initialises and starts the task "tComDiag"; false when it cannot be
  // initialised or started (reported by the caller).
  bool StartTask();
  // Sleeps two seconds at a time for ever.
  void Run() override;

  // Folder "Base" and its variables, and below it the folders of the
  // transceivers of the slot kind (CModuleModelTable); false when the folder
  // or a transceiver node cannot be made.
  bool Build(const char* pcbType, std::uint32_t startupState, std::uint32_t bootCycles, int slotKind);
  // Channel folder name with parameter kChannel1 or kChannel2; false for others.
  bool CreateChannelNode(const char* name, std::uint32_t parameter);
  // Protocol folder below the channel folder of parameter; false without that folder.
  bool CreateProtocolNode(const char* protocol, std::int32_t protocolId, std::uint32_t parameter);
  // The published module health text ("OK", "Warning", "Alarm").
  void SetModuleHealth(int health);
  const char* GetModuleHealthText() const { return m_HealthText; }
  void SetStartupState(std::uint32_t state) { m_StartupState = state; }
  CComDiagRootMngr& GetRootMngr() { return m_Root; }
  // The port type of the slot kind the tree was built for (CModuleModelTable);
  // false before Build.
  bool GetPortMedium(std::uint16_t& medium) const;
  // The transceiver node (0 or 1), null when not made.
  const CModBaseDiagI2C* GetTransceiver(int number) const;
  void Print() const;

 private:
  CModBaseDiag() = default;
  ServiceSystem::CWatchAgent* m_Base = nullptr;
  ServiceSystem::CWatchAgent* m_Channels[2] = {nullptr, nullptr};
  std::vector<std::unique_ptr<ServiceSystem::CBaseVar>> m_Vars;
  const char* m_HealthText = "Alarm";
  char m_HealthShown[16] = "Alarm";  // the text the tree variable refers to
  const char* m_PcbType = "";
  std::uint32_t m_StartupState = 0;
  std::uint32_t m_BootCycles = 0;
  CComDiagRootMngr m_Root;
  std::unique_ptr<CModBaseDiagI2C> m_Transceivers[2];
  bool m_TaskStarted = false;
  int m_SlotKind = -1;
};

}  // namespace KOR_COM::ModBase

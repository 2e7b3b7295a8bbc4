// CComLNConfig: the module base's record of what this module is and which
// software it carries. It keeps, per module slot (1 to 5, the module
// location + 1), the module's data (type, SAP, serial number, FPGA version,
// board release) and the registered software components (firmware, FPGA,
// operating system, boot system, CCF stack, the CCF's GUID and CompKey, the
// launched protocol applications). Every component registered for the own
// module is announced to the main board's start-up server as an App
// telegram; the component "EOT" ends the announcement.
//
// Used from the main task during the start; the console command reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CStartupMsg.h"

namespace KOR_COM::ModBase {

// What callers pass for one component.
struct SComponentDescriptor {
  const char* name = nullptr;
  const char* version = nullptr;
  std::uint16_t txtRefFirst = 0;  // text reference of the main board's text pool
  std::uint16_t txtRefSecond = 0;
  std::uint8_t visibility = 0;
};

// One stored component: name and version of at most 63 characters.
struct SComponentRecord {
  char name[64] = {};
  char version[64] = {};
  std::uint16_t txtRef[2] = {0, 0};
  std::uint8_t visibility = 0;
};

struct SModuleSlot {
  std::vector<SComponentRecord> components;
  bool known = false;
  char moduleType[32] = {};  // PCB type
  char sap[32] = {};         // CNUM
  char serialNumber[32] = {};  // BFNUM
  std::uint8_t fpgaMajor = 0, fpgaMinor = 0, fpgaRevision = 0;
  std::uint16_t fpgaBuild = 0;
  std::uint8_t releaseMajor = 0, releaseMinor = 0;
};

// The component registry of the five module slots.
class CComDOSwVersions {
 public:
  static constexpr int kSlots = 5;
  // True when the slot (index 0 to 4) holds a component with the same name
  // and version (compared as they would be stored).
  bool isKnown(int slotIndex, const SComponentDescriptor* descriptor) const;
  SModuleSlot& Slot(int index) { return m_Slots[index]; }
  const SModuleSlot& Slot(int index) const { return m_Slots[index]; }

 private:
  SModuleSlot m_Slots[kSlots];
};

class CComLNConfig {
 public:
  // The firmware version of this module.
  static constexpr const char* kFirmwareVersion = "01.11.00.010 - Debug";

  // Sends one App telegram; true when the main board acknowledged it.
  using TSendApp = std::function<bool(const CStartupMsgApp& message)>;
  // The module location (0 port F ... 4 port J, 5 unknown).
  using TLocation = std::function<int()>;

  // The module's one LN configuration: App telegrams go through the
  // start-up client, the location comes from the IP configuration.
  static CComLNConfig& GetInstance();

  CComLNConfig(TSendApp send, TLocation location) : m_Send(std::move(send)), m_Location(std::move(location)) {}

  // Stores the component in the slot (1 to 5; 0 = the own module, which is
  // also announced to the main board). True when stored or already known;
  // false for a null descriptor, a slot outside 1 to 5 or no memory.
  bool AddComponent(const SComponentDescriptor* descriptor, int slot);
  // Stores the module's data in its slot, from the hardware description
  // when data is null; a slot outside 1 to 5 is ignored (true).
  bool StoreModuleData(const SModuleSlot* data = nullptr);
  // Registers the module's fixed components (firmware, FPGA, operating
  // system, boot system, CCF stack) for the own module.
  void LNConfig();
  // The CCF's GUID and CompKey as the components "CCFGUID" and "CCFCOMPKEY";
  // false for a null GUID, a CompKey 0 or a GUID longer than 64 characters.
  bool RegisterCcf(const char* guid, std::uint32_t compKey);
  // Shows the registry, then announces "EOT"; true when acknowledged.
  bool SendEndOfList();
  void Show() const;

  CComDOSwVersions& GetSwVersions() { return m_SwVersions; }

 private:
  int OwnSlot() const { return m_Location() + 1; }

  TSendApp m_Send;
  TLocation m_Location;
  CComDOSwVersions m_SwVersions;
};

}  // namespace KOR_COM::ModBase

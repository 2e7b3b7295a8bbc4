#include "CComLNConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CComDOHdf.h"
#include "CIpConfigUtils.h"
#include "CStartupClient.h"
#include "CallError.h"
#include "ModBaseName.h"

namespace KOR_COM::ModBase {

namespace {

// The version strings of the boot system's log buffer in this configuration.
struct SBootVersions {
  const char* version = "CMBTS_V01.00.00.009";
  const char* pld = "CMPLD_V01.00.00.005";
  const char* loaderApp = "CMBLD_V01.00.00.007";
  const char* loaderShared = "SSBLD_V01.00.00.008";
  const char* fpga = "CMFFW_V01.00.00.001";
  const char* aos = "CMAOS_V01.00.00.007";
};

// At most size - 1 characters of text, ended by a zero.
template <std::size_t N>
void CopyCut(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text != nullptr ? text : "");
}

bool SameStored(const SComponentRecord& record, const SComponentDescriptor& d) {
  SComponentRecord probe;
  CopyCut(probe.name, d.name);
  CopyCut(probe.version, d.version);
  return std::strcmp(record.name, probe.name) == 0 && std::strcmp(record.version, probe.version) == 0;
}

// A failure text that is reported and traced.
template <typename... A>
void Fail(int id, const char* format, A... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  CallError(id, 0, 100, "%s", text);
  TracePrintf("%s", text);
}

}  // namespace

bool CComDOSwVersions::isKnown(int slotIndex, const SComponentDescriptor* descriptor) const {
  if (descriptor == nullptr) {
    CallError(4404, 0, 100, "CComDOSwVersions::isKnown() No parameter has been given for comparison!");
    return false;
  }
  if (slotIndex < 0 || slotIndex >= kSlots) return false;
  for (const SComponentRecord& record : m_Slots[slotIndex].components)
    if (SameStored(record, *descriptor)) return true;
  return false;
}

CComLNConfig& CComLNConfig::GetInstance() {
  static CComLNConfig* instance = new CComLNConfig(
      [](const CStartupMsgApp& message) {
        CStartupClient* client = CStartupClient::GetInstance();
        return client != nullptr && client->SendAndAcknowledge(message) == 0;
      },
      [] { return KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation(); });
  return *instance;
}

bool CComLNConfig::AddComponent(const SComponentDescriptor* descriptor, int slot) {
  if (descriptor == nullptr) return false;
  if (slot == 0) {
    slot = OwnSlot();
    CStartupMsgApp message;
    CStartupMsg::SetText(message.m_Name, descriptor->name);
    CStartupMsg::SetText(message.m_Version, descriptor->version);
    message.m_Value1 = descriptor->txtRefFirst;
    message.m_Value2 = descriptor->txtRefSecond;
    message.m_Value3 = descriptor->visibility;
    // Whether the main board took it does not decide the registration.
    m_Send(message);
  }
  if (slot < 1 || slot > CComDOSwVersions::kSlots) return false;
  if (m_SwVersions.isKnown(slot - 1, descriptor)) return true;
  SComponentRecord record;
  CopyCut(record.name, descriptor->name);
  CopyCut(record.version, descriptor->version);
  record.txtRef[0] = descriptor->txtRefFirst;
  record.txtRef[1] = descriptor->txtRefSecond;
  record.visibility = descriptor->visibility;
  try {
    m_SwVersions.Slot(slot - 1).components.push_back(record);
  } catch (const std::bad_alloc&) {
    CallError(4403, 0, 100, "No Memory available while creating a component '%s '(%s) object!",
              descriptor->name != nullptr ? descriptor->name : "", descriptor->version != nullptr ? descriptor->version : "");
    return false;
  }
  return true;
}

bool CComLNConfig::StoreModuleData(const SModuleSlot* data) {
  const int slot = OwnSlot();
  if (slot < 1 || slot > CComDOSwVersions::kSlots) return true;
  SModuleSlot& target = m_SwVersions.Slot(slot - 1);
  if (data != nullptr) {
    CopyCut(target.moduleType, data->moduleType);
    CopyCut(target.sap, data->sap);
    CopyCut(target.serialNumber, data->serialNumber);
    target.fpgaMajor = data->fpgaMajor;
    target.fpgaMinor = data->fpgaMinor;
    target.fpgaRevision = data->fpgaRevision;
    target.fpgaBuild = data->fpgaBuild;
    target.releaseMajor = data->releaseMajor;
    target.releaseMinor = data->releaseMinor;
  } else {
    const CComDOHdf* hdf = CComDOHdf::GetInstance();
    // The texts of the description may lack an end mark: take their lengths.
    auto copy = [](char (&field)[32], const char* text, std::uint16_t length) {
      const std::size_t n = text != nullptr ? std::min<std::size_t>(length, sizeof field - 1) : 0;
      std::memset(field, 0, sizeof field);
      if (n > 0) std::memcpy(field, text, ::strnlen(text, n));
    };
    std::uint16_t length = 0;
    const char* text = hdf->GetPcbType(&length);
    copy(target.moduleType, text, length);
    text = hdf->GetCnum(&length);
    copy(target.sap, text, length);
    text = hdf->GetBfnum(&length);
    copy(target.serialNumber, text, length);
    target.fpgaMajor = static_cast<std::uint8_t>(hdf->GetFpgaMajor());
    target.fpgaMinor = static_cast<std::uint8_t>(hdf->GetFpgaMinor());
    target.fpgaRevision = static_cast<std::uint8_t>(hdf->GetFpgaRevision());
    target.fpgaBuild = static_cast<std::uint16_t>(hdf->GetFpgaBuild());
    target.releaseMajor = hdf->GetBoardReleaseMajor();
    target.releaseMinor = hdf->GetBoardReleaseMinor();
  }
  target.known = true;
  return true;
}

void CComLNConfig::LNConfig() {
  const CComDOHdf* hdf = CComDOHdf::GetInstance();
  char fpga[32];
  std::snprintf(fpga, sizeof fpga, "%02i.%02i.%02i.%03i", hdf->GetFpgaMajor(), hdf->GetFpgaMinor(),
                hdf->GetFpgaRevision(), hdf->GetFpgaBuild());
  char kernel[16];
  CopyCut(kernel, hdf->GetKernelVersion() != nullptr ? hdf->GetKernelVersion() : "00.00.00.000");

  static const SBootVersions boot;
  TracePrintf("LNConfig: LogBuffer structure of the current ComBootSys provides:");
  char bootVersion[24];
  CopyCut(bootVersion, boot.version);
  TracePrintf("-VersionString           [0x%x], val '%s'->'%s'", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(boot.version)),
              boot.version, bootVersion);
  auto show = [](const char* format, const char* text) {
    TracePrintf(format, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text)), text);
  };
  show("-PLDVersionString        [0x%x], val '%s'", boot.pld);
  show("-BLDVersionString_app    [0x%x], val '%s'", boot.loaderApp);
  show("-BLDVersionString_shared [0x%x], val '%s'", boot.loaderShared);
  show("-FPGAVersionString       [0x%x], val '%s'", boot.fpga);
  show("-AOSVersionString        [0x%x], val '%s'", boot.aos);

  char ccfStack[32];
  // The version of the ParDB reader, in the module's long-standing format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  std::snprintf(ccfStack, sizeof ccfStack, "%02.2d.%02.2d.%02.2d.%03.3d", 1, 0, 0, 3);
#pragma GCC diagnostic pop
  const SComponentDescriptor fixed[] = {
      {"Firmware (FW)", kFirmwareVersion, 80, 137, 4}, {"FW-DARU", kFirmwareVersion, 0, 0, 2},
      {"FPGA", fpga, 80, 142, 3},                      {"Operating system", kernel, 80, 141, 3},
      {"Boot system", bootVersion, 80, 140, 3},        {"CCF Stack", ccfStack, 0, 0, 3},
  };
  for (const SComponentDescriptor& d : fixed) AddComponent(&d, 0);
}

bool CComLNConfig::RegisterCcf(const char* guid, std::uint32_t compKey) {
  if (guid == nullptr || compKey == 0) return false;
  const std::size_t length = std::strlen(guid);
  if (length > 64) {
    Fail(3851, "CCF GUID doesn't fit into register telegam! (len=%i)", static_cast<int>(length));
    return false;
  }
  char key[16];
  std::snprintf(key, sizeof key, "%i", static_cast<int>(compKey));
  const SComponentDescriptor guidComponent{"CCFGUID", guid, 0, 0, 0};
  if (!AddComponent(&guidComponent, 0)) {
    Fail(3853, "Can not add CCF GUID (name= %s, version= %s) to LNConfig management!", "CCFGUID", guid);
  } else {
    TracePrintf("[%s] CCF GUID = \"%s\"", kModuleName, guid);
  }
  const SComponentDescriptor keyComponent{"CCFCOMPKEY", key, 0, 0, 0};
  if (!AddComponent(&keyComponent, 0)) {
    Fail(3854, "Can not add CCFCompKey (name= %s and version= %s) to LNConfig management!", "CCFCOMPKEY", key);
    return false;
  }
  TracePrintf("[%s] CCF CompKey = %s", kModuleName, key);
  return true;
}

bool CComLNConfig::SendEndOfList() {
  Show();
  CStartupMsgApp message;
  CStartupMsg::SetText(message.m_Name, "EOT");
  CStartupMsg::SetText(message.m_Version, "EOT");
  return m_Send(message);
}

void CComLNConfig::Show() const {
  TracePrintf("Show LNConfig:");
  TracePrintf("Show SWVersions:");
  for (int i = 0; i < CComDOSwVersions::kSlots; ++i) {
    const SModuleSlot& slot = m_SwVersions.Slot(i);
    if (!slot.known) continue;
    TracePrintf("Found known Module [%s] at slot %i:", slot.moduleType, i + 1);
    TracePrintf("  SAP (CNUM):%s", slot.sap);
    TracePrintf("  Ser Num   :%s", slot.serialNumber);
    TracePrintf("  FPGA V%02i.%02i.%02i.%03i", slot.fpgaMajor, slot.fpgaMinor, slot.fpgaRevision, slot.fpgaBuild);
    TracePrintf("Registered Components found (%i):", static_cast<int>(slot.components.size()));
    for (const SComponentRecord& c : slot.components)
      TracePrintf("  %s %s (TxtRef{%i,%i} Visibility(%i))", c.name, c.version, static_cast<std::int16_t>(c.txtRef[0]),
                  static_cast<int>(c.txtRef[1]), static_cast<int>(c.visibility));
    TracePrintf("%s", "");
  }
}

}  // namespace KOR_COM::ModBase

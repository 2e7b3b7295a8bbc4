#include "ModBaseEnvironment.h"

#include "CComLNConfig.h"
#include "CModBase.h"
#include "CStringIdConverter.h"
#include "Platform.h"
#include "Stdio.h"

#include <cstdio>

namespace KOR_COM::ModBase {

bool CModBaseEnvironment::GetPlannedModuleType(char* text, std::size_t size) {
  if (text == nullptr || size == 0) return false;
  auto* converter = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
  const std::int32_t base = converter != nullptr ? converter->GetSclStringId("Base") : 0;
  CModBase* modBase = CModBase::GetInstance();
  if (base == 0 || modBase == nullptr || modBase->GetComObjParser().GetObjectCount() == 0) return false;
  return modBase->GetComObjParser().getSettingValue_tStringId(base, 0, "ModuleType", text, size) == 0 &&
         text[0] != '\0';
}

bool CModBaseEnvironment::AddModuleDetails() { return CComLNConfig::GetInstance().StoreModuleData(); }

bool CModBaseEnvironment::AddSoftwareComponent(const SSoftwareComponent& component) {
  const SComponentDescriptor descriptor{component.name, component.version, component.value1, component.value2,
                                        component.value3};
  return CComLNConfig::GetInstance().AddComponent(&descriptor, 0);
}

void CModBaseEnvironment::SendEndOfComponents() { CComLNConfig::GetInstance().SendEndOfList(); }

bool CModBaseEnvironment::SetNamPltSwRev(std::int32_t key, std::uint8_t instance, const char* version) {
  CModBase* modBase = CModBase::GetInstance();
  return modBase != nullptr && modBase->SetNamPltSwRev(key, instance, version);
}

void CModBaseEnvironment::SaveConsole() { SaveConsoleFile("/tffs0/ramdisk/console.txt", "/tffs0/ramdisk/console.save"); }

int SaveConsoleFile(const char* from, const char* to) {
  const int source = Platform::open(from, Platform::O_RDONLY, 0);
  if (source < 0) {
    Platform::printf("saveConsole: open file %s failed!!!\n", from);
    return -1;
  }
  const int target = Platform::open(to, Platform::O_WRONLY | Platform::O_CREAT | Platform::O_APPEND, 0644);
  if (target < 0) {
    Platform::printf("saveConsole: open file %s failed!!!\n", to);
    Platform::close(source);
    return -1;
  }
  // The copy ends at the end of the file (a read of 0 bytes) or at a read error.
  char buffer[4096];
  long n = 0;
  while ((n = Platform::read(source, buffer, sizeof buffer)) > 0)
    if (Platform::write(target, buffer, static_cast<std::size_t>(n)) != n) break;
  Platform::close(target);
  Platform::close(source);
  return 0;
}

void InstallModBaseEnvironment() {
  static CModBaseEnvironment environment;
  SetStartupEnvironment(&environment);
}

}  // namespace KOR_COM::ModBase

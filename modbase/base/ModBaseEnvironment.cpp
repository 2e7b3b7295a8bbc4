#include "ModBaseEnvironment.h"

#include "CModBase.h"
#include "CStringIdConverter.h"
#include "Platform.h"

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

void CModBaseEnvironment::SaveConsole() {
  const int from = Platform::open("/tffs0/ramdisk/console.txt", Platform::O_RDONLY, 0);
  if (from < 0) return;
  const int to = Platform::open("/tffs0/ramdisk/console.save",
                                Platform::O_WRONLY | Platform::O_CREAT | Platform::O_TRUNC, 0644);
  if (to >= 0) {
    char buffer[1024];
    long n = 0;
    while ((n = Platform::read(from, buffer, sizeof buffer)) > 0)
      if (Platform::write(to, buffer, static_cast<std::size_t>(n)) != n) break;
    Platform::close(to);
  }
  Platform::close(from);
}

void InstallModBaseEnvironment() {
  static CModBaseEnvironment environment;
  SetStartupEnvironment(&environment);
}

}  // namespace KOR_COM::ModBase

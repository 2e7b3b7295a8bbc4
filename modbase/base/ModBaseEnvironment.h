// What the start-up pieces need of the module base, from its real objects.
#pragma once

#include "IStartupEnvironment.h"

namespace KOR_COM::ModBase {

class CModBaseEnvironment : public IStartupEnvironment {
 public:
  // The LN configuration: the module's data, launched applications, "EOT".
  bool AddModuleDetails() override;
  bool AddSoftwareComponent(const SSoftwareComponent& component) override;
  void SendEndOfComponents() override;
  // The planned module type: entry "ModuleType" of the ComObj object "Base", channel 0.
  bool GetPlannedModuleType(char* text, std::size_t size) override;
  // Copies "/tffs0/ramdisk/console.txt" to "/tffs0/ramdisk/console.save".
  void SaveConsole() override;
  // swRev below the NamPlt of the launched application's protocol object.
  bool SetNamPltSwRev(std::int32_t key, std::uint8_t instance, const char* version) override;
};

// Appends the file from to the file to; 0, or -1 when one cannot be opened.
int SaveConsoleFile(const char* from, const char* to);

// Installs the module base's environment for the start-up pieces (once).
void InstallModBaseEnvironment();

}  // namespace KOR_COM::ModBase

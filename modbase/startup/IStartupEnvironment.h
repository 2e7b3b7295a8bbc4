// What the start-up pieces need of the module base's other parts: the LN
// configuration, the ComObj settings, the ComLink client and the module
// base's own services. The part that provides them derives from this class
// and installs its object with SetStartupEnvironment; until then every
// operation does what this build does without that part (nothing, or the
// answer given below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "SoftwareComponent.h"

namespace KOR_COM::ModBase {

class IStartupEnvironment {
 public:
  virtual ~IStartupEnvironment() = default;

  // LN configuration: records the module's own details before the
  // registration at the start-up server; false when it cannot (default true).
  virtual bool AddModuleDetails() { return true; }
  // LN configuration: adds a launched application's component record;
  // false when it cannot (default true).
  virtual bool AddSoftwareComponent(const SSoftwareComponent& /*component*/) { return true; }
  // LN configuration: sends its end-of-list App message ("EOT").
  virtual void SendEndOfComponents() {}
  // Module base: sets NamPlt/SwRev of the application's logical device;
  // false when the main board refused it (default true).
  virtual bool SetNamPltSwRev(std::int32_t /*key*/, std::uint8_t /*instance*/, const char* /*version*/) {
    return true;
  }
  // Module base: copies the start-up console trace to
  // "/tffs0/ramdisk/console.save".
  virtual void SaveConsole() {}
  // ComObj settings: the text of entry "ModuleType" of the object ("Base",
  // channel 0) into text (at most size - 1 characters and an end mark);
  // false when there is none (default).
  virtual bool GetPlannedModuleType(char* /*text*/, std::size_t /*size*/) { return false; }
  // ComLink client: its two traffic counters. The default leaves them
  // unchanged, so the start-up client's traffic check never sees traffic.
  virtual void ReadComLinkTraffic(std::uint32_t& /*sent*/, std::uint32_t& /*received*/) {}
};

// The installed environment, or the defaults.
IStartupEnvironment& StartupEnvironment();
// Installs an environment (null: back to the defaults). Call before the start.
void SetStartupEnvironment(IStartupEnvironment* environment);

}  // namespace KOR_COM::ModBase

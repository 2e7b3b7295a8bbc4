// KOR_COM::IIpConfig: the module's IP configurator. In this build the module
// location and the addresses come from the host: the addresses from the host
// settings (module and main-board address), the location from the option
// "MODULE_LOCATION" of the option string (F, E, P, N, J or 0 to 4; port F
// when the option is absent). The IP configuration protocol with the main
// board (UDP 30000, task "tIpCPrxMB") is not part of this build.
//
// Order of use in the start: Initialize (start step "Initializing IpCfg"),
// StartProxy (second level, "Configure external interfaces on module"),
// Release (end of the second level). Called from the main task.
#pragma once

#include "CIpConfigUtils.h"

namespace KOR_COM {

class IIpConfig {
 public:
  virtual ~IIpConfig() = default;
  // Sets up the IP configuration diagnosis and releases the configurator.
  virtual void Release() = 0;
  // Starts the proxy to the main board; 0 on success.
  virtual int StartProxy() = 0;
  // Learns location and addresses and publishes the location; 0, or -1 when
  // the location option is malformed or an address is unknown.
  virtual int Initialize() = 0;
};

class CIpConfig : public IIpConfig {
 public:
  static CIpConfig* GetInstance();

  void Release() override;
  int StartProxy() override;
  int Initialize() override;

  bool IsInitialized() const { return m_Initialized; }
  bool IsReleased() const { return m_Released; }

  // "F", "E", "P", "N", "J" (any case) or "0" to "4"; kLocationUnknown otherwise.
  static int ParseLocation(const char* text);

 private:
  CIpConfig() = default;
  bool m_Initialized = false;
  bool m_Released = false;
};

}  // namespace KOR_COM

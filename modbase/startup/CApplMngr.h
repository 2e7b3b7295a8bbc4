// KOR_COM::ModBase::CApplMngr: the protocol applications that the second
// level found in the ComObj settings, and their start. An application is
// built in (start and stop function given at registration: SNTP, RSTP,
// SNMP) or loadable: named by protocol name and path, its "<name>_StartApp"
// is looked up in the module's built-in registry of protocol applications
// (the dl calls of the module entry). Nothing is ever loaded from a file.
//
// Used from the main task during the start; IsLaunched may be read by other
// tasks afterwards.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "SoftwareComponent.h"
#include "TAllocator.h"

namespace KOR_COM::ModBase {

using TApplStart = int (*)(std::int32_t instance, std::int32_t key, SSoftwareComponent* component);
using TApplStop = int (*)(void* application);

struct SApplDescriptor {
  std::int32_t name = 0;        // string id of the protocol name
  std::int32_t minVersion = 0;  // string id of "MinVerProt"
  std::int32_t path = 0;        // string id of "Path"
  std::int32_t instance = 0;    // low byte: channel instance
  std::int32_t key = 0;         // the ComObj object's key
  TApplStart start = nullptr;
  TApplStop stop = nullptr;
};

struct SApplication {
  void* handle = nullptr;
  std::uint32_t id = 0;
  std::uint32_t stopped = 1;
  SApplDescriptor descriptor;
};

class CApplMngr {
 public:
  enum EResult : int {
    kOk = 0,
    kLoadFailed = 2,
    kStartFailed = 3,
    kNotRunning = 4,
    kUnknownId = 5,
    kNoFunction = 6,
  };

  CApplMngr() = default;

  // Id of the new record (never 0), or -1 when no memory.
  int AddApplication(const SApplDescriptor& descriptor);
  int LaunchApplication(std::uint32_t id);
  int StopApplication(std::uint32_t id);
  void GetLaunchedIds(std::vector<std::uint32_t>& ids) const;
  void GetStoppedIds(std::vector<std::uint32_t>& ids) const;
  bool GetDescriptor(std::uint32_t id, SApplDescriptor& out) const;
  bool RemoveApplication(std::uint32_t id);
  // True when a launched application's name contains text.
  bool IsApplicationLaunched(const char* text) const;

 private:
  SApplication* Find(std::uint32_t id);
  int LaunchLoadable(SApplication& application, const std::string& protocol);
  int LaunchBuiltIn(SApplication& application, const std::string& name);
  void Record(const SApplication& application, SSoftwareComponent& component, const std::string& protocol,
              int namePlateError, int componentError);

  std::uint32_t m_Reserved = 0;
  std::string m_Text;
  std::list<SApplication, General::TStdPoolAllocator<SApplication, 149, 1>> m_Applications;
  std::uint32_t m_NextId = 1;
};

}  // namespace KOR_COM::ModBase

#include "CApplMngr.h"

#include <cstring>
#include <new>

#include "CStringIdConverter.h"
#include "CallError.h"
#include "IStartupEnvironment.h"
#include "ModuleEntry.h"
#include "TracePoint.h"

namespace KOR_COM::ModBase {

namespace {
constexpr const char* kLaunchLocation = "KOR_COM::ModBase::CApplMngr::LaunchApplication";

std::string TextOf(std::int32_t stringId) {
  if (stringId == 0) return std::string();
  return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetStringFromStringId(stringId);
}

const char* DlErrorText() {
  const char* text = ModuleEntry::dlerror();
  return text != nullptr ? text : "";
}

// The symbol of an application: its name cut at the first ending, then the suffix.
std::string SymbolOf(const std::string& name, const char* ending, const char* suffix) {
  const std::size_t cut = name.find(ending);
  return (cut == std::string::npos ? name : name.substr(0, cut)) + suffix;
}
}  // namespace

int CApplMngr::AddApplication(const SApplDescriptor& descriptor) {
  try {
    SApplication application;
    application.id = m_NextId++;
    application.descriptor = descriptor;
    m_Applications.push_back(application);
    return static_cast<int>(application.id);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

SApplication* CApplMngr::Find(std::uint32_t id) {
  for (SApplication& a : m_Applications) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

void CApplMngr::Record(const SApplication& application, SSoftwareComponent& component, const std::string& protocol,
                       int namePlateError, int componentError) {
  if (component.valid == 0) {
    component.name = protocol.c_str();
    component.version = "00.00.00.000";
    component.value1 = 0;
    component.value2 = 0;
    component.value3 = 4;
  }
  const char* name = component.name != nullptr ? component.name : protocol.c_str();
  const char* version = component.version != nullptr ? component.version : "";
  IStartupEnvironment& environment = StartupEnvironment();
  if (!environment.SetNamPltSwRev(application.descriptor.key,
                                  static_cast<std::uint8_t>(application.descriptor.instance & 0xFF), version)) {
    CallError(namePlateError, 0, 100, "ApplMngr:: Set 'NamPlt/SwRev' fails for %s(%s)", name, version);
  }
  if (!environment.AddSoftwareComponent(component)) {
    CallError(componentError, 0, 100,
              "Can not add software component details (name= %s and version= %s) to LNConfig management!", name,
              version);
  }
}

int CApplMngr::LaunchLoadable(SApplication& application, const std::string& protocol) {
  const std::string name = TextOf(application.descriptor.name);
  // The image is the protocol text itself: the applications are built into
  // the module, so there is nothing to inflate or to load from a file.
  const std::string image = protocol;
  TracePrintf("CApplMngr: Protocol %s successfully inflated", protocol.c_str());
  void* handle = ModuleEntry::dlopen(image.c_str(), 2);
  if (handle == nullptr) {
    const char* error = DlErrorText();
    CallError(818, 0, 100, "CApplMngr - dlopen call failed. File: %s Error: %s", image.c_str(), error);
    return kLoadFailed;
  }
  const std::string symbol = SymbolOf(name, ".dfl", "_StartApp");
  void* entry = ModuleEntry::dlsym(handle, symbol.c_str());
  if (entry == nullptr) {
    const char* error = DlErrorText();
    CallError(819, 0, 100, "CApplMngr - dlsym call failed for StartApp function: %s File: %s Error: %s",
              symbol.c_str(), name.c_str(), error);
    ModuleEntry::dlclose(handle);
    return kStartFailed;
  }
  SSoftwareComponent component;
  const auto start = reinterpret_cast<TProtocolStart>(entry);
  const int result = start(application.descriptor.instance, application.descriptor.key, &component);
  if (result != 0) {
    CallError(820, 0, 100, "CApplMngr - StartApp function %s from File: %s failed with Error: %i", symbol.c_str(),
              name.c_str(), result);
    ModuleEntry::dlclose(handle);
    return kStartFailed;
  }
  Record(application, component, protocol, 4986, 3830);
  application.handle = handle;
  return kOk;
}

int CApplMngr::LaunchBuiltIn(SApplication& application, const std::string& name) {
  if (application.descriptor.start == nullptr) return kNoFunction;
  SSoftwareComponent component;
  const int result = application.descriptor.start(application.descriptor.instance, application.descriptor.key,
                                                  &component);
  if (result != 0) {
    CallError(1313, 0, 100, "CApplMngr - %s StartApp API function failed with Error: %i", name.c_str(), result);
    return kStartFailed;
  }
  Record(application, component, name, 4994, 3837);
  return kOk;
}

int CApplMngr::LaunchApplication(std::uint32_t id) {
  SApplication* application = Find(id);
  if (application == nullptr) return kUnknownId;
  const SApplDescriptor& d = application->descriptor;
  const std::string name = TextOf(d.name);
  const bool loadable = d.start == nullptr && d.stop == nullptr;
  std::string protocol = name;
  int result;
  if (loadable) {
    const std::string path = TextOf(d.path);
    if (!path.empty()) protocol = path + "/" + name;
    result = LaunchLoadable(*application, protocol);
  } else {
    result = LaunchBuiltIn(*application, name);
  }
  if (result != kOk) return result;
  char text[96];
  std::snprintf(text, sizeof text, "%s launched", protocol.c_str());
  DARU_TRACE_TEXT(424, kLaunchLocation, text);
  application->stopped = 0;
  return kOk;
}

int CApplMngr::StopApplication(std::uint32_t id) {
  SApplication* application = Find(id);
  if (application == nullptr) return kUnknownId;
  if (application->stopped != 0) return kNotRunning;
  const SApplDescriptor& d = application->descriptor;
  const std::string name = TextOf(d.name);
  if (d.start != nullptr || d.stop != nullptr) {
    if (d.stop == nullptr) return kNoFunction;
    const int result = d.stop(application);
    if (result != 0) {
      CallError(1314, 0, 100, "CApplMngr - %s StopApp API function failed with Error: %i", name.c_str(), result);
      return kStartFailed;
    }
  } else {
    // The start cut ".dfl" from the name; the stop looks up the same base name.
    const std::string symbol = SymbolOf(name, ".dfl", "_StopApp");
    void* entry = ModuleEntry::dlsym(application->handle, symbol.c_str());
    if (entry == nullptr) {
      const char* error = DlErrorText();
      CallError(821, 0, 100, "CApplMngr - dlsym call failed for StopApp function: %s File: %s Error: %s",
                symbol.c_str(), name.c_str(), error);
      return kNotRunning;
    }
    const int result = reinterpret_cast<TProtocolStop>(entry)();
    if (result != 0) {
      CallError(822, 0, 100, "CApplMngr - StopApp function %s from File: %s failed with Error: %i", symbol.c_str(),
                name.c_str(), result);
      return kNotRunning;
    }
    if (ModuleEntry::dlclose(application->handle) != 0) {
      CallError(823, 0, 100, "CApplMngr - dlclose call failed. File: %s hPlugIn: 0x%X", name.c_str(),
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(application->handle)));
      return kNotRunning;
    }
  }
  application->handle = nullptr;
  application->stopped = 1;
  return kOk;
}

void CApplMngr::GetLaunchedIds(std::vector<std::uint32_t>& ids) const {
  ids.clear();
  for (const SApplication& a : m_Applications) {
    if (a.stopped == 0) ids.push_back(a.id);
  }
}

void CApplMngr::GetStoppedIds(std::vector<std::uint32_t>& ids) const {
  ids.clear();
  for (const SApplication& a : m_Applications) {
    if (a.stopped == 1) ids.push_back(a.id);
  }
}

bool CApplMngr::GetDescriptor(std::uint32_t id, SApplDescriptor& out) const {
  for (const SApplication& a : m_Applications) {
    if (a.id == id) {
      out = a.descriptor;
      return true;
    }
  }
  return false;
}

bool CApplMngr::RemoveApplication(std::uint32_t id) {
  for (auto it = m_Applications.begin(); it != m_Applications.end(); ++it) {
    if (it->id == id) {
      m_Applications.erase(it);
      return true;
    }
  }
  return false;
}

bool CApplMngr::IsApplicationLaunched(const char* text) const {
  if (text == nullptr) return false;
  for (const SApplication& a : m_Applications) {
    if (a.stopped == 0 && TextOf(a.descriptor.name).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace KOR_COM::ModBase

// The protocol application registry and the dynamic-loader stand-ins over it.
#include <cstring>

#include "ModuleEntry.h"

namespace ModuleEntry {
namespace {
// Six rows: at most five applications and always an end row after them.
ProtocolApplicationEntry g_Registry[kMaxProtocolApplications + 1] = {{"", nullptr, "", nullptr}};
int g_Count = 0;
bool g_DlError = false;
const ProtocolApplicationEntry kEndRow = {"", nullptr, "", nullptr};
}  // namespace

int AddProtocolApplication(const ProtocolApplicationEntry& entry) {
  if (g_Count >= kMaxProtocolApplications) return -1;
  g_Registry[g_Count] = entry;
  g_Registry[g_Count + 1] = kEndRow;
  return ++g_Count;
}

int RegisterProtocolApplications() {
  const ProtocolApplicationEntry entries[] = {
      {"T103_StartApp", &T103_StartApp, "T103_StopApp", &T103_StopApp},
      {"DNP_StartApp", &DNP_StartApp, "DNP_StopApp", &DNP_StopApp},
      {"IEC61850_8_1_StartApp", &IEC61850_8_1_StartApp, "IEC61850_8_1_StopApp", &IEC61850_8_1_StopApp},
      {"LoopHDLC_StartApp", &LoopHDLC_StartApp, "LoopHDLC_StopApp", &LoopHDLC_StopApp},
      {"Pmu_StartApp", &Pmu_StartApp, "Pmu_StopApp", &Pmu_StopApp},
      {"PI_StartApp", &PI_StartApp, "PI_StopApp", &PI_StopApp},
  };
  for (const auto& entry : entries) {
    if (AddProtocolApplication(entry) < 0) return -1;
  }
  return 0;
}

int ProtocolApplicationCount() { return g_Count; }

void ResetProtocolApplicationsForTest() {
  g_Count = 0;
  g_Registry[0] = kEndRow;
  g_DlError = false;
}

void* dlopen(const char* path, int mode) {
  g_DlError = true;
  if (path == nullptr || (mode != 1 && mode != 2)) return nullptr;
  char work[256];
  std::strncpy(work, path, sizeof work - 1);
  work[sizeof work - 1] = '\0';
  if (char* dot = std::strchr(work, '.')) *dot = '\0';
  const char* slash = std::strrchr(work, '/');
  const char* backslash = std::strrchr(work, '\\');
  const char* last = slash > backslash ? slash : backslash;
  const char* base = last != nullptr ? last + 1 : work;
  for (int i = 0; g_Registry[i].startName[0] != '\0'; ++i) {
    if (std::strstr(g_Registry[i].startName, base) != nullptr) {
      g_DlError = false;
      return reinterpret_cast<void*>(1);
    }
  }
  return nullptr;
}

void* dlsym(void*, const char* name) {
  for (int i = 0; name != nullptr && g_Registry[i].startName[0] != '\0'; ++i) {
    if (std::strcmp(g_Registry[i].startName, name) == 0) return reinterpret_cast<void*>(g_Registry[i].start);
    if (std::strcmp(g_Registry[i].stopName, name) == 0) return reinterpret_cast<void*>(g_Registry[i].stop);
  }
  g_DlError = true;
  return nullptr;
}

int dlclose(void* handle) { return handle != nullptr ? 0 : -1; }

const char* dlerror() {
  if (!g_DlError) return nullptr;
  g_DlError = false;
  return "dlerror() - not implemented for PC simulation";
}

}  // namespace ModuleEntry

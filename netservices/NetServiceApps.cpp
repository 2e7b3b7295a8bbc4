#include "NetServiceApps.h"

#include "CallError.h"
#include "ModuleEntry.h"

namespace {
int StartNotBuilt(const char* name, std::int32_t instance, KOR_COM::ModBase::SSoftwareComponent* component) {
  if (component != nullptr) {
    component->valid = 1;
    component->name = name;
    component->version = "00.00.00.000";
    component->value1 = 0;
    component->value2 = 0;
    component->value3 = 4;
  }
  TracePrintf("%s (instance %d): the %s service is not part of this build", name, static_cast<int>(instance), name);
  return 0;
}
}  // namespace

int SNTP_StartApp(std::int32_t instance, std::int32_t, KOR_COM::ModBase::SSoftwareComponent* component) {
  return StartNotBuilt("SNTP", instance, component);
}
int SNTP_StopApp(void*) { return 0; }
int RSTP_StartApp(std::int32_t instance, std::int32_t, KOR_COM::ModBase::SSoftwareComponent* component) {
  return StartNotBuilt("RSTP", instance, component);
}
int RSTP_StopApp(void*) { return 0; }
int SNMP_StartApp(std::int32_t instance, std::int32_t, KOR_COM::ModBase::SSoftwareComponent* component) {
  return StartNotBuilt("SNMP", instance, component);
}
// The host hears of the SNMP stop through its board service 1.
int SNMP_StopApp(void*) {
  ModuleEntry::HostBoardService(1);
  return 0;
}

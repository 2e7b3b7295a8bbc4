#include "NetServiceApps.h"

#include "CNetServiceClient.h"
#include "CallError.h"
#include "ModuleEntry.h"

namespace {
// Opens the service's session and report sink and fills the component
// record; the service's own protocol is not part of this build, which the
// console line says. -1 when the session or the sink cannot be set up.
int StartService(KOR_COM::CNetServiceClient& client, std::int32_t instance,
                 KOR_COM::ModBase::SSoftwareComponent* component) {
  const char* name = client.GetSessionName();
  if (client.Open() != 0) {
    TracePrintf("%s (instance %d): start failed, no session or report sink with the main board", name,
                static_cast<int>(instance));
    return -1;
  }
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
  return StartService(SNTP::CReportClient::GetInstance(), instance, component);
}
int SNTP_StopApp(void*) { return SNTP::CReportClient::GetInstance().Close(); }
int RSTP_StartApp(std::int32_t instance, std::int32_t, KOR_COM::ModBase::SSoftwareComponent* component) {
  return StartService(KOR_COM::RSTP::CRstpReportClient::GetInstance(), instance, component);
}
int RSTP_StopApp(void*) { return KOR_COM::RSTP::CRstpReportClient::GetInstance().Close(); }
int SNMP_StartApp(std::int32_t instance, std::int32_t, KOR_COM::ModBase::SSoftwareComponent* component) {
  return StartService(SNMP::CSnmpReportClient::GetInstance(), instance, component);
}
// The host hears of the SNMP stop through its board service 1.
int SNMP_StopApp(void*) {
  SNMP::CSnmpReportClient::GetInstance().Close();
  ModuleEntry::HostBoardService(1);
  return 0;
}

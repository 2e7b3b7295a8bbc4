#include "CKor5Groups.h"

#include <atomic>

#include "CGooseIfHolder.h"

namespace SNMP {

namespace {
CKor5Identity g_Identity;
CKor5Sntp g_Sntp;
CKor5Rstp g_Rstp;
CKor5RstpPort g_RstpPort;
CKor5Optical g_Optical;
CKor5Goose g_Goose;
std::atomic<CKor5Goose::TLaunchQuery> g_LaunchQuery{nullptr};
}  // namespace

bool CKor5Group::GetGauge32(int, std::uint32_t*) const { return false; }

void CKor5Goose::SetLaunchQuery(TLaunchQuery query) { g_LaunchQuery = query; }

bool CKor5Goose::GetGauge32(int object, std::uint32_t* value) const {
  if (value == nullptr || object < 1 || object > GetObjectCount()) return false;
  *value = 0;
  const TLaunchQuery launched = g_LaunchQuery.load();
  ISNMPGoose* goose = CGooseIfHolder::GetInstance().GetInterface();
  if (launched == nullptr || goose == nullptr || !launched("IEC61850_8_1")) return true;
  switch (object) {
    case 1: return goose->GetGoosePubCount(value);
    case 2: return goose->GetGoosePubEnabledCount(value);
    case 3: return goose->GetGooseRxMismatch(value);
    default: return goose->GetGooseRxLost(value);
  }
}

CKor5Identity& GetKor5Identity() { return g_Identity; }
CKor5Sntp& GetKor5Sntp() { return g_Sntp; }
CKor5Rstp& GetKor5Rstp() { return g_Rstp; }
CKor5RstpPort& GetKor5RstpPort() { return g_RstpPort; }
CKor5Optical& GetKor5Optical() { return g_Optical; }
CKor5Goose& GetKor5Goose() { return g_Goose; }

}  // namespace SNMP

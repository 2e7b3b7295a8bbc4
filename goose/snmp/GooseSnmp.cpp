#include "GooseSnmp.h"

#include "GooseCounters.h"
#include "GoosePublisher.h"

namespace SNMP {
namespace {
std::atomic<ISNMPGoose*> g_Interface{nullptr};
}

bool CGooseIfHolder::SetInterface(ISNMPGoose* goose) {
  ISNMPGoose* expected = nullptr;
  return g_Interface.compare_exchange_strong(expected, goose) || expected == goose;
}

ISNMPGoose* CGooseIfHolder::GetInterface() { return g_Interface.load(); }

std::uint32_t GooseGroupValue(int object) {
  std::uint32_t value = 0;
  ISNMPGoose* goose = CGooseIfHolder::GetInterface();
  if (goose == nullptr) return 0;
  switch (object) {
    case 1: goose->GetGoosePubCount(&value); break;
    case 2: goose->GetGoosePubEnabledCount(&value); break;
    case 3: goose->GetGooseRxMismatch(&value); break;
    case 4: goose->GetGooseRxLost(&value); break;
    default: break;
  }
  return value;
}

}  // namespace SNMP

namespace MMS::Goose {

CSNMP4Iec8_1_If& CSNMP4Iec8_1_If::GetInstance() {
  static CSNMP4Iec8_1_If instance;
  return instance;
}

bool CSNMP4Iec8_1_If::GetGoosePubCount(std::uint32_t* value) {
  *value = GoosePubCreatedCount();
  return true;
}
bool CSNMP4Iec8_1_If::GetGoosePubEnabledCount(std::uint32_t* value) {
  *value = GoosePubEnabledCount();
  return true;
}
bool CSNMP4Iec8_1_If::GetGooseRxMismatch(std::uint32_t* value) {
  *value = GooseRxMismatch();
  return true;
}
bool CSNMP4Iec8_1_If::GetGooseRxLost(std::uint32_t* value) {
  *value = GooseRxLost();
  return true;
}

}  // namespace MMS::Goose

#include "GooseSnmp.h"

#include "GooseCounters.h"
#include "GoosePublisher.h"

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

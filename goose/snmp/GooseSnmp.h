// The GOOSE statistics of the SNMP subagent: MMS::Goose::CSNMP4Iec8_1_If
// answers SNMP::ISNMPGoose (publishers created, publishers enabled,
// RxMismatch, RxLost) from the GOOSE counters; the GOOSE start hands it to
// SNMP::CGooseIfHolder, through which the SNMP GOOSE group reads.
#pragma once

#include <cstdint>

#include "ISNMPGoose.h"


namespace MMS::Goose {

class CSNMP4Iec8_1_If : public SNMP::ISNMPGoose {
 public:
  static CSNMP4Iec8_1_If& GetInstance();
  bool GetGoosePubCount(std::uint32_t* value) override;
  bool GetGoosePubEnabledCount(std::uint32_t* value) override;
  bool GetGooseRxMismatch(std::uint32_t* value) override;
  bool GetGooseRxLost(std::uint32_t* value) override;
};

}  // namespace MMS::Goose

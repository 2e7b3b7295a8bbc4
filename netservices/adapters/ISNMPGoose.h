// The GOOSE statistics the SNMP GOOSE group reads: implemented by the GOOSE
// side and handed over when GOOSE starts. Each operation writes its value
// and answers true; the base implementation writes 0.
#pragma once

#include <cstdint>

namespace SNMP {

class ISNMPGoose {
 public:
  virtual bool GetGoosePubCount(std::uint32_t* value) { return Zero(value); }
  virtual bool GetGoosePubEnabledCount(std::uint32_t* value) { return Zero(value); }
  virtual bool GetGooseRxMismatch(std::uint32_t* value) { return Zero(value); }
  virtual bool GetGooseRxLost(std::uint32_t* value) { return Zero(value); }
  virtual ~ISNMPGoose() = default;

 private:
  static bool Zero(std::uint32_t* value) {
    if (value != nullptr) *value = 0;
    return true;
  }
};

}  // namespace SNMP

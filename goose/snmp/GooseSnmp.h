// The GOOSE statistics of the SNMP subagent: SNMP::ISNMPGoose is what the
// SNMP side reads (publishers created, publishers enabled, RxMismatch,
// RxLost); MMS::Goose::CSNMP4Iec8_1_If answers from the GOOSE counters; the
// holder keeps the one interface the GOOSE start registers (the first one
// given; the same one again is accepted).
#pragma once

#include <atomic>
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

class CGooseIfHolder {
 public:
  // True when this interface is the one held now.
  static bool SetInterface(ISNMPGoose* goose);
  // The held interface, null before GOOSE started with a configuration.
  static ISNMPGoose* GetInterface();
};

// The value of object 1 to 4 of the GOOSE group; 0 without an interface.
std::uint32_t GooseGroupValue(int object);

}  // namespace SNMP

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

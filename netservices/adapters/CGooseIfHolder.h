// SNMP::CGooseIfHolder: keeps the first GOOSE statistics interface it is
// given. GOOSE hands it over once when publishers exist and once when
// subscriptions exist; the SNMP GOOSE group reads through it. Any task.
#pragma once

#include <atomic>

#include "ISNMPGoose.h"

namespace SNMP {

class CGooseIfHolder {
 public:
  static CGooseIfHolder& GetInstance();
  // True when the interface is stored now or was stored before; false for
  // null or for a different one (the first stays).
  bool SetInterface(ISNMPGoose* goose);
  // The stored interface, or null.
  ISNMPGoose* GetInterface() const { return m_Interface.load(); }
  void ResetForTest() { m_Interface = nullptr; }

 private:
  std::atomic<ISNMPGoose*> m_Interface{nullptr};
};

}  // namespace SNMP

// KOR_COM::ModBase::CModBaseDiagI2C: the diagnosis folder of one fibre-optic
// transceiver ("Fiber Optic0", "Fiber Optic1") below "Base": the vendor
// details as texts and the technical values as formatted floats. The folder
// shows preset values; nothing updates them later.
#pragma once

#include <memory>

#include "CDiagVarFloatFormat.h"
#include "CWatchAgent.h"
#include "WatchVars.h"

namespace KOR_COM::ModBase {

class CModBaseDiagI2C {
 public:
  static constexpr int kTextCount = 5;
  static constexpr int kFloatCount = 5;

  explicit CModBaseDiagI2C(int number) : m_Number(number) {}
  virtual ~CModBaseDiagI2C() = default;

  // Makes the folder "Fiber Optic<number>" below parent and its ten
  // variables; with all ten there, sets the presets and marks the node
  // complete. False when the folder cannot be made.
  bool Init(ServiceSystem::CWatchAgent* parent);
  bool IsComplete() const { return m_Complete; }
  int GetNumber() const { return m_Number; }
  ServiceSystem::CWatchAgent* GetFolder() const { return m_Folder; }
  void Print() const;

 private:
  int m_Number;
  ServiceSystem::CWatchAgent* m_Folder = nullptr;
  // Identifier, Vendor, Encoding, Vendor PN, Vendor Rev.
  std::unique_ptr<ServiceSystem::CDiagVarString> m_Texts[kTextCount];
  // Temperatur, Voltage, RX Power, TX Power, TX Current.
  std::unique_ptr<CDiagVarFloatFormat> m_Floats[kFloatCount];
  bool m_Complete = false;
};

}  // namespace KOR_COM::ModBase

// The plug-in module model table: one row per slot kind (0 to 22) with the
// module type's name, its index, the number of ports, whether it is an
// Ethernet module and the port medium. The medium is the port type 0 to 5:
// 0 none, 1 electrical serial, 2 optical serial, 3 Ethernet, 4 one
// long-distance fibre-optic port, 5 two of them.
#pragma once

#include <cstdint>

namespace KOR_COM::ModBase {

struct SModuleModel {
  enum EMedium : std::uint8_t { kNone = 0, kSerialElectrical, kSerialOptical, kEthernet, kOneFibre, kTwoFibres };

  SModuleModel(const char* modelName, int modelIndex, int portCount, bool ethernet, std::uint8_t medium)
      : name(modelName), index(modelIndex), ports(portCount), isEthernet(ethernet), portType(medium) {}

  const char* name;
  int index;
  int ports;
  bool isEthernet;
  std::uint8_t portType;
};

class CModuleModelTable {
 public:
  static constexpr int kRows = 23;
  // The row of a slot kind; null outside 0 to 22.
  static const SModuleModel* Row(int slotKind);
  // Fibre-optic transceivers of a slot kind: one for port type 4, two for
  // port type 5 and for slot kind 2 (the optical on-board Ethernet), else none.
  static int TransceiverCount(int slotKind);
};

}  // namespace KOR_COM::ModBase

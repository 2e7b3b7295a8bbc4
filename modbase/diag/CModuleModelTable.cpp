#include "CModuleModelTable.h"

namespace KOR_COM::ModBase {

namespace {
using M = SModuleModel;
// Filled at load; indexed by the slot kind.
const SModuleModel kModels[CModuleModelTable::kRows] = {
    M("NONE", 0, 0, false, M::kNone),
    M("ETH-EL-2", 1, 2, true, M::kEthernet),
    M("ETH-FO-2", 2, 2, true, M::kEthernet),
    M("SER-EL-1", 3, 1, false, M::kSerialElectrical),
    M("SER-EL-2", 4, 2, false, M::kSerialElectrical),
    M("SER-FO-1", 5, 1, false, M::kSerialOptical),
    M("SER-FO-2", 6, 2, false, M::kSerialOptical),
    M("FO-LD-1", 7, 1, false, M::kOneFibre),
    M("FO-LD-2", 8, 2, false, M::kTwoFibres),
    M("ETH-EL-1", 9, 1, true, M::kEthernet),
    M("ETH-FO-1", 10, 1, true, M::kEthernet),
    M("SER-EL-FO", 11, 2, false, M::kSerialOptical),
    M("FO-LD-1-SER", 12, 2, false, M::kOneFibre),
    M("FO-LD-2-MM", 13, 2, false, M::kTwoFibres),
    M("FO-LD-1-MM", 14, 1, false, M::kOneFibre),
    M("ETH-EL-4", 15, 4, true, M::kEthernet),
    M("ETH-FO-4", 16, 4, true, M::kEthernet),
    M("SER-EL-4", 17, 4, false, M::kSerialElectrical),
    M("SER-FO-4", 18, 4, false, M::kSerialOptical),
    M("FO-LD-2-SM", 19, 2, false, M::kTwoFibres),
    M("FO-LD-1-SM", 20, 1, false, M::kOneFibre),
    M("RES-21", 21, 0, false, M::kNone),
    M("RES-22", 22, 0, false, M::kNone),
};
}  // namespace

const SModuleModel* CModuleModelTable::Row(int slotKind) {
  return slotKind >= 0 && slotKind < kRows ? &kModels[slotKind] : nullptr;
}

int CModuleModelTable::TransceiverCount(int slotKind) {
  const SModuleModel* row = Row(slotKind);
  if (row == nullptr) return 0;
  if (row->portType == SModuleModel::kTwoFibres || slotKind == 2) return 2;
  return row->portType == SModuleModel::kOneFibre ? 1 : 0;
}

}  // namespace KOR_COM::ModBase

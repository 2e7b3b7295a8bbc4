#include "InProcessHost.h"

#include <cstring>

#include "Slots.h"

namespace Host {

bool BindSlotsFrom(const Platform::SHostSyscallTable& table) {
  bool all = true;
  for (const Platform::SSlotInfo& slot : Platform::kSlotTable) {
    Platform::SlotEntry entry = nullptr;
    for (std::size_t i = 0; i < table.count; ++i) {
      if (table.records[i].name != nullptr && std::strcmp(table.records[i].name, slot.name) == 0) {
        entry = table.records[i].entry;
        break;
      }
    }
    if (entry == nullptr) all = false;
    else Platform::BindSlot(slot.index, entry);
  }
  return all;
}

CKernel& BindInProcess(const SHostSettings& settings) {
  CKernel& kernel = CKernel::Start(settings);
  BindSlotsFrom(kernel.SyscallTable());
  return kernel;
}

}  // namespace Host

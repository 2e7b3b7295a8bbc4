#include "Slots.h"

#include <cstring>

namespace Platform {

SlotEntry g_Slots[kSlotCount] = {};

int FindSlot(const char* name) {
  if (name == nullptr) return -1;
  for (const SSlotInfo& info : kSlotTable) {
    if (std::strcmp(info.name, name) == 0) return info.index;
  }
  return -1;
}

bool BindSlot(int index, SlotEntry entry) {
  if (index < 0 || static_cast<std::size_t>(index) >= kSlotCount) return false;
  g_Slots[index] = entry;
  return true;
}

SlotEntry GetSlot(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= kSlotCount) return nullptr;
  return g_Slots[index];
}

bool AllSlotsBound() {
  for (SlotEntry entry : g_Slots) {
    if (entry == nullptr) return false;
  }
  return true;
}

void UnbindAllSlots() {
  for (SlotEntry& entry : g_Slots) entry = nullptr;
}

int errnoGet() { return Detail::t_Errno; }
void errnoSet(int value) { Detail::t_Errno = value; }
int* errnoAddr() { return &Detail::t_Errno; }

}  // namespace Platform

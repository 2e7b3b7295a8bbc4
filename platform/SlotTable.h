// The one table of the module's 81 system-call slots: index, host name and
// number of argument words. The module binds its slots from it by name, and the
// host kernel builds its system-call table from the same list (Slots.def).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// A machine word: every slot argument and result is one.
using Word = std::intptr_t;
// A bound system call: takes a pointer to its argument words, returns one word.
using SlotEntry = Word (*)(const Word* args);

enum class ESlot : int {
#define DARU_SLOT(ident, name, argc) ident,
#include "Slots.def"
#undef DARU_SLOT
};

inline constexpr std::size_t kSlotCount = 0
#define DARU_SLOT(ident, name, argc) +1
#include "Slots.def"
#undef DARU_SLOT
    ;
static_assert(kSlotCount == 81, "the module binds exactly 81 system calls");

struct SSlotInfo {
  int index;
  const char* name;
  int argCount;
};

inline constexpr SSlotInfo kSlotTable[kSlotCount] = {
#define DARU_SLOT(ident, name, argc) {static_cast<int>(ESlot::ident), name, argc},
#include "Slots.def"
#undef DARU_SLOT
};

constexpr int SlotIndex(ESlot slot) { return static_cast<int>(slot); }

// Index of the slot with exactly this name (case-sensitive), or -1.
int FindSlot(const char* name);

}  // namespace Platform

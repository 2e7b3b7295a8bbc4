// The module's system-call slots and the one way every platform call reaches
// the host: pack the arguments as words, call the bound slot, then take the
// host's error number of this task through the bound "errnoGet".
//
// Slots are written by the binding (pre_main, or Host::BindInProcess in tests
// and tools) before any task exists and only read afterwards. A call through a
// slot that is not bound fails with -1 and error number ENOSYS.
#pragma once

#include <cerrno>
#include <cstdint>
#include <type_traits>

#include "SlotTable.h"

namespace Platform {

// Bound entry of each slot, by slot index; null when unbound.
extern SlotEntry g_Slots[kSlotCount];

// Writes one slot; false for an index out of range.
bool BindSlot(int index, SlotEntry entry);
SlotEntry GetSlot(int index);
// True when every one of the 81 slots holds an entry.
bool AllSlotsBound();
// Clears every slot (tests of the binding only).
void UnbindAllSlots();

// The calling task's error number as the last platform call left it.
int errnoGet();
void errnoSet(int value);
// Address of the calling task's error number (valid for the task's life).
int* errnoAddr();

namespace Detail {

inline thread_local int t_Errno = 0;

template <class T>
inline Word ToWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<Word>(value);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return 0;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<Word>(value);
  } else {
    static_assert(std::is_integral_v<T>, "slot arguments are integers or pointers");
    return static_cast<Word>(value);
  }
}

inline Word CallSlotWords(ESlot slot, const Word* args) {
  const SlotEntry entry = g_Slots[static_cast<int>(slot)];
  if (entry == nullptr) {
    t_Errno = ENOSYS;
    return -1;
  }
  const Word result = entry(args);
  const SlotEntry errnoEntry = g_Slots[static_cast<int>(ESlot::ErrnoGet)];
  t_Errno = errnoEntry != nullptr ? static_cast<int>(errnoEntry(nullptr)) : 0;
  return result;
}

template <class... A>
inline Word Call(ESlot slot, A... args) {
  if constexpr (sizeof...(A) == 0) {
    return CallSlotWords(slot, nullptr);
  } else {
    const Word words[sizeof...(A)] = {ToWord(args)...};
    return CallSlotWords(slot, words);
  }
}

}  // namespace Detail
}  // namespace Platform

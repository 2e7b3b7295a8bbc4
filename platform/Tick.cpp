#include "Tick.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

unsigned tickGet() { return static_cast<unsigned>(Call(ESlot::TickGet)); }
std::uint64_t tick64Get() { return static_cast<std::uint64_t>(Call(ESlot::Tick64Get)); }
STATUS clockGetTime(int clockId, Abi::STimeSpec* time) {
  return static_cast<STATUS>(Call(ESlot::ClockCtl, Abi::kClockGetTime, clockId, time));
}
std::uint64_t perfCounterGet() {
  std::uint64_t value = 0;
  Call(ESlot::ClockCtl, Abi::kClockPerfCounter, 0, &value);
  return value;
}
std::uint64_t perfCounterFrequency() {
  std::uint64_t value = 0;
  Call(ESlot::ClockCtl, Abi::kClockPerfFrequency, 0, &value);
  return value;
}

}  // namespace Platform

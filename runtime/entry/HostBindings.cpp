// Binding of the system-call slots by name, the host's services by number
// and the time base.
#include <cstdarg>
#include <cstring>

#include "CallError.h"
#include "ModuleEntry.h"
#include "Platform.h"

namespace ModuleEntry {

volatile std::uint32_t g_DebugSwitches[8] = {};
volatile std::uint32_t g_SecondSwitchBlock[8] = {};

int BindSystemCalls(const Platform::SHostSyscallRecord* records, std::size_t count) {
  // The binding list is the slot table, in its order.
  for (const Platform::SSlotInfo& slot : Platform::kSlotTable) {
    for (std::size_t i = 0; records != nullptr && i < count; ++i) {
      const char* name = records[i].name;
      if (name != nullptr && std::strcmp(name, slot.name) == 0) {
        Platform::BindSlot(slot.index, records[i].entry);
        break;
      }
    }
    if (Platform::GetSlot(slot.index) == nullptr) return -1;
  }
  return 0;
}

namespace {
Platform::Word Dyn(int service, Platform::Word a0 = 0, Platform::Word a1 = 0, Platform::Word a2 = 0,
                   Platform::Word a3 = 0, Platform::Word a4 = 0, Platform::Word a5 = 0) {
  return Platform::dynSyscallDispatch(service, a0, a1, a2, a3, a4, a5, 0, 0);
}
template <class T>
Platform::Word W(T* p) {
  return reinterpret_cast<Platform::Word>(p);
}
}  // namespace

int HostConsolePrintf(Platform::Word w0, Platform::Word w1, Platform::Word w2, Platform::Word w3, const char* format,
                      ...) {
  va_list args;
  va_start(args, format);
  const Platform::Word r = Dyn(Platform::kHostConsolePrint, w0, w1, w2, w3, W(format), W(&args));
  va_end(args);
  return static_cast<int>(r);
}

int HostRegisterErrorFlag() {
  return static_cast<int>(Dyn(Platform::kHostRegisterErrorFlag, W(g_DebugSwitches), W(g_SecondSwitchBlock),
                              W(&General::g_CallErrorConsoleCopy)));
}

int HostStartupSync(int value) { return static_cast<int>(Dyn(Platform::kHostStartupSync, 0, value)); }
int HostReadFpgaVersion(std::uint32_t* version) { return static_cast<int>(Dyn(Platform::kHostFpgaVersion, W(version))); }
int HostGetComUBRdetail(std::uint32_t recordId, const std::uint8_t** record, std::uint32_t* length) {
  return static_cast<int>(Dyn(Platform::kHostBoardRecord, recordId, W(record), W(length)));
}
int HostGetStartupStates(const std::uint8_t** states) {
  if (states == nullptr) return -1;
  *states = nullptr;
  const int r = static_cast<int>(Dyn(Platform::kHostStartupStates, W(states)));
  return r == 0 && *states != nullptr ? 0 : -1;
}
int HostBoardService(int request) { return static_cast<int>(Dyn(Platform::kHostBoardService, request)); }
int HostFreeBuffer(void* buffer) { return static_cast<int>(Dyn(Platform::kHostFrameGiveBack, W(buffer))); }
int HostService134() { return static_cast<int>(Dyn(Platform::kHostService134)); }
int HostService135() { return static_cast<int>(Dyn(Platform::kHostService135)); }
int HostService136() { return static_cast<int>(Dyn(Platform::kHostBoardService136)); }
int HostService138() { return static_cast<int>(Dyn(Platform::kHostService138)); }
int HostService139() { return static_cast<int>(Dyn(Platform::kHostService139)); }

volatile std::int32_t* HostConsoleCommandWord() {
  const Platform::Word r = Dyn(Platform::kHostConsoleCommandWord);
  return r == -1 || r == 0 ? nullptr : reinterpret_cast<volatile std::int32_t*>(r);
}

namespace {
std::uint64_t (*g_Counter)() = nullptr;
std::uint64_t g_Frequency = 0;
double g_Factor = 0.0;  // computed on the first call; a concurrent first call computes the same
}  // namespace

void SetPerformanceCounterForTest(std::uint64_t (*counter)(), std::uint64_t frequency) {
  g_Counter = counter;
  g_Frequency = frequency;
  g_Factor = 0.0;
}

std::uint64_t GetTimeBase() {
  if (g_Factor == 0.0) {
    const std::uint64_t frequency = g_Counter != nullptr ? g_Frequency : Platform::perfCounterFrequency();
    g_Factor = frequency != 0 ? 66670000.0 / static_cast<double>(frequency) : 0.0;
  }
  const std::uint64_t counter = g_Counter != nullptr ? g_Counter() : Platform::perfCounterGet();
  return static_cast<std::uint64_t>(static_cast<double>(counter) * g_Factor);
}

}  // namespace ModuleEntry

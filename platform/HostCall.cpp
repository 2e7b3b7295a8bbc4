#include "HostCall.h"

#include "Slots.h"

namespace Platform {

Word dynSyscallDispatch(int service, Word a0, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7) {
  return Detail::Call(ESlot::DynSyscallDispatchSimu, a0, a1, a2, a3, a4, a5, a6, a7, service);
}

int hostSettingGet(const char* key, char* buffer, int size) {
  return static_cast<int>(Detail::Call(ESlot::Sysctl, key, buffer, size));
}

}  // namespace Platform

#include "Select.h"

#include "Slots.h"

namespace Platform {

int select(int width, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout) {
  return static_cast<int>(Detail::Call(ESlot::Select, width, readFds, writeFds, exceptFds, timeout));
}

}  // namespace Platform

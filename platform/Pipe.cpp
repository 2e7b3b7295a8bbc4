#include "Pipe.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

STATUS pipeDevCreate(const char* name, int nMessages, int nBytes) {
  return static_cast<STATUS>(Call(ESlot::PipeDevCreate, name, nMessages, nBytes));
}
STATUS pipeDevDelete(const char* name, bool force) {
  return static_cast<STATUS>(Call(ESlot::PipeDevDelete, name, force ? 1 : 0));
}

}  // namespace Platform

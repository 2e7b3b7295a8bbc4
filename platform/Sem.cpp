#include "Sem.h"

#include "Slots.h"

namespace Platform {
namespace {
using Detail::Call;
SEM_ID Open(const char* name, int type, int initial, int options, int mode, void* context) {
  const Word r = Call(ESlot::SemOpen, name, type, initial, options, mode, context);
  return r == -1 ? 0 : r;  // an unbound slot answers -1
}
STATUS Ctl(SEM_ID id, Abi::ESemCtl command, Word a0 = 0, Word a1 = 0) {
  return static_cast<STATUS>(Call(ESlot::SemCtl, id, command, a0, a1));
}
}  // namespace

SEM_ID semBCreate(int options, int initialState) {
  return Open(nullptr, SEM_TYPE_BINARY, initialState, options, OM_CREATE, nullptr);
}
SEM_ID semMCreate(int options) { return Open(nullptr, SEM_TYPE_MUTEX, SEM_FULL, options, OM_CREATE, nullptr); }
SEM_ID semCCreate(int options, int initialCount) {
  return Open(nullptr, SEM_TYPE_COUNTING, initialCount, options, OM_CREATE, nullptr);
}
SEM_ID semOpen(const char* name, int type, int initialState, int options, int mode, void* context) {
  return Open(name, type, initialState, options, mode, context);
}
STATUS semClose(SEM_ID id) { return Ctl(id, Abi::kSemCtlClose); }
STATUS semUnlink(const char* name) {
  return static_cast<STATUS>(Call(ESlot::ObjUnlink, name, Abi::kClassSem));
}
STATUS semDelete(SEM_ID id) { return Ctl(id, Abi::kSemCtlDelete); }
STATUS semTake(SEM_ID id, int timeoutTicks) { return static_cast<STATUS>(Call(ESlot::SemTake, id, timeoutTicks)); }
STATUS semGive(SEM_ID id) { return static_cast<STATUS>(Call(ESlot::SemGive, id)); }
STATUS semFlush(SEM_ID id) { return Ctl(id, Abi::kSemCtlFlush); }
STATUS semEvStart(SEM_ID id, unsigned events, int options) {
  return Ctl(id, Abi::kSemCtlEvStart, static_cast<Word>(events), options);
}
STATUS semEvStop(SEM_ID id) { return Ctl(id, Abi::kSemCtlEvStop); }
int semCountGet(SEM_ID id) { return Ctl(id, Abi::kSemCtlCountGet); }

}  // namespace Platform

#include "MsgQ.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options) {
  return msgQOpen(nullptr, maxMsgs, maxMsgLength, options, OM_CREATE, nullptr);
}
MSG_Q_ID msgQOpen(const char* name, int maxMsgs, int maxMsgLength, int options, int mode, void* context) {
  const Word r = Call(ESlot::MsgQOpen, name, maxMsgs, maxMsgLength, options, mode, context);
  return r == -1 ? 0 : r;  // an unbound slot answers -1
}
STATUS msgQClose(MSG_Q_ID id) { return static_cast<STATUS>(Call(ESlot::ObjDelete, id, Abi::kObjClose)); }
STATUS msgQDelete(MSG_Q_ID id) { return static_cast<STATUS>(Call(ESlot::ObjDelete, id, Abi::kObjDelete)); }
STATUS msgQUnlink(const char* name) { return static_cast<STATUS>(Call(ESlot::ObjUnlink, name, Abi::kClassMsgQ)); }
STATUS msgQSend(MSG_Q_ID id, const void* buffer, std::size_t nBytes, int timeoutTicks, int priority) {
  return static_cast<STATUS>(Call(ESlot::MsgQSend, id, buffer, nBytes, timeoutTicks, priority));
}
int msgQReceive(MSG_Q_ID id, void* buffer, std::size_t maxNBytes, int timeoutTicks) {
  return static_cast<int>(Call(ESlot::MsgQReceive, id, buffer, maxNBytes, timeoutTicks));
}
int msgQNumMsgs(MSG_Q_ID id) {
  return static_cast<int>(Call(ESlot::ObjInfoGet, id, Abi::kInfoMsgQNumMsgs, nullptr, 0));
}
STATUS msgQInfoGet(MSG_Q_ID id, Abi::SMsgQInfo* info) {
  return static_cast<STATUS>(Call(ESlot::ObjInfoGet, id, Abi::kInfoMsgQ, info, sizeof(*info)));
}

}  // namespace Platform

// Message queues: bounded, unnamed or named; messages in arrival order, urgent
// ones to the head; send and receive with time-outs in ticks; close (this
// opener's use) versus delete (the queue and its name). A receive into a
// smaller buffer keeps the buffer's size of the message.
#pragma once

#include <cstddef>

#include "Types.h"

namespace Platform {

inline constexpr int MSG_Q_FIFO = Abi::kMsgQFifo;
inline constexpr int MSG_Q_PRIORITY = Abi::kMsgQPriority;
inline constexpr int MSG_PRI_NORMAL = Abi::kMsgPriNormal;
inline constexpr int MSG_PRI_URGENT = Abi::kMsgPriUrgent;

MSG_Q_ID msgQCreate(int maxMsgs, int maxMsgLength, int options);
// Named queue; mode OM_CREATE creates it when missing. 0 on failure.
MSG_Q_ID msgQOpen(const char* name, int maxMsgs, int maxMsgLength, int options, int mode,
                  void* context);
STATUS msgQClose(MSG_Q_ID id);
STATUS msgQDelete(MSG_Q_ID id);
STATUS msgQUnlink(const char* name);
STATUS msgQSend(MSG_Q_ID id, const void* buffer, std::size_t nBytes, int timeoutTicks, int priority);
// Bytes received, or ERROR.
int msgQReceive(MSG_Q_ID id, void* buffer, std::size_t maxNBytes, int timeoutTicks);
// Number of queued messages, or ERROR.
int msgQNumMsgs(MSG_Q_ID id);
STATUS msgQInfoGet(MSG_Q_ID id, Abi::SMsgQInfo* info);

}  // namespace Platform

// Message queues and shared regions. Failures answer -1 and leave a numeric
// reason as the calling task's error code (CTaskController::SetError):
// 1302 no memory for the name, 1500 count query failed, 1501 name too long,
// 1502 open/create failed, 1504 port open failed, 1505 port close failed,
// 1506 send failed, 1507 receive failed, 1508 not open, 1509 direction does
// not allow it; 1601 region name missing or too long, 1602 region create
// failed, 1604 region query failed, 1605 region not open.
// Time-outs of the queues are ticks (-1 for ever, 0 no wait).
#pragma once

#include <cstddef>
#include <cstdint>

#include "CMessagePort.h"
#include "CSharedData.h"
#include "NumToString.h"

namespace General {

// One pointer per message; the first 32-bit word of the pointed object is
// the send priority (1 urgent: to the head of the queue). Send and Receive
// answer 4 on success (the message is one native pointer).
class CMsgQueue {
 public:
  enum EDirection : std::int32_t { kReceive = 0, kSend = 1, kBoth = 2, kAsConstructed = 3 };

  CMsgQueue(std::uint8_t consumerId, std::uint8_t poolId);
  virtual ~CMsgQueue();
  CMsgQueue(const CMsgQueue&) = delete;
  CMsgQueue& operator=(const CMsgQueue&) = delete;

  // 0; 1510 when already open (no error code stored); -1.
  virtual int Open(const char* name, int direction, int messageLength, int maxMessages);
  virtual const char* GetName() const { return m_Name; }
  virtual int GetSize();
  virtual int Unused(int, int, int) { return -1; }
  // 4 (bytes sent) or -1.
  virtual int Send(const void* message, int ticks);
  // The received length (4) or -1; *receiver gets the pointer value.
  int Receive(void** receiver, int ticks);
  int GetNumMsgs();
  bool HasMessages() { return GetNumMsgs() > 0; }

 private:
  char* m_Name;
  std::int32_t m_Direction;
  std::int32_t m_MaxMessages;
  std::int32_t m_Open;
  std::int32_t m_TotalSize;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
  long m_Queue;
};

}  // namespace General

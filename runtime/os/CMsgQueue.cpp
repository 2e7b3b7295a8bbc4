#include "CMsgQueue.h"

#include <cstring>
#include <type_traits>

#include "CTaskController.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "MsgQ.h"
#include "SharedData.h"

namespace General {

namespace {
void SetError(int code) { CTaskController::GetInstance()->SetError(code); }
}  // namespace

CMsgQueue::CMsgQueue(std::uint8_t consumerId, std::uint8_t poolId)
    : m_Name(nullptr), m_Direction(kAsConstructed), m_MaxMessages(0), m_Open(0), m_TotalSize(0),
      m_ConsumerId(consumerId), m_PoolId(poolId), m_Queue(0) {}

CMsgQueue::~CMsgQueue() {
  if (m_Open != 0 && m_Queue != 0) Platform::msgQDelete(m_Queue);
  delete[] m_Name;
}

int CMsgQueue::Open(const char* name, int direction, int messageLength, int maxMessages) {
  if (m_Open != 0) return 1510;
  // A message is one native pointer, whatever length the caller names.
  if (messageLength < static_cast<int>(sizeof(void*))) messageLength = static_cast<int>(sizeof(void*));
  if (name != nullptr) {
    std::size_t n = std::strlen(name);
    if (n > 31) {
      SetError(1501);
      return -1;
    }
    char* copy = new (m_ConsumerId, m_PoolId) char[n + 1];
    if (copy == nullptr) {
      SetError(1302);
      return -1;
    }
    std::memcpy(copy, name, n + 1);
    delete[] m_Name;
    m_Name = copy;
    m_Queue = Platform::msgQOpen(name, maxMessages, messageLength, 0, Platform::OM_CREATE, nullptr);
  } else {
    m_Queue = Platform::msgQCreate(maxMessages, messageLength, 0);
  }
  if (m_Queue == 0) {
    SetError(1502);
    return -1;
  }
  m_TotalSize = messageLength * maxMessages;
  m_MaxMessages = maxMessages;
  m_Direction = direction;
  m_Open = 1;
  return 0;
}

int CMsgQueue::GetSize() {
  if (m_Open == 0) {
    SetError(1508);
    return -1;
  }
  return m_TotalSize;
}

int CMsgQueue::GetNumMsgs() {
  if (m_Open == 0) {
    SetError(1508);
    return -1;
  }
  return Platform::msgQNumMsgs(m_Queue);
}

int CMsgQueue::Send(const void* message, int ticks) {
  if (message == nullptr) return -1;
  if (m_Open != 0 && (m_Direction == kSend || m_Direction == kBoth)) {
    std::int32_t priority = 0;
    std::memcpy(&priority, message, sizeof(priority));
    const void* value = message;
    return Platform::msgQSend(m_Queue, &value, sizeof(value), ticks,
                              priority == 1 ? Platform::MSG_PRI_URGENT : Platform::MSG_PRI_NORMAL) == Platform::OK
               ? 4
               : -1;
  }
  if (m_Open != 0) {
    SetError(1509);
  } else if (m_Direction == kSend) {
    SetError(1508);
  } else {
    SetError(-1);
  }
  return -1;
}

int CMsgQueue::Receive(void** receiver, int ticks) {
  if (m_Open != 0 && (m_Direction == kReceive || m_Direction == kBoth)) {
    void* value = nullptr;
    int n = Platform::msgQReceive(m_Queue, &value, sizeof(value), ticks);
    if (receiver == nullptr) {
      AssertReport("(msgBuffer != NULL)", ".\\Src\\CMsgQueue", "General::CMsgQueue::Receive", 242);
      return -1;
    }
    *receiver = n > 0 ? value : nullptr;
    return n > 0 ? 4 : -1;
  }
  if (m_Open != 0) {
    SetError(1509);
  } else if (m_Direction == kReceive) {
    SetError(1508);
  } else {
    SetError(-1);
  }
  return -1;
}

}  // namespace General

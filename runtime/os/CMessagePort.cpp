#include "CMessagePort.h"

#include "CTaskController.h"
#include "CallError.h"
#include "MsgQ.h"

namespace General {

namespace {
void SetError(int code) { CTaskController::GetInstance()->SetError(code); }
}  // namespace

int CMessagePort::Open(const char* name, int messageSize, int messageCount, int options, int mode) {
  m_Queue = Platform::msgQOpen(name, messageCount, messageSize, options, mode, nullptr);
  if (m_Queue == 0) {
    SetError(1504);
    return -1;
  }
  return 0;
}

int CMessagePort::Close() {
  int rc = 0;
  if (m_Queue != 0 && Platform::msgQClose(m_Queue) != Platform::OK) {
    CallError(2651, 0, 200, ".\\Src\\CMessagePort(61)");
    SetError(1505);
    rc = -1;
  }
  m_Queue = 0;
  m_Reserved1 = m_Reserved2 = 0;
  return rc;
}

int CMessagePort::Send(const void* buffer, int length, int ticks, bool urgent) {
  if (m_Queue == 0) {
    SetError(1508);
    return -1;
  }
  if (buffer == nullptr || length < 0 ||
      Platform::msgQSend(m_Queue, buffer, static_cast<std::size_t>(length), ticks,
                         urgent ? Platform::MSG_PRI_URGENT : Platform::MSG_PRI_NORMAL) != Platform::OK) {
    SetError(1506);
    return -1;
  }
  return 0;
}

int CMessagePort::Receive(void* buffer, int maxLength, int ticks) {
  if (m_Queue == 0) {
    SetError(1508);
    return -1;
  }
  int n = buffer != nullptr && maxLength >= 0
              ? Platform::msgQReceive(m_Queue, buffer, static_cast<std::size_t>(maxLength), ticks)
              : -1;
  if (n < 0) {
    SetError(1507);
    return -1;
  }
  return n;
}

int CMessagePort::GetNumMsgs() {
  if (m_Queue == 0) {
    SetError(1508);
    return -1;
  }
  int n = Platform::msgQNumMsgs(m_Queue);
  if (n < 0) {
    SetError(1500);
    return -1;
  }
  return n;
}

}  // namespace General

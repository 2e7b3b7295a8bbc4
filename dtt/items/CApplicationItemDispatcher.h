// The application item dispatcher: requests and replies between the
// vulnerable and the safe process half over a pair of named message queues
// (at most 100 messages of at most 1024 bytes). A message starts with a
// 16-byte header: u32 sequence number (bit 31 set in replies), u32 message
// id, i32 start-up error state and i32 start-up error id of the replying half.
//
// A request whose message id has no handler at the receiver is answered with
// an error reply (message id kNoHandlerId, header only), and every wait has
// a limit: a request gives up after its time-out, a receive turn after its
// own. Any task may call Request (one request per dispatcher is in flight);
// the receive loop (ReceiveOne) runs in one task per dispatcher.
#pragma once

#include <cstdint>

#include "CBSemaphore.h"
#include "CMessagePort.h"

namespace FirmwareBase {

inline constexpr int kItemMessageMax = 1024;
inline constexpr int kItemHeaderSize = 16;
inline constexpr std::uint32_t kItemReplyBit = 0x80000000u;
// Message id of the error reply to a request without a handler.
inline constexpr std::uint32_t kNoHandlerId = 0xFFFFFFFFu;
inline constexpr int kDefaultRequestTimeoutMs = 10000;

// A handler of one message id. Handle may rewrite the message in place; the
// dispatcher sends it back as the reply.
class CApplicationItemHandler {
 public:
  virtual ~CApplicationItemHandler() = default;
  virtual int Handle(std::uint8_t* message, int length) {
    (void)message;
    (void)length;
    return 0;
  }
};

class CHandlerRegistry {
 public:
  static CHandlerRegistry* GetInstance();
  void Register(CApplicationItemHandler* handler, std::uint32_t messageId);
  // The newest handler registered for the id, or null.
  CApplicationItemHandler* Find(std::uint32_t messageId) const;

 private:
  struct SNode {
    std::uint32_t m_Id;
    CApplicationItemHandler* m_Handler;
    SNode* m_Next;
  };
  SNode* m_Head = nullptr;
};

class CApplicationItemDispatcher;

// The requesting side of one dispatcher.
class CRequestSide {
 public:
  explicit CRequestSide(CApplicationItemDispatcher* dispatcher);
  // Sends the request and waits (at most timeoutMs) for its reply, which is
  // copied back over the message; 0, or -1 (not sent, no reply in time, an
  // error reply, or a reply longer than the caller's buffer).
  int Request(std::uint8_t* message, int length, int timeoutMs = kDefaultRequestTimeoutMs);
  void ReplyArrived() { m_Reply.Give(); }

 private:
  CApplicationItemDispatcher* m_Dispatcher;
  General::CBSemaphore m_Reply{false};
  General::CBSemaphore m_Transaction{true};
};

class CApplicationItemDispatcher {
 public:
  // 0 vulnerable, 1 vulnerable string ids, 2 safe, 3 safe string ids.
  static CApplicationItemDispatcher* GetDispatcher(int type);

  explicit CApplicationItemDispatcher(int type);
  ~CApplicationItemDispatcher();

  int Send(std::uint8_t* message, int length);
  int Reply(std::uint8_t* message, int length);
  // One turn of the receive loop: waits at most timeoutMs for a message;
  // 0 when one was handled, -1 otherwise.
  int ReceiveOne(int timeoutMs = 1000);
  int Request(std::uint8_t* message, int length, int timeoutMs = kDefaultRequestTimeoutMs) {
    return m_Side != nullptr ? m_Side->Request(message, length, timeoutMs) : -1;
  }

  int GetType() const { return m_Type; }
  std::uint32_t GetLastSequence() const { return m_Sequence; }
  void SetLastSequence(std::uint32_t sequence) { m_Sequence = sequence; }

 private:
  friend class CRequestSide;
  int HandleRequest();

  std::uint32_t m_Sequence = 16;
  int m_Type;
  std::uint8_t m_Buffer[kItemMessageMax] = {};
  int m_Length = -1;
  // The last reply, kept apart from incoming requests.
  std::uint8_t m_ReplyBuffer[kItemMessageMax] = {};
  int m_ReplyLength = -1;
  CRequestSide* m_Side = nullptr;
  General::CMessagePort m_SendQueue;
  General::CMessagePort m_ReceiveQueue;
};

}  // namespace FirmwareBase

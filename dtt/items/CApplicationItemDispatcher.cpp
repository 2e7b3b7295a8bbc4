#include "CApplicationItemDispatcher.h"

#include <cstring>

#include "CStartupErrorHandler.h"
#include "CallError.h"
#include "DttRecords.h"
#include "MemMgmt.h"
#include "Types.h"

namespace FirmwareBase {

namespace {

constexpr int kConsumer = MemConsumer::APPLICATIONITEM;
constexpr int kPool = MemPool::NoDelete_C;
constexpr int kQueueDepth = 100;
// Queue sends wait at most this long for room (ticks of 1/60 s).
constexpr int kSendTicks = 5 * 60;

struct SQueues {
  const char* send;
  const char* receive;
};
constexpr SQueues kQueues[4] = {
    {"/vulnToSafeQueue", "/safeToVulnQueue"},
    {"/vulnToSafeStringIDQueue", "/safeToVulnStringIDQueue"},
    {"/safeToVulnQueue", "/vulnToSafeQueue"},
    {"/safeToVulnStringIDQueue", "/vulnToSafeStringIDQueue"},
};

int MsToTicks(int ms) { return ms < 0 ? -1 : (ms * 60 + 999) / 1000; }

}  // namespace

CHandlerRegistry* CHandlerRegistry::GetInstance() {
  static CHandlerRegistry* s_Instance = new (kConsumer, kPool) CHandlerRegistry();
  return s_Instance;
}

void CHandlerRegistry::Register(CApplicationItemHandler* handler, std::uint32_t messageId) {
  if (handler == nullptr) {
    CallError(5455, 0, 100, nullptr);
    return;
  }
  auto* node = new (kConsumer, kPool) SNode{messageId, handler, m_Head};
  if (node != nullptr) m_Head = node;
}

CApplicationItemHandler* CHandlerRegistry::Find(std::uint32_t messageId) const {
  for (SNode* n = m_Head; n != nullptr; n = n->m_Next)
    if (n->m_Id == messageId) return n->m_Handler;
  return nullptr;
}

CRequestSide::CRequestSide(CApplicationItemDispatcher* dispatcher) : m_Dispatcher(dispatcher) {
  if (dispatcher == nullptr) CallError(5458, 6, 100, nullptr);
}

int CRequestSide::Request(std::uint8_t* message, int length, int timeoutMs) {
  if (m_Dispatcher == nullptr) {
    CallError(5459, 6, 100, nullptr);
    return -1;
  }
  if (message == nullptr) {
    CallError(5461, 0, 100, nullptr);
    return -1;
  }
  if (length <= 0 || length > kItemMessageMax || length < kItemHeaderSize) {
    CallError(5460, 0, 100, nullptr);
    return -1;
  }
  if (m_Transaction.Take(timeoutMs) != 0) {
    CallError(5478, 6, 100, nullptr);
    return -1;
  }
  // A reply left over from an earlier request that gave up is not ours.
  while (m_Reply.Take(0) == 0) {
  }
  const std::uint32_t messageId = DttBytes::U32(message + 4);
  if (m_Dispatcher->Send(message, length) != 0) {
    CallError(5462, 0, 100, nullptr);
    m_Transaction.Give();
    return -1;
  }
  const std::uint32_t sequence = DttBytes::U32(message) | kItemReplyBit;
  int result = -1;
  for (;;) {
    if (m_Reply.Take(timeoutMs) != 0) {
      CallError(5463, 0, 100, "No reply to application item %u within %d ms", messageId, timeoutMs);
      break;
    }
    const int got = m_Dispatcher->m_ReplyLength;
    const std::uint8_t* reply = m_Dispatcher->m_ReplyBuffer;
    if (got < kItemHeaderSize || DttBytes::U32(reply) != sequence) continue;
    if (DttBytes::U32(reply + 4) == kNoHandlerId) {
      CallError(5468, 6, 100, "The peer has no handler for application item %u", messageId);
      break;
    }
    if (got > length) {
      CallError(5464, 0, 100, nullptr);
      break;
    }
    std::memcpy(message, reply, static_cast<std::size_t>(got));
    CStartupErrorHandler* errors = CStartupErrorHandler::GetInstance();
    if (errors->IsMergeSet())
      errors->Merge(static_cast<std::int32_t>(DttBytes::U32(message + 8)),
                    static_cast<std::int32_t>(DttBytes::U32(message + 12)));
    result = 0;
    break;
  }
  if (m_Transaction.Give() != 0) CallError(5479, 6, 100, nullptr);
  return result;
}

CApplicationItemDispatcher* CApplicationItemDispatcher::GetDispatcher(int type) {
  static CApplicationItemDispatcher* s_Dispatchers[4] = {};
  if (type < 0 || type > 3) {
    CallError(5477, 6, 100, nullptr);
    static CApplicationItemDispatcher* s_Other = new (kConsumer, kPool) CApplicationItemDispatcher(type);
    return s_Other;
  }
  if (s_Dispatchers[type] == nullptr) s_Dispatchers[type] = new (kConsumer, kPool) CApplicationItemDispatcher(type);
  return s_Dispatchers[type];
}

CApplicationItemDispatcher::CApplicationItemDispatcher(int type) : m_Type(type) {
  m_Side = new (kConsumer, kPool) CRequestSide(this);
  if (m_Side == nullptr) CallError(5471, 6, 100, nullptr);
  if (type < 0 || type > 3) {
    CallError(5472, 6, 100, nullptr);
    return;
  }
  if (m_SendQueue.Open(kQueues[type].send, kItemMessageMax, kQueueDepth, 0, Platform::OM_CREATE) != 0 ||
      m_ReceiveQueue.Open(kQueues[type].receive, kItemMessageMax, kQueueDepth, 0, Platform::OM_CREATE) != 0) {
    CallError(5474, 6, 100, nullptr);
  }
}

CApplicationItemDispatcher::~CApplicationItemDispatcher() {
  m_SendQueue.Close();
  m_ReceiveQueue.Close();
}

int CApplicationItemDispatcher::Send(std::uint8_t* message, int length) {
  if (message == nullptr) {
    CallError(5475, 0, 100, nullptr);
    return -1;
  }
  m_Sequence = m_Sequence >= 0x7FFFFFFFu ? 16 : m_Sequence + 1;
  DttBytes::Put32(message, m_Sequence);
  return m_SendQueue.Send(message, length, kSendTicks, false) == 0 ? 0 : -1;
}

int CApplicationItemDispatcher::Reply(std::uint8_t* message, int length) {
  if (message == nullptr) {
    CallError(5476, 0, 100, nullptr);
    return -1;
  }
  DttBytes::Put32(message, DttBytes::U32(message) | kItemReplyBit);
  return m_SendQueue.Send(message, length, kSendTicks, false) == 0 ? 0 : -1;
}

int CApplicationItemDispatcher::ReceiveOne(int timeoutMs) {
  if (m_Side == nullptr) return -1;
  const int got = m_ReceiveQueue.Receive(m_Buffer, kItemMessageMax, MsToTicks(timeoutMs));
  if (got < 0 || got > kItemMessageMax) return -1;
  m_Length = got;
  if (got >= 4 && (DttBytes::U32(m_Buffer) & kItemReplyBit) != 0) {
    std::memcpy(m_ReplyBuffer, m_Buffer, static_cast<std::size_t>(got));
    m_ReplyLength = got;
    m_Side->ReplyArrived();
    return 0;
  }
  return HandleRequest();
}

int CApplicationItemDispatcher::HandleRequest() {
  if (m_Length < kItemHeaderSize) {
    CallError(5467, 0, 100, nullptr);
    return -1;
  }
  std::uint8_t* message = m_Buffer;
  const std::uint32_t messageId = DttBytes::U32(message + 4);
  CApplicationItemHandler* handler = CHandlerRegistry::GetInstance()->Find(messageId);
  int length = m_Length;
  if (handler == nullptr) {
    // Without a handler the sender still gets an answer: an error reply.
    CallError(5468, 6, 100, "No handler for application item %u", messageId);
    DttBytes::Put32(message + 4, kNoHandlerId);
    length = kItemHeaderSize;
  } else {
    handler->Handle(message, length);
  }
  CStartupErrorHandler* errors = CStartupErrorHandler::GetInstance();
  if (!errors->IsMergeSet()) {
    DttBytes::Put32(message + 8, static_cast<std::uint32_t>(errors->GetState()));
    DttBytes::Put32(message + 12, static_cast<std::uint32_t>(errors->GetErrorId()));
  }
  return Reply(message, length);
}

}  // namespace FirmwareBase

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

void CSharedData::Fail(int code) {
  m_Address = nullptr;
  m_Size = 0;
  SetError(code);
}

int CSharedData::Open(const char* name, std::size_t size, void** address, bool* created, bool option) {
  if (name == nullptr || std::strlen(name) >= 32) {
    Fail(1601);
    return -1;
  }
  if (m_Open) {
    if (m_Address == nullptr) {
      Fail(1605);
      return -1;
    }
    if (address != nullptr) *address = m_Address;
    if (created != nullptr) *created = m_Created;
    return 0;
  }
  void* mapped = nullptr;
  Platform::SD_ID id = Platform::sdOpen(name, 0, 0, size, 0, Platform::SD_ATTR_RW, &mapped);
  if (id != 0 && mapped != nullptr) {
    m_Region = id;
    m_Address = mapped;
    m_Open = true;
    m_Created = false;
    m_Size = 0;
  } else {
    id = Platform::sdOpen(name, option ? 2 : 1, Platform::OM_CREATE, size, 0, Platform::SD_ATTR_RW, &mapped);
    if (id == 0 || mapped == nullptr) {
      Fail(1602);
      return -1;
    }
    Platform::Abi::SSdInfo info{};
    if (Platform::sdInfoGet(id, &info) != Platform::OK) {
      Fail(1604);
      return -1;
    }
    m_Region = id;
    m_Address = mapped;
    m_Open = true;
    m_Created = true;
    m_Size = static_cast<std::size_t>(info.size);
  }
  if (address != nullptr) *address = m_Address;
  if (created != nullptr) *created = m_Created;
  return 0;
}

std::size_t CSharedData::GetSize() {
  if (!m_Open || m_Region == 0) {
    Fail(1605);
    return 0;
  }
  Platform::Abi::SSdInfo info{};
  if (Platform::sdInfoGet(m_Region, &info) != Platform::OK) {
    Fail(1604);
    return 0;
  }
  m_Size = static_cast<std::size_t>(info.size);
  return m_Size;
}

namespace {
template <typename U>
char* UnsignedText(U value, char* buffer) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int i = 0;
  while (n > 0) buffer[i++] = digits[--n];
  buffer[i] = 0;
  return buffer;
}

template <typename S>
char* SignedText(S value, char* buffer) {
  if (value >= 0) return UnsignedText(static_cast<std::make_unsigned_t<S>>(value), buffer);
  // Negative arithmetic, so that the most negative value converts.
  char digits[24];
  int n = 0;
  while (value != 0) {
    digits[n++] = static_cast<char>('0' - value % 10);
    value /= 10;
  }
  int i = 0;
  buffer[i++] = '-';
  while (n > 0) buffer[i++] = digits[--n];
  buffer[i] = 0;
  return buffer;
}

template <typename V>
bool RadixRefused(V value, char* buffer, int radix) {
  if (value == 0) {
    std::strcpy(buffer, "0");
    return true;
  }
  if (radix != 10) {
    std::strcpy(buffer, "radix must be 10");
    return true;
  }
  return false;
}
}  // namespace

char* UIntToString(std::uint32_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : UnsignedText(value, buffer);
}
char* IntToString(std::int32_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : SignedText(value, buffer);
}
char* UInt64ToString(std::uint64_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : UnsignedText(value, buffer);
}
char* Int64ToString(std::int64_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : SignedText(value, buffer);
}

}  // namespace General

#include "CSocket.h"

#include <cerrno>
#include <cstring>

#include "CallError.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "Pipe.h"
#include "Select.h"
#include "Slots.h"
#include "Socket.h"

namespace General {

namespace {
void Report(int errorId) { CallError(errorId, 0, 100, " "); }

Platform::sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  Platform::sockaddr_in a{};
  a.sin_len = 16;
  a.sin_family = Platform::AF_INET;
  a.sin_port = Platform::htons(port);
  a.sin_addr.s_addr = Platform::htonl(address);
  return a;
}
}  // namespace

// One queued part of an asynchronous send: a copy of the bytes still to go.
struct CSocket::SAsyncSend {
  std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  std::uint32_t sent = 0;
  bool failed = false;
  SAsyncSend* next = nullptr;

  SAsyncSend(const void* data, std::uint32_t n) {
    if (data == nullptr || n == 0) {
      Report(3164);
      failed = true;
      return;
    }
    bytes = new (MemConsumer::MEM_OSWRAPPER, MemPool::FixedBlock_C) std::uint8_t[n];
    if (bytes == nullptr) {
      CallError(3165, 0, 100, "size=%d", static_cast<int>(n));
      failed = true;
      return;
    }
    std::memcpy(bytes, data, n);
    size = n;
  }
  ~SAsyncSend() {
    delete next;
    delete[] bytes;
  }
  bool IsComplete() const { return sent == size; }
  bool Continue(CSocket& socket) {
    if (failed) return false;
    if (sent >= size) {
      Report(3166);
      return false;
    }
    return socket.SendPart(bytes, size, sent);
  }
  void Append(SAsyncSend* record) {
    if (record == nullptr) return;
    SAsyncSend* last = this;
    while (last->next != nullptr) last = last->next;
    last->next = record;
  }
};

CSocket::CSocket() : m_Descriptor(-1), m_State(kClosed), m_AsyncSend(nullptr) {}

CSocket::CSocket(CSocket&& other) noexcept : CSocket() { TakeOver(other); }

CSocket::~CSocket() {
  if (m_Descriptor >= 0) Close();
  FreeAsync();
}

void CSocket::FreeAsync() {
  delete m_AsyncSend;
  m_AsyncSend = nullptr;
}

void CSocket::TakeOver(CSocket& other) {
  m_Descriptor = other.m_Descriptor;
  m_State = other.m_State;
  other.m_Descriptor = -1;
  other.m_State = kClosed;
}

bool CSocket::Create() {
  if (m_State != kClosed) {
    Report(3167);
    return false;
  }
  int fd = Platform::socket(Platform::AF_INET, Platform::SOCK_STREAM, 0);
  if (fd < 0) {
    Report(3168);
    return false;
  }
  m_Descriptor = fd;
  m_State = kCreated;
  return true;
}

bool CSocket::SetKeepAlive(bool on) {
  if (m_Descriptor < 0) {
    Report(3169);
    return false;
  }
  int v = on ? 1 : 0;
  if (Platform::setsockopt(m_Descriptor, Platform::SOL_SOCKET, Platform::SO_KEEPALIVE, &v, 4) != Platform::OK) {
    Report(3170);
    return false;
  }
  return true;
}

bool CSocket::SetNoDelay(bool on) {
  if (m_Descriptor < 0) return false;
  int v = on ? 1 : 0;
  return Platform::setsockopt(m_Descriptor, Platform::IPPROTO_TCP, Platform::TCP_NODELAY, &v, 4) == Platform::OK;
}

bool CSocket::SetNonBlocking(bool on) {
  if (m_Descriptor < 0) {
    Report(3171);
    return false;
  }
  int v = on ? 1 : 0;
  if (Platform::ioctl(m_Descriptor, Platform::FIONBIO, &v) < 0) {
    Report(3172);
    return false;
  }
  return true;
}

bool CSocket::SetNonBlockingValue(bool flag, std::uint32_t value) {
  if (m_Descriptor < 0) return false;
  int v = flag ? static_cast<int>(value) : 0;
  return Platform::ioctl(m_Descriptor, Platform::FIONBIO, &v) >= 0;
}

bool CSocket::Listen(std::uint16_t port, int backlog, std::uint32_t address) {
  if (m_State == kClosed && !Create()) return false;
  if (m_State != kCreated) {
    Report(3173);
    return false;
  }
  int one = 1;
  Platform::setsockopt(m_Descriptor, Platform::SOL_SOCKET, Platform::SO_REUSEADDR, &one, 4);
  Platform::sockaddr_in a = MakeAddress(address, port);
  if (Platform::bind(m_Descriptor, reinterpret_cast<Platform::sockaddr*>(&a), 16) != Platform::OK) {
    Report(3174);
    return false;
  }
  if (Platform::listen(m_Descriptor, backlog & 0xFFFF) != Platform::OK) {
    Report(3175);
    return false;
  }
  m_State = kListening;
  return true;
}

bool CSocket::Accept(CSocket& client, std::uint32_t* peerAddress) {
  if (m_State != kListening) {
    Report(3176);
    return false;
  }
  if (client.m_State != kClosed) {
    Report(3177);
    return false;
  }
  Platform::sockaddr_in a{};
  int length = 16;
  int fd = Platform::accept(m_Descriptor, reinterpret_cast<Platform::sockaddr*>(&a), &length);
  if (fd < 0) {
    int e = Platform::errnoGet();
    if (e == EWOULDBLOCK || e == EAGAIN) return false;  // nothing pending on a non-blocking socket
    Report(3178);
    return false;
  }
  client.m_Descriptor = fd;
  client.m_State = kConnected;
  if (peerAddress != nullptr) *peerAddress = Platform::ntohl(a.sin_addr.s_addr);
  return true;
}

bool CSocket::Connect(std::uint32_t address, std::uint16_t port) {
  if (m_State == kClosed && !Create()) return false;
  if (m_State != kCreated && m_State != kConnecting) {
    Report(3179);
    return false;
  }
  Platform::sockaddr_in a = MakeAddress(address, port);
  if (Platform::connect(m_Descriptor, reinterpret_cast<Platform::sockaddr*>(&a), 16) == Platform::OK) {
    m_State = kConnected;
    return true;
  }
  int e = Platform::errnoGet();
  if (e == 0 || e == EINPROGRESS || e == EALREADY) {
    m_State = kConnecting;
    return false;
  }
  if (e == EISCONN) {
    m_State = kConnected;
    return true;
  }
  Report(3180);
  return false;
}

bool CSocket::Close() {
  if (m_State == kClosed) {
    Report(3181);
    return false;
  }
  Platform::shutdown(m_Descriptor, Platform::SHUT_RDWR);
  Platform::close(m_Descriptor);
  m_Descriptor = -1;
  m_State = kClosed;
  FreeAsync();
  return true;
}

std::uint32_t CSocket::Receive(void* buffer, std::uint32_t length, bool& peerClosed, bool waitAll) {
  peerClosed = false;
  if (buffer == nullptr || length == 0) {
    Report(3182);
    return 0;
  }
  if (m_State != kConnected) {
    Report(3183);
    return 0;
  }
  std::uint32_t total = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (;;) {
    long n = Platform::recv(m_Descriptor, bytes + total, length - total, 0);
    if (n <= 0) {
      peerClosed = true;
      return total;
    }
    total += static_cast<std::uint32_t>(n);
    if (!waitAll || total >= length) return total;
  }
}

bool CSocket::SendPart(const void* buffer, std::uint32_t length, std::uint32_t& offset) {
  if (buffer == nullptr || length == 0) {
    Report(3184);
    return false;
  }
  if (m_State != kConnected) {
    Report(3185);
    return false;
  }
  if (offset >= length) return true;
  long n = Platform::send(m_Descriptor, static_cast<const std::uint8_t*>(buffer) + offset, length - offset,
                          Platform::Abi::kMsgNoSignal);
  if (n < 0) {
    int e = Platform::errnoGet();
    if (e == EWOULDBLOCK || e == EAGAIN) return true;  // nothing taken now
    Report(3186);
    return false;
  }
  offset += static_cast<std::uint32_t>(n);
  return true;
}

bool CSocket::Send(const void* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) {
    Report(3187);
    return false;
  }
  if (m_State != kConnected) {
    Report(3188);
    return false;
  }
  std::uint32_t sent = 0;
  while (sent < length) {
    long n = Platform::send(m_Descriptor, static_cast<const std::uint8_t*>(buffer) + sent, length - sent,
                            Platform::Abi::kMsgNoSignal);
    if (n <= 0) {
      Report(3189);
      return false;
    }
    sent += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool CSocket::SendAsync(const void* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) {
    Report(3190);
    return false;
  }
  if (m_State != kConnected) {
    Report(3191);
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t offset = 0;
  if (m_AsyncSend == nullptr) {
    if (!SendPart(bytes, length, offset)) return false;
    if (offset == length) return true;
  }
  auto* record = new (MemConsumer::MEM_OSWRAPPER, MemPool::FixedBlock_C) SAsyncSend(bytes + offset, length - offset);
  if (record == nullptr || record->failed) {
    Report(3192);
    delete record;
    return false;
  }
  if (m_AsyncSend == nullptr) {
    m_AsyncSend = record;
  } else {
    m_AsyncSend->Append(record);
  }
  return true;
}

bool CSocket::ContinueSendAsync() {
  if (m_AsyncSend == nullptr) return false;
  while (m_AsyncSend != nullptr) {
    if (!m_AsyncSend->Continue(*this)) return false;
    if (!m_AsyncSend->IsComplete()) return true;
    SAsyncSend* done = m_AsyncSend;
    m_AsyncSend = done->next;
    done->next = nullptr;
    delete done;
  }
  return true;
}

}  // namespace General

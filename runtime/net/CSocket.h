// General::CSocket: IPv4 TCP socket (listen, accept, connect, receive, send)
// with an asynchronous send that queues what the peer cannot take at once
// and finishes it when the socket becomes writable (ContinueSendAsync).
// Addresses and ports are in host byte order. States: 0 closed, 1 created,
// 2 listening, 3 connection in progress, 4 connected. Failures are reported
// through CallError (response 0, severity 100) and answer false. A socket is
// used by one task at a time.
#pragma once

#include <cstdint>

#include "ISelectable.h"

namespace General {

class CSocket : public ISelectable {
 public:
  enum EState : std::int32_t { kClosed = 0, kCreated = 1, kListening = 2, kConnecting = 3, kConnected = 4 };

  CSocket();
  CSocket(CSocket&& other) noexcept;
  ~CSocket() override;
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  int GetDescriptor() const override { return m_Descriptor; }
  std::int32_t GetState() const { return m_State; }
  bool HasPendingSend() const { return m_AsyncSend != nullptr; }
  void TakeOver(CSocket& other);

  bool Create();
  bool SetKeepAlive(bool on);
  bool SetNoDelay(bool on);
  bool SetNonBlocking(bool on);
  bool SetNonBlockingValue(bool flag, std::uint32_t value);
  bool Listen(std::uint16_t port, int backlog, std::uint32_t address = 0);
  bool Accept(CSocket& client, std::uint32_t* peerAddress);
  bool Connect(std::uint32_t address, std::uint16_t port);
  bool Close();
  // Bytes received; peerClosed when the peer closed or the receive failed.
  std::uint32_t Receive(void* buffer, std::uint32_t length, bool& peerClosed, bool waitAll);
  bool SendPart(const void* buffer, std::uint32_t length, std::uint32_t& offset);
  bool Send(const void* buffer, std::uint32_t length);
  bool SendAsync(const void* buffer, std::uint32_t length);
  bool ContinueSendAsync();

 private:
  struct SAsyncSend;
  void FreeAsync();

  int m_Descriptor;
  std::int32_t m_State;
  SAsyncSend* m_AsyncSend;
};

}  // namespace General

#include "CPipeEvent.h"
#include "CSelector.h"

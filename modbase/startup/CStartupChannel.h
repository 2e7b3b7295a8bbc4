// CStartupChannel: one UDP socket of the start-up protocol. The module's
// client binds it to its own address and port (5656 or 5657) and connects it
// to the main board's port 5656; the main board's server binds an
// unconnected channel and answers each sender. Addresses are IPv4 in host
// byte order. One task uses a channel at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CStartupMsg.h"

namespace KOR_COM::ModBase {

class CStartupChannel {
 public:
  static constexpr std::size_t kBufferSize = 1024;
  static constexpr std::uint16_t kServerPort = 5656;

  CStartupChannel() = default;
  ~CStartupChannel();
  CStartupChannel(const CStartupChannel&) = delete;
  CStartupChannel& operator=(const CStartupChannel&) = delete;

  // Binds to the local address and port and, with a remote address and a
  // non-zero remote port, connects to them. 0, or -1 (what was made is
  // freed). A ready channel answers 0 at once.
  int Create(std::uint32_t localAddress, std::uint16_t localPort, std::uint32_t remoteAddress,
             std::uint16_t remotePort);
  // To the connected peer; 0 when the whole message left, else -1 (error 1452).
  int Send(const CStartupMsg& message);
  // On an unconnected channel: to the given address and port.
  int SendTo(const CStartupMsg& message, std::uint32_t address, std::uint16_t port);
  // One datagram, waiting up to waitMs (0: only what is there). 0 with a
  // message (the caller deletes it); -2 when nothing usable came within the
  // wait (datagrams of another sender than the connected peer are dropped
  // and counted, and the wait goes on); -1 on a socket error (error 1453) or
  // when the datagram holds no message. The sender's address and port are
  // given when asked for.
  int Receive(CStartupMsg*& message, int waitMs, std::uint32_t* fromAddress = nullptr,
              std::uint16_t* fromPort = nullptr);
  // 1 when a datagram waits, 0 when none came within waitMs, -1 on error.
  int WaitReadable(int waitMs);
  void Close();

  bool IsReady() const { return m_Ready; }
  bool IsConnected() const { return m_Connected; }
  // Datagrams dropped because another sender than the peer sent them.
  unsigned long GetForeignDatagrams() const { return m_Foreign; }

 private:
  int SendBytes(const CStartupMsg& message, const void* to);

  int m_Socket = -1;
  bool m_Connected = false;
  bool m_Ready = false;
  std::uint32_t m_RemoteAddress = 0;
  std::uint16_t m_RemotePort = 0;
  unsigned long m_Foreign = 0;
  std::unique_ptr<std::uint8_t[]> m_ReceiveBuffer;
};

}  // namespace KOR_COM::ModBase

// CTimeSyncTunnel: the UDP channel (port 13173, 109-byte datagrams) over
// which the main board sends its time-synchronisation messages and the
// system-time task asks for parameters. Only datagrams from the main board's
// address are taken: anything else could set the clock.
#pragma once

#include <cstddef>
#include <cstdint>

class CTimeSyncTunnel {
 public:
  static constexpr std::uint16_t kPort = 13173;
  static constexpr std::size_t kDatagramSize = 109;

  static CTimeSyncTunnel* GetInstance();

  // Binds the UDP socket to port 13173 and takes the main board's address
  // from the IP configuration; 0 or -1.
  int Open();
  // > 0 when data is ready, 0 on time-out, < 0 on error.
  int WaitForData(long seconds, long microseconds);
  // Reads datagrams until one of exactly 109 bytes from the main board
  // arrives; 0, or -1 when the receive fails.
  int Receive(std::uint8_t (&datagram)[kDatagramSize]);
  // One datagram to the main board's port 13173; 0 when all 109 bytes left.
  int Send(const std::uint8_t (&datagram)[kDatagramSize]);
  void Close();

  bool IsOpen() const { return m_Socket >= 0; }
  std::uint32_t GetPeerAddress() const { return m_Peer; }
  // Number of datagrams refused (wrong size or sender).
  unsigned long GetRefused() const { return m_Refused; }

 private:
  CTimeSyncTunnel() = default;

  int m_Socket = -1;
  std::uint32_t m_Peer = 0;
  unsigned long m_Refused = 0;
  bool m_Reported = false;  // a failing open is reported once, then retried quietly
};

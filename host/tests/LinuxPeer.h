// A peer outside the module: plain Linux sockets of the test process.
#pragma once

#include <string>

namespace HostTest {
// Connects over TCP to address:port, sends text, closes; false on failure.
bool SendOverTcp(const char* address, int port, const std::string& text);
// Creates a symbolic link at linkPath pointing to target.
bool MakeSymlink(const std::string& target, const std::string& linkPath);
bool HostFileExists(const std::string& path);

// A UDP socket of the test process bound to address (any port).
class CUdpPeer {
 public:
  explicit CUdpPeer(const char* address);
  ~CUdpPeer();
  CUdpPeer(const CUdpPeer&) = delete;
  CUdpPeer& operator=(const CUdpPeer&) = delete;
  int Port() const { return m_Port; }
  // The source address of the next datagram, "" when none came within 5 s.
  std::string ReceiveSource();

 private:
  int m_Fd = -1;
  int m_Port = 0;
};
}  // namespace HostTest

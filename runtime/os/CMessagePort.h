// General::CMessagePort: a named message queue for messages of any length.
// Failures answer -1 and store a reason as the calling task's error code
// (1504 open, 1505 close, 1506 send, 1507 receive, 1500 count, 1508 not open).
#pragma once

#include <cstdint>

namespace General {

// Messages of any length.
class CMessagePort {
 public:
  CMessagePort() = default;
  ~CMessagePort() { Close(); }
  CMessagePort(const CMessagePort&) = delete;
  CMessagePort& operator=(const CMessagePort&) = delete;

  int Open(const char* name, int messageSize, int messageCount, int options, int mode);
  int Close();
  bool IsOpen() const { return m_Queue != 0; }
  int Send(const void* buffer, int length, int ticks, bool urgent);
  int Receive(void* buffer, int maxLength, int ticks);
  int GetNumMsgs();

 private:
  long m_Queue = 0;
  std::uint32_t m_Reserved1 = 0;
  std::uint32_t m_Reserved2 = 0;
};

}  // namespace General

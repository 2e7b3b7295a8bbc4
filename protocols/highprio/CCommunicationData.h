// KOR_COM::HighPrioAPI::CCommunicationData: one message of a high-priority
// channel over a caller's buffer that starts with room for the 20-byte
// channel header. It does not own the buffer. A sender passes the whole
// buffer (header room + payload) and its length; a listener gets the received
// frame, header first. GetData and GetLength give the payload behind the
// header (null and 0 when the buffer is not longer than the header).
#pragma once

#include <cstdint>

#include "CChannelHeader.h"

namespace KOR_COM::HighPrioAPI {

class CCommunicationData {
 public:
  CCommunicationData(std::uint32_t protocolId, std::uint8_t* buffer, std::uint32_t length)
      : m_ProtocolId(protocolId), m_Buffer(buffer), m_Length(length) {}

  std::uint32_t GetProtocolId() const { return m_ProtocolId; }
  std::uint8_t* GetData() const { return m_Length > kChannelHeaderSize ? m_Buffer + kChannelHeaderSize : nullptr; }
  std::uint32_t GetLength() const {
    return m_Length > kChannelHeaderSize ? m_Length - static_cast<std::uint32_t>(kChannelHeaderSize) : 0;
  }
  // The whole buffer, header room first, and its length.
  std::uint8_t* GetBuffer() const { return m_Buffer; }
  std::uint32_t GetTotalLength() const { return m_Length; }

 private:
  std::uint32_t m_ProtocolId;
  std::uint8_t* m_Buffer;
  std::uint32_t m_Length;
};

}  // namespace KOR_COM::HighPrioAPI

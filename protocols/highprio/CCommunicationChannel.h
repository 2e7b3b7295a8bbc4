// KOR_COM::HighPrioAPI::CCommunicationChannel: one high-priority channel
// (module id, channel id, protocol id) between the module and the main
// board, made by CreateChannel. Send writes the channel header into the 20
// free bytes in front of the message's payload and sends the whole frame;
// received data frames of the channel go to its listener. Channels live for
// the process. Send may be called from any task.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "CCommunicationData.h"
#include "IChannelListener.h"

namespace KOR_COM::HighPrioAPI {

// Where a channel's frames go (the channel manager's socket, a test's peer).
class IFrameSender {
 public:
  virtual ~IFrameSender() = default;
  // True when the whole frame went out.
  virtual bool SendFrame(const std::uint8_t* frame, std::size_t size) = 0;
};

class CCommunicationChannel {
 public:
  CCommunicationChannel(IFrameSender& sender, std::uint32_t moduleId, std::uint32_t channelId,
                        std::uint32_t protocolId, IChannelListener* listener);
  CCommunicationChannel(const CCommunicationChannel&) = delete;
  CCommunicationChannel& operator=(const CCommunicationChannel&) = delete;

  // True when the whole frame went out. Refused (false, counted as failed):
  // no buffer, a length not above the header's 20 bytes or above
  // kMaxChannelFrameSize, a protocol id other than the channel's.
  bool Send(CCommunicationData& message);

  std::uint32_t GetModuleId() const { return m_ModuleId; }
  std::uint32_t GetChannelId() const { return m_ChannelId; }
  std::uint32_t GetProtocolId() const { return m_ProtocolId; }
  IChannelListener* GetListener() const { return m_Listener; }

  std::uint32_t GetSentFrames() const { return m_Sent.load(); }
  std::uint32_t GetFailedFrames() const { return m_Failed.load(); }
  std::uint32_t GetReceivedFrames() const { return m_Received.load(); }

  // The manager task hands a received data frame of this channel to its listener.
  void Deliver(CCommunicationData& message);

 private:
  IFrameSender& m_Sender;
  const std::uint32_t m_ModuleId;
  const std::uint32_t m_ChannelId;
  const std::uint32_t m_ProtocolId;
  IChannelListener* const m_Listener;
  std::atomic<std::uint32_t> m_Sent{0};
  std::atomic<std::uint32_t> m_Failed{0};
  std::atomic<std::uint32_t> m_Received{0};
};

}  // namespace KOR_COM::HighPrioAPI

// MMS::Goose::CGooseChannel: one of the two GOOSE channels (module id,
// channel id, protocol id) around its high-priority channel object, which it
// does not own. Send hands a whole frame (20 free bytes, then the payload)
// to the channel, up to kSendAttempts times: subscription data blocks again
// at once (pause 0), the GI request and the publication status after a
// pause of 1 system clock tick. A frame that fails every attempt is given up
// silently; the next change or status period sends again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CCommunicationChannel.h"

namespace MMS::Goose {

class CGooseChannel {
 public:
  static constexpr int kSendAttempts = 6;

  CGooseChannel(std::uint32_t moduleId, std::uint32_t channelId, KOR_COM::HighPrioAPI::CCommunicationChannel* channel,
                std::uint32_t protocolId)
      : m_ModuleId(moduleId), m_ChannelId(channelId), m_Channel(channel), m_ProtocolId(protocolId) {}

  std::uint32_t GetModuleId() const { return m_ModuleId; }
  std::uint32_t GetChannelId() const { return m_ChannelId; }
  KOR_COM::HighPrioAPI::CCommunicationChannel* GetChannel() const { return m_Channel; }
  std::uint32_t GetProtocolId() const { return m_ProtocolId; }

  // True when an attempt sent the whole frame.
  bool Send(std::uint8_t* frame, std::size_t size, int pauseTicks) const;

 private:
  std::uint32_t m_ModuleId;
  std::uint32_t m_ChannelId;
  KOR_COM::HighPrioAPI::CCommunicationChannel* m_Channel;
  std::uint32_t m_ProtocolId;
};

}  // namespace MMS::Goose

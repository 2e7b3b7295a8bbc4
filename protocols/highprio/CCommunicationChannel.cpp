#include "CCommunicationChannel.h"


namespace KOR_COM::HighPrioAPI {

CCommunicationChannel::CCommunicationChannel(IFrameSender& sender, std::uint32_t moduleId,
                                             std::uint32_t channelId, std::uint32_t protocolId,
                                             IChannelListener* listener)
    : m_Sender(sender), m_ModuleId(moduleId), m_ChannelId(channelId), m_ProtocolId(protocolId), m_Listener(listener) {}

bool CCommunicationChannel::Send(CCommunicationData& message) {
  const std::uint32_t length = message.GetTotalLength();
  if (message.GetBuffer() == nullptr || length <= kChannelHeaderSize || length > kMaxChannelFrameSize ||
      message.GetProtocolId() != m_ProtocolId) {
    ++m_Failed;
    return false;
  }
  SChannelHeader header;
  header.totalLength = length;
  header.kind = kFrameKindData;
  header.moduleId = m_ModuleId;
  header.channelId = m_ChannelId;
  header.protocolId = m_ProtocolId;
  WriteChannelHeader(message.GetBuffer(), header);
  if (!m_Sender.SendFrame(message.GetBuffer(), length)) {
    ++m_Failed;
    return false;
  }
  ++m_Sent;
  return true;
}

void CCommunicationChannel::Deliver(CCommunicationData& message) {
  ++m_Received;
  if (m_Listener != nullptr) m_Listener->DataIndication(*this, message);
}

}  // namespace KOR_COM::HighPrioAPI

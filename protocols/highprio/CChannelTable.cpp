#include "CChannelTable.h"

#include <cstring>

#include "CallError.h"
#include "MemMgmt.h"

namespace KOR_COM::HighPrioAPI {

CCommunicationChannel* CChannelTable::Open(std::uint32_t moduleId, std::uint32_t channelId, std::uint32_t protocolId,
                                           int consumer, int pool, IChannelListener* listener) {
  m_Lock.Take(-1);
  CCommunicationChannel* channel = nullptr;
  if (m_ChannelCount < kMaxChannels && Find(moduleId, channelId, protocolId) == nullptr) {
    channel = new (consumer, pool) CCommunicationChannel(m_Sender, moduleId, channelId, protocolId, listener);
    if (channel != nullptr) m_Channels[m_ChannelCount++] = channel;
  }
  m_Lock.Give();
  return channel;
}

CCommunicationChannel* CChannelTable::Find(std::uint32_t moduleId, std::uint32_t channelId,
                                           std::uint32_t protocolId) {
  for (int i = 0; i < m_ChannelCount; ++i) {
    CCommunicationChannel* c = m_Channels[i];
    if (c->GetModuleId() == moduleId && c->GetChannelId() == channelId && c->GetProtocolId() == protocolId) return c;
  }
  return nullptr;
}

void CChannelTable::Refuse(std::size_t size, const char* sender, const char* why) {
  ++m_Received;
  const std::uint32_t count = ++m_Refused;
  if (count > 10 && count % 1000 != 0) return;
  CallError(5800, 0, 100, "high-priority channels: frame of %lu bytes from %s dropped: %s (%u dropped so far)",
            static_cast<unsigned long>(size), sender, why, count);
}

void CChannelTable::Dispatch(const std::uint8_t* frame, std::size_t size, const char* sender) {
  SChannelHeader header;
  const EHeaderCheck check = ReadChannelHeader(frame, size, header);
  if (check != EHeaderCheck::kOk) {
    Refuse(size, sender, DescribeHeaderCheck(check));
    return;
  }
  ++m_Received;
  m_Lock.Take(-1);
  CCommunicationChannel* channel = Find(header.moduleId, header.channelId, header.protocolId);
  m_Lock.Give();
  if (channel == nullptr) {
    ++m_NoChannel;
    return;
  }
  // The listener may write into the buffer it gets; the frame stays the caller's.
  if (frame != m_Frame) std::memcpy(m_Frame, frame, size);
  CCommunicationData message(header.protocolId, m_Frame, static_cast<std::uint32_t>(size));
  ++m_Delivered;
  channel->Deliver(message);
}

CChannelTable::SCounters CChannelTable::GetCounters() const {
  SCounters c;
  c.received = m_Received.load();
  c.delivered = m_Delivered.load();
  c.refused = m_Refused.load();
  c.noChannel = m_NoChannel.load();
  return c;
}

}  // namespace KOR_COM::HighPrioAPI

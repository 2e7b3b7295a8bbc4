#include "CGoStatusMessages.h"

namespace MMS::Goose {

void BuildGiRequest(std::uint8_t (&frame)[kGoGiRequestFrame], std::uint32_t location, std::uint32_t channelId) {
  std::memset(frame, 0, sizeof frame);
  std::uint8_t* p = frame + kGoChannelHeaderRoom;
  PutLe32(p, kGoGiRequestType);
  PutLe32(p + 4, location);
  PutLe32(p + 8, channelId);
  GoChannelSeal(p, 12);
}

CGoPubStatus::CGoPubStatus() {
  std::memset(m_Frame, 0, sizeof m_Frame);
  PutLe32(m_Frame + kGoChannelHeaderRoom, kGoStatusType);
}

void CGoPubStatus::SetHeader(std::uint32_t location, std::uint32_t channelId) {
  PutLe32(m_Frame + kGoChannelHeaderRoom + 4, location);
  PutLe32(m_Frame + kGoChannelHeaderRoom + 8, channelId);
}

bool CGoPubStatus::SetPublisher(std::uint32_t index, const SGoObjectAddress& address, std::uint32_t sequence) {
  if (index >= kMaxPublishers) return false;
  std::uint8_t* entry = m_Frame + kGoChannelHeaderRoom + 16 + index * kEntrySize;
  std::memcpy(entry, address.bytes, kGoObjectAddressSize);
  PutLe32(entry + kGoObjectAddressSize, sequence);
  return true;
}

bool CGoPubStatus::SetSequence(std::uint32_t index, std::uint32_t sequence) {
  if (index >= kMaxPublishers) return false;
  PutLe32(m_Frame + kGoChannelHeaderRoom + 16 + index * kEntrySize + kGoObjectAddressSize, sequence);
  return true;
}

void CGoPubStatus::SetPublisherCount(std::uint32_t publishers) {
  const std::uint32_t listed = publishers < kMaxPublishers ? publishers : kMaxPublishers;
  m_Omitted = publishers - listed;
  PutLe32(m_Frame + kGoChannelHeaderRoom + 12, listed);
}

void CGoPubStatus::Seal() { GoChannelSeal(m_Frame + kGoChannelHeaderRoom, kRecordSize); }

EGoMessageCheck CGoSubStatus::Parse(const std::uint8_t* payload, std::size_t size) {
  m_Payload = nullptr;
  if (size > kGoMaxReceivedPayload) return EGoMessageCheck::kTooLong;
  if (payload == nullptr || size < 4) return EGoMessageCheck::kNoCheckWord;
  if (!GoChannelCrcMatches(payload, size)) return EGoMessageCheck::kBadCrc;
  const std::size_t end = size - 4;
  if (end < kHeadSize) return EGoMessageCheck::kShortHead;
  if (GetLe32(payload + 12) > (end - kHeadSize) / kRecordSize) return EGoMessageCheck::kEntryOverrun;
  m_Payload = payload;
  return EGoMessageCheck::kOk;
}

bool CGoSubStatus::GetRecord(std::uint32_t index, std::uint32_t& handle, std::uint32_t& sequence) const {
  if (m_Payload == nullptr || index >= GetCount()) return false;
  const std::uint8_t* r = m_Payload + kHeadSize + index * kRecordSize;
  handle = GetLe32(r);
  sequence = GetLe32(r + 4);
  return true;
}

}  // namespace MMS::Goose

#include "CGoPubInfo.h"

namespace MMS::Goose {

EGoMessageCheck CGoPubInfo::Parse(const std::uint8_t* payload, std::size_t size) {
  m_Payload = nullptr;
  m_Address = SGoObjectAddress{};
  if (size > kGoMaxReceivedPayload) return EGoMessageCheck::kTooLong;
  if (payload == nullptr || size < 4) return EGoMessageCheck::kNoCheckWord;
  if (!GoChannelCrcMatches(payload, size)) return EGoMessageCheck::kBadCrc;
  const std::size_t end = size - 4;
  if (end < kHeadSize) return EGoMessageCheck::kShortHead;
  const std::uint32_t count = GetLe32(payload);
  std::size_t at = kHeadSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - at < CGoPubInfoMember::kHeadSize) return EGoMessageCheck::kEntryOverrun;
    const CGoPubInfoMember member(payload + at);
    const std::uint32_t length = member.GetLength();
    if (length < CGoPubInfoMember::kHeadSize) return EGoMessageCheck::kBadEntryLength;
    if (length > end - at) return EGoMessageCheck::kEntryOverrun;
    if (member.GetValueSize() > length - CGoPubInfoMember::kHeadSize) return EGoMessageCheck::kBadEntryLength;
    at += length;
  }
  m_Payload = payload;
  std::memcpy(m_Address.bytes, payload + 4, kGoObjectAddressSize);
  return EGoMessageCheck::kOk;
}

bool CGoPubInfo::GetMember(std::uint32_t index, CGoPubInfoMember& member) const {
  if (m_Payload == nullptr || index >= GetCount()) return false;
  std::size_t at = kHeadSize;
  for (std::uint32_t i = 0; i < index; ++i) at += GetLe32(m_Payload + at);
  member = CGoPubInfoMember(m_Payload + at);
  return true;
}

}  // namespace MMS::Goose

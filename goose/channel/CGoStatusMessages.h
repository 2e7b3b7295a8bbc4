// The messages of the protocol-4 channel: the GI request and the
// publication status (module to main board) and the subscription status
// (main board to module). The builders write their payload behind 20 free
// bytes for the channel header, so that the whole buffer goes to
// CCommunicationData as it is.
//
// GI request (16 bytes): type 0, module location, channel id, CRC-32.
// Publication status (1044 bytes): type 1, module location, channel id, K,
// K records {16-byte publisher address, u32 last accepted block sequence},
// zeros up to byte 1040, CRC-32 of bytes 0 to 1039. The fixed record holds
// 51 publishers; with more, the first 51 of the list are sent and the rest
// counted as omitted (the caller reports it), so that the record never
// overruns.
// Subscription status: type (only 1 is processed), module location, channel
// id, K, K records {u32 subscription handle, u32 block sequence}, CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GooseChannelFormat.h"

namespace MMS::Goose {

inline constexpr std::size_t kGoGiRequestPayload = 16;
inline constexpr std::size_t kGoGiRequestFrame = kGoChannelHeaderRoom + kGoGiRequestPayload;
inline constexpr std::uint32_t kGoGiRequestType = 0;
inline constexpr std::uint32_t kGoStatusType = 1;

// Zeroes the frame and writes a GI request behind its 20 free bytes.
void BuildGiRequest(std::uint8_t (&frame)[kGoGiRequestFrame], std::uint32_t location,
                    std::uint32_t channelId = kGoChannelId);

class CGoPubStatus {
 public:
  static constexpr std::size_t kRecordSize = 1040;
  static constexpr std::size_t kPayloadSize = kRecordSize + 4;
  static constexpr std::size_t kFrameSize = kGoChannelHeaderRoom + kPayloadSize;
  static constexpr std::size_t kEntrySize = 20;
  static constexpr std::uint32_t kMaxPublishers = (kRecordSize - 16) / kEntrySize;  // 51

  CGoPubStatus();
  void SetHeader(std::uint32_t location, std::uint32_t channelId = kGoChannelId);
  // Publisher i of the list; false for i of 51 or more (not in the record).
  bool SetPublisher(std::uint32_t index, const SGoObjectAddress& address, std::uint32_t sequence);
  bool SetSequence(std::uint32_t index, std::uint32_t sequence);
  // The number of publishers in the list: K becomes at most 51, the rest is
  // GetOmitted.
  void SetPublisherCount(std::uint32_t publishers);
  std::uint32_t GetListed() const { return GetLe32(m_Frame + kGoChannelHeaderRoom + 12); }
  std::uint32_t GetOmitted() const { return m_Omitted; }
  // Writes the check word; the frame is then ready to send.
  void Seal();
  std::uint8_t* GetFrame() { return m_Frame; }
  const std::uint8_t* GetPayload() const { return m_Frame + kGoChannelHeaderRoom; }

 private:
  std::uint8_t m_Frame[kFrameSize];
  std::uint32_t m_Omitted = 0;
};

class CGoSubStatus {
 public:
  static constexpr std::size_t kHeadSize = 16;
  static constexpr std::size_t kRecordSize = 8;

  // kOk and the view set, or why the message is not taken (kBadCrc counts
  // ClRxError). K records must lie before the check word.
  EGoMessageCheck Parse(const std::uint8_t* payload, std::size_t size);
  std::uint32_t GetType() const { return Word(0); }
  std::uint32_t GetLocation() const { return Word(4); }
  std::uint32_t GetChannelId() const { return Word(8); }
  std::uint32_t GetCount() const { return Word(12); }
  // Record i (below GetCount); false beyond.
  bool GetRecord(std::uint32_t index, std::uint32_t& handle, std::uint32_t& sequence) const;

 private:
  std::uint32_t Word(std::size_t at) const { return m_Payload != nullptr ? GetLe32(m_Payload + at) : 0; }
  const std::uint8_t* m_Payload = nullptr;
};

}  // namespace MMS::Goose

#include "CChannelHeader.h"

namespace KOR_COM::HighPrioAPI {
namespace {
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
std::uint32_t GetBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
}  // namespace

void WriteChannelHeader(std::uint8_t* out, const SChannelHeader& header) {
  PutBe32(out, header.totalLength);
  PutBe32(out + 4, header.kind);
  PutBe32(out + 8, header.moduleId);
  PutBe32(out + 12, header.channelId);
  PutBe32(out + 16, header.protocolId);
}

EHeaderCheck ReadChannelHeader(const std::uint8_t* frame, std::size_t size, SChannelHeader& header) {
  header = SChannelHeader{};
  if (frame == nullptr || size < kChannelHeaderSize) return EHeaderCheck::kTooShort;
  header.totalLength = GetBe32(frame);
  header.kind = GetBe32(frame + 4);
  header.moduleId = GetBe32(frame + 8);
  header.channelId = GetBe32(frame + 12);
  header.protocolId = GetBe32(frame + 16);
  if (size > kMaxChannelFrameSize) return EHeaderCheck::kTooLong;
  if (header.totalLength != size) return EHeaderCheck::kLengthMismatch;
  if (header.kind != kFrameKindData) return EHeaderCheck::kUnknownKind;
  return EHeaderCheck::kOk;
}

const char* DescribeHeaderCheck(EHeaderCheck check) {
  switch (check) {
    case EHeaderCheck::kOk:
      return "ok";
    case EHeaderCheck::kTooShort:
      return "shorter than its header";
    case EHeaderCheck::kTooLong:
      return "longer than a channel frame may be";
    case EHeaderCheck::kLengthMismatch:
      return "total length differs from the frame's length";
    case EHeaderCheck::kUnknownKind:
      return "kind is not data";
  }
  return "?";
}

}  // namespace KOR_COM::HighPrioAPI

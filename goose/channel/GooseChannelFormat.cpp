#include "GooseChannelFormat.h"

#include "Crc32.h"

namespace MMS::Goose {

bool SGoObjectAddress::Set(const std::uint8_t* path, std::uint32_t n) {
  std::memset(bytes, 0, sizeof bytes);
  if (n > kGoObjectAddressMaxPath || (path == nullptr && n > 0)) return false;
  PutLe32(bytes, n);
  if (n > 0) std::memcpy(bytes + 4, path, n);
  return true;
}

std::uint32_t GoChannelCrc(const std::uint8_t* bytes, std::size_t n) { return Crc32Update(bytes, n, 0xFFFFFFFFu); }

void GoChannelSeal(std::uint8_t* bytes, std::size_t n) { PutLe32(bytes + n, GoChannelCrc(bytes, n)); }

bool GoChannelCrcMatches(const std::uint8_t* payload, std::size_t size) {
  if (payload == nullptr || size < 4) return false;
  return GoChannelCrc(payload, size - 4) == GetLe32(payload + size - 4);
}

const char* DescribeGoMessageCheck(EGoMessageCheck check) {
  switch (check) {
    case EGoMessageCheck::kOk:
      return "ok";
    case EGoMessageCheck::kTooLong:
      return "longer than 1518 bytes";
    case EGoMessageCheck::kNoCheckWord:
      return "too short for its check word";
    case EGoMessageCheck::kBadCrc:
      return "check word does not match";
    case EGoMessageCheck::kShortHead:
      return "too short for its head";
    case EGoMessageCheck::kEntryOverrun:
      return "an entry runs past the end of the message";
    case EGoMessageCheck::kBadEntryLength:
      return "an entry is shorter than its head and value";
  }
  return "?";
}

}  // namespace MMS::Goose

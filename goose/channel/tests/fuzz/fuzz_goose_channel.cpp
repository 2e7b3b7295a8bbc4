// Received GOOSE channel payloads as the two listeners parse them: the first
// byte chooses the reader (even: publication data block, odd: subscription
// status), the rest is the payload. A message that parses is read field by
// field, every entry and record, so the sanitizers see any read beyond it.
#include <cstdint>
#include <cstring>

#include "CGoPubInfo.h"
#include "CGoStatusMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t* payload = data + 1;
  const std::size_t n = size - 1;
  unsigned sum = 0;
  if ((data[0] & 1) == 0) {
    MMS::Goose::CGoPubInfo info;
    if (info.Parse(payload, n) != MMS::Goose::EGoMessageCheck::kOk) return 0;
    sum += info.GetFlags() + info.GetSequence() + info.GetAddress().bytes[15];
    MMS::Goose::CGoPubInfoMember m;
    for (std::uint32_t i = 0; info.GetMember(i, m); ++i) {
      sum += m.GetNameId() + m.GetType() + m.GetFlag();
      for (std::uint32_t k = 0; k < m.GetValueSize(); ++k) sum += m.GetValue()[k];
    }
  } else {
    MMS::Goose::CGoSubStatus status;
    if (status.Parse(payload, n) != MMS::Goose::EGoMessageCheck::kOk) return 0;
    std::uint32_t handle = 0, sequence = 0;
    for (std::uint32_t i = 0; status.GetRecord(i, handle, sequence); ++i) sum += handle + sequence;
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}

// Received GOOSE channel payloads as the two listeners parse them. Byte 0
// chooses the reader (bit 0 clear: publication data block, set:
// subscription status) and, with bit 1 set, has the payload sealed with its
// right check word first, so that the fuzzer reaches the block's structure
// behind the CRC-32; the rest is the payload. A message that parses is read
// field by field, every entry and record, so the sanitizers see any read
// beyond it; one that does not parse has its reason described.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CGoPubInfo.h"
#include "CGoStatusMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> payload(data + 1, data + size);
  if ((data[0] & 2) != 0 && payload.size() <= MMS::Goose::kGoMaxReceivedPayload - 4) {
    payload.resize(payload.size() + 4);
    MMS::Goose::GoChannelSeal(payload.data(), payload.size() - 4);
  }
  const std::uint8_t* p = payload.data();
  const std::size_t n = payload.size();
  unsigned sum = 0;
  MMS::Goose::EGoMessageCheck check;
  if ((data[0] & 1) == 0) {
    MMS::Goose::CGoPubInfo info;
    check = info.Parse(p, n);
    if (check == MMS::Goose::EGoMessageCheck::kOk) {
      sum += info.GetFlags() + info.GetSequence() + info.GetAddress().bytes[15] + info.IsValid() +
             info.IsTransmissionEnabled() + info.IsTransmissionHeld();
      MMS::Goose::CGoPubInfoMember m;
      std::uint32_t i = 0;
      for (; info.GetMember(i, m); ++i) {
        sum += m.GetNameId() + m.GetType() + m.GetFlag() + m.GetSelectorA() + m.GetSelectorB();
        if (m.GetValueSize() > m.GetLength() - MMS::Goose::CGoPubInfoMember::kHeadSize) std::abort();
        for (std::uint32_t k = 0; k < m.GetValueSize(); ++k) sum += m.GetValue()[k];
      }
      if (i != info.GetCount()) std::abort();
    }
  } else {
    MMS::Goose::CGoSubStatus status;
    check = status.Parse(p, n);
    if (check == MMS::Goose::EGoMessageCheck::kOk) {
      std::uint32_t handle = 0, sequence = 0, i = 0;
      for (; status.GetRecord(i, handle, sequence); ++i) sum += handle + sequence;
      if (i != status.GetCount()) std::abort();
    }
  }
  if (std::strlen(MMS::Goose::DescribeGoMessageCheck(check)) == 0) std::abort();
  return sum == 0xFFFFFFFFu ? 1 : 0;
}

// Values of publication data-block entries as the publisher converts them:
// the first byte is the entry's DTT type, the second the size of the MMS
// place (0-80), the rest the entry's value. The conversion reads only
// inside the value and writes only inside the place.
#include <cstdint>
#include <cstring>
#include <vector>

#include "GooseMembers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t type = data[0];
  const std::size_t place = data[1] % 81;
  std::vector<std::uint8_t> value(data + 2, data + size);
  std::vector<std::uint8_t> mms(place);
  for (std::size_t offset = 0; offset <= value.size() && offset < 4; ++offset)
    MMS::Goose::MmsConvertRawValue(value.data(), value.size(), offset, type, mms.data(), mms.size(),
                                   (data[1] & 0x80) != 0 ? 1 : 2);
  // A single-value member of a leaf of that place's size.
  const MmsKit::SRuntimeElement leaf[] = {
      {MmsKit::RtTag::OctetString, static_cast<std::int32_t>(place), static_cast<std::int32_t>(place), 0, 0, "v"}};
  FirmwareBase::SDTT_ElementRef ref{value.data(), static_cast<std::uint32_t>(value.size()), type, 0};
  MMS::Goose::TGooseMemberTable table;
  bool changed = false;
  if (MMS::Goose::MmsPrepareGooseMember(ref, MmsKit::RtSpan(leaf), table) == 0)
    MMS::Goose::MmsApplyGooseMember(table, value.data(), value.size(), mms.data(), mms.size(), changed);
  return 0;
}

// GOOSE data-set members from the main board's publication data blocks:
// each entry carries its value in the data type tree's memory form
// (little-endian numbers; Dbpos/Tcmd a 32-bit two-bit state, Timestamp one
// 64-bit word, Quality the 16-bit quality word, VisString64 a length byte
// and the text, VisString255 a string id ...), which is converted
// into the member's MMS memory form, the form the GOOSE encoder reads.
//
// MmsPrepareGooseMember builds a member's conversion table once: one row
// per basic component, with the component's place in the DTT value and in
// the member's MMS memory. MmsApplyGooseMember converts a block's value
// with it; MmsConvertRawValue is the per-type conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CDTT_Access.h"
#include "RuntimeType.h"

namespace MMS::Goose {

// At most this many basic components per member.
inline constexpr std::size_t kGooseMemberLeaves = 25;

struct SGooseMemberLeaf {
  std::size_t mmsOffset = 0;     // place of the component in the member's MMS memory
  std::size_t dttOffset = 0;     // offset of its value in the entry's DTT value
  std::uint32_t dttType = 0;     // DTT type code
  std::size_t mmsSize = 0;       // MMS size of the component
  std::int32_t elementOffset = 0;  // the component's data offset in the runtime type
};
using TGooseMemberTable = std::vector<SGooseMemberLeaf>;

// The table of one member: `element` is the entry's DTT value (its element
// id as key, its type); `memberType` the member's runtime type. A member of
// a basic type is one row for the whole value; a structured one a row per
// basic component of types 4 to 16, 20, 21, 23, 25 and 26 that the runtime type has
// under the same "$"-joined name. 0, or -1 when no row could be made (or a
// structured member has more than kGooseMemberLeaves components).
int MmsPrepareGooseMember(const FirmwareBase::SDTT_ElementRef& element, MmsKit::RtSpan memberType,
                          TGooseMemberTable& table);

// Converts the entry's value with the table into the member's memory;
// `changed` becomes true when any component changed (it is never cleared).
// 0, or -1 when the value is smaller than the table needs.
int MmsApplyGooseMember(const TGooseMemberTable& table, const std::uint8_t* value, std::size_t valueSize,
                        std::uint8_t* memory, std::size_t memorySize, bool& changed, std::uint32_t edition = 2);

// One component: the DTT value of `dttType` at `offset` of `data` into the
// MMS form at `mms` (`mmsSize` bytes). True when the MMS memory changed.
// A visible string is a zero-terminated text: VisString64 the 65 bytes
// behind its length byte, VisString255 the text of its string id (at most
// 255 characters, the place's size less one).
// A type without a conversion, a value outside the data or an MMS place
// too small changes nothing. `edition` 1 sets a time stamp's accuracy to 10.
bool MmsConvertRawValue(const std::uint8_t* data, std::size_t dataSize, std::size_t offset, std::uint32_t dttType,
                        std::uint8_t* mms, std::size_t mmsSize, std::uint32_t edition = 2);

// Size of the DTT memory form of a basic type; 0 for a type without a conversion.
std::size_t GooseDttValueSize(std::uint32_t dttType);

}  // namespace MMS::Goose

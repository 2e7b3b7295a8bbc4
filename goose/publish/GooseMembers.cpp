#include "GooseMembers.h"

#include <cstring>
#include <string>

#include "CStringIdConverter.h"
#include "DttLeaves.h"

namespace MMS::Goose {

using namespace FirmwareBase;

namespace {

template <typename T>
T Read(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Writes n bytes; true when they differ from what was there.
bool Store(std::uint8_t* to, const void* from, std::size_t n) {
  const bool changed = std::memcmp(to, from, n) != 0;
  std::memcpy(to, from, n);
  return changed;
}

// Writes a text and its terminating zero into a place of `size` bytes, cut
// to fit, the rest cleared; true when the place held another text.
bool StoreText(std::uint8_t* to, std::size_t size, const char* text) {
  if (size == 0) return false;
  const std::size_t n = ::strnlen(text, size - 1);
  if (std::memcmp(to, text, n) == 0 && to[n] == 0) return false;
  std::memset(to, 0, size);
  std::memcpy(to, text, n);
  return true;
}

bool Convertible(std::uint32_t t) {
  return (t >= DTT_BOOLEAN && t <= DTT_TCMD) || t == DTT_OCTET64 || t == DTT_VISSTRING64 || t == DTT_VISSTRING255 ||
         t == DTT_TIMESTAMP || t == DTT_QUALITY;
}

// The runtime element of a "$"-joined component path below the member's
// first element; null when there is none.
const MmsKit::SRuntimeElement* FindComponent(MmsKit::RtSpan type, const std::string& path) {
  std::vector<std::string> names;
  std::vector<std::string> wanted;
  for (std::size_t from = 0, at; from <= path.size(); from = at + 1) {
    at = path.find('$', from);
    if (at == std::string::npos) at = path.size();
    wanted.push_back(path.substr(from, at - from));
  }
  for (std::size_t i = 1; i < type.size(); ++i) {
    const MmsKit::SRuntimeElement& e = type[i];
    if (e.tag == MmsKit::RtTag::StructEnd || e.tag == MmsKit::RtTag::ArrayEnd) {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(e.name != nullptr ? e.name : "");
    if (names == wanted && MmsKit::IsLeaf(e.tag)) return &e;
    if (MmsKit::IsLeaf(e.tag)) names.pop_back();
  }
  return nullptr;
}

// Rows for every basic component of the value the cursor is attached to
// that the member's runtime type has under the same name.
bool Walk(const CDTT_Access& cursor, const std::uint8_t* base, MmsKit::RtSpan type, TGooseMemberTable& table) {
  bool fits = true;
  ForEachDttLeaf(cursor, '$', [&](const CDTT_Access& leaf, const std::string& path) {
    const std::uint32_t t = leaf.GetType();
    if (!fits || !Convertible(t) || leaf.GetDataPtr() == nullptr) return;
    const MmsKit::SRuntimeElement* e = FindComponent(type, path);
    if (e == nullptr) return;
    if (table.size() >= kGooseMemberLeaves) {
      fits = false;
      return;
    }
    SGooseMemberLeaf row;
    row.mmsOffset = static_cast<std::size_t>(e->dataOffset - type[0].dataOffset);
    row.dttOffset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(leaf.GetDataPtr()) - base);
    row.dttType = t;
    row.mmsSize = static_cast<std::size_t>(e->dataSize);
    row.elementOffset = e->dataOffset;
    table.push_back(row);
  });
  return fits;
}

}  // namespace

std::size_t GooseDttValueSize(std::uint32_t t) {
  switch (t) {
    case DTT_BOOLEAN:
    case DTT_INT8:
    case DTT_INT8U: return 1;
    case DTT_INT16:
    case DTT_INT16U:
    case DTT_QUALITY: return 2;
    case DTT_INT24:
    case DTT_INT24U:
    case DTT_INT32:
    case DTT_INT32U:
    case DTT_FLOAT32:
    case DTT_ENUM:
    case DTT_FOLDED_ENUM:
    case DTT_DBPOS:
    case DTT_TCMD:
    case DTT_VISSTRING255: return 4;
    case DTT_INT64:
    case DTT_TIMESTAMP: return 8;
    case DTT_OCTET64:
    case DTT_VISSTRING64: return 66;
    default: return 0;
  }
}

bool MmsConvertRawValue(const std::uint8_t* data, std::size_t dataSize, std::size_t offset, std::uint32_t t,
                        std::uint8_t* mms, std::size_t mmsSize, std::uint32_t edition) {
  const std::size_t need = GooseDttValueSize(t);
  if (data == nullptr || mms == nullptr || need == 0 || offset > dataSize || dataSize - offset < need) return false;
  const std::uint8_t* p = data + offset;
  switch (t) {
    case DTT_BOOLEAN:
    case DTT_INT8:
    case DTT_INT8U:
      return mmsSize >= 1 && Store(mms, p, 1);
    case DTT_INT16:
    case DTT_INT16U:
      return mmsSize >= 2 && Store(mms, p, 2);
    case DTT_INT24:
    case DTT_INT32:
    case DTT_INT24U:
    case DTT_INT32U:
    case DTT_FLOAT32:
      return mmsSize >= 4 && Store(mms, p, 4);
    case DTT_INT64: {
      const std::int64_t v = Read<std::int64_t>(p);
      if (mmsSize >= 8) return Store(mms, &v, 8);
      if (mmsSize < 4) return false;
      // Four bytes: the low 31 bits with the value's sign as bit 31.
      const std::uint32_t low = (static_cast<std::uint32_t>(v) & 0x7FFFFFFFu) | (v < 0 ? 0x80000000u : 0u);
      return Store(mms, &low, 4);
    }
    case DTT_ENUM: {
      const std::uint8_t b = static_cast<std::uint8_t>(Read<std::int32_t>(p));
      return mmsSize >= 1 && Store(mms, &b, 1);
    }
    case DTT_FOLDED_ENUM:
    case DTT_DBPOS:
    case DTT_TCMD: {
      // The two-bit state in bits 7-6 of the MMS byte.
      const std::uint8_t b = static_cast<std::uint8_t>((Read<std::uint32_t>(p) & 3u) << 6);
      return mmsSize >= 1 && Store(mms, &b, 1);
    }
    case DTT_OCTET64: {
      // A length byte and 64 bytes into a 16-bit length and 64 bytes.
      if (mmsSize < 66) return false;
      const std::uint16_t length = p[0] < 64 ? p[0] : 64;
      bool changed = Store(mms, &length, 2);
      return Store(mms + 2, p + 1, 64) || changed;
    }
    case DTT_VISSTRING64:
      // A length byte, then the 64 characters and their zero: those 65
      // bytes are the MMS text (the encoder stops at the first zero).
      return mmsSize >= 65 && Store(mms, p + 1, 65);
    case DTT_VISSTRING255: {
      // The text's string id; an id without a text is the empty text, as
      // the MMS variables show it.
      const std::int32_t id = Read<std::int32_t>(p);
      const char* text =
          id != 0 ? Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetBufferFromStringId(id) : nullptr;
      return StoreText(mms, mmsSize < 256 ? mmsSize : 256, text != nullptr ? text : "");
    }
    case DTT_TIMESTAMP: {
      // Seconds in the high word, the fraction above the quality byte in the low word.
      if (mmsSize < 12) return false;
      const std::uint64_t v = Read<std::uint64_t>(p);
      const std::uint32_t seconds = static_cast<std::uint32_t>(v >> 32);
      const std::uint32_t fraction = static_cast<std::uint32_t>(v) >> 8;
      std::uint32_t quality = static_cast<std::uint32_t>(v) & 0xFFu;
      if (edition == 1) quality = (quality & 0xE0u) | 0x0Au;
      bool changed = Store(mms, &seconds, 4);
      changed = Store(mms + 4, &fraction, 4) || changed;
      return Store(mms + 8, &quality, 4) || changed;
    }
    case DTT_QUALITY: {
      // A 13-bit bit string, the word's high byte first; bit 2 set shows
      // the value as invalid. Changed when the stored string differs from
      // the one written (compared with the word as read, a word with bit 2
      // set would count as a new state in every block).
      if (mmsSize < 2) return false;
      const std::uint16_t word = Read<std::uint16_t>(p);
      std::uint16_t written = word;
      if ((word & 0x0004u) != 0) written = static_cast<std::uint16_t>((written & 0x3FFFu) | 0x4000u);
      const std::uint8_t bits[2] = {static_cast<std::uint8_t>(written >> 8), static_cast<std::uint8_t>(written)};
      // A fixed 13-bit string (two bytes) has no count in front.
      if (mmsSize < 4) return Store(mms, bits, 2);
      const std::int16_t length = 13;
      bool changed = Store(mms, &length, 2);
      return Store(mms + 2, bits, 2) || changed;
    }
    default:
      return false;
  }
}

int MmsPrepareGooseMember(const SDTT_ElementRef& element, MmsKit::RtSpan memberType, TGooseMemberTable& table) {
  table.clear();
  if (memberType.empty()) return -1;
  if (element.m_Type != DTT_SDO && element.m_Type != DTT_STRUCT) {
    // A single value: one row for the whole value.
    if (!Convertible(element.m_Type) || !MmsKit::IsLeaf(memberType[0].tag)) return -1;
    SGooseMemberLeaf row;
    row.dttType = element.m_Type;
    row.mmsSize = static_cast<std::size_t>(memberType[0].dataSize);
    row.elementOffset = memberType[0].dataOffset;
    table.push_back(row);
    return 0;
  }
  CDTT_Access cursor;
  if (cursor.InitByRef(element) != 0) return -1;
  if (!Walk(cursor, static_cast<const std::uint8_t*>(element.m_Value), memberType, table)) {
    table.clear();
    return -1;
  }
  return table.empty() ? -1 : 0;
}

int MmsApplyGooseMember(const TGooseMemberTable& table, const std::uint8_t* value, std::size_t valueSize,
                        std::uint8_t* memory, std::size_t memorySize, bool& changed, std::uint32_t edition) {
  if (value == nullptr || memory == nullptr) return -1;
  int result = 0;
  for (const SGooseMemberLeaf& row : table) {
    const std::size_t need = GooseDttValueSize(row.dttType);
    if (row.dttOffset > valueSize || valueSize - row.dttOffset < need || row.mmsOffset > memorySize) {
      result = -1;
      continue;
    }
    if (MmsConvertRawValue(value, valueSize, row.dttOffset, row.dttType, memory + row.mmsOffset,
                           std::min(row.mmsSize, memorySize - row.mmsOffset), edition))
      changed = true;
  }
  return result;
}

}  // namespace MMS::Goose

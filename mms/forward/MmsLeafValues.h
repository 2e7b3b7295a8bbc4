// Reading and writing one primitive leaf in the kit's memory form
// (RuntimeType.h) for the request bridge: integers by the element's size,
// bit strings fixed or with their 16-bit bit count, texts bounded by the
// element. Nothing here reads or writes outside the element's data size.
#pragma once

#include "RuntimeType.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MMS {

// Integer, unsigned, boolean or enumerated leaf value; 0 for other tags.
std::int64_t LeafInteger(const MmsKit::SRuntimeElement& e, const std::uint8_t* data);
float LeafFloat(const MmsKit::SRuntimeElement& e, const std::uint8_t* data);
// Bit n (0 = first, the top bit of the first byte) of a bit-string leaf;
// false when the string is shorter than n + 1 bits.
bool LeafBit(const MmsKit::SRuntimeElement& e, const std::uint8_t* data, unsigned n);
// The first byte of a bit string's bits (fixed or variable form).
std::uint8_t LeafFirstBitsByte(const MmsKit::SRuntimeElement& e, const std::uint8_t* data);
// Octets of an octet-string leaf (variable form: up to its length word).
std::vector<std::uint8_t> LeafOctets(const MmsKit::SRuntimeElement& e, const std::uint8_t* data);
// Text of a visible-string leaf (up to its NUL, bounded by the element).
std::string LeafText(const MmsKit::SRuntimeElement& e, const std::uint8_t* data);
// Stores a text in a visible-string leaf, cut to the element's room.
void StoreLeafText(const MmsKit::SRuntimeElement& e, std::uint8_t* data, const std::string& text);
// An unsigned value into an integer, unsigned or boolean leaf.
void StoreLeafInteger(const MmsKit::SRuntimeElement& e, std::uint8_t* data, std::int64_t value);
// A UTC time leaf: seconds, 24-bit fraction and quality.
void StoreLeafUtc(const MmsKit::SRuntimeElement& e, std::uint8_t* data, std::uint32_t seconds, std::uint32_t fraction,
                  std::uint32_t quality);
// The UTC time of a leaf as the service layer's 64-bit stamp (seconds in the
// high word, fraction << 8 | quality in the low one).
std::uint64_t LeafUtcStamp(const MmsKit::SRuntimeElement& e, const std::uint8_t* data);

// The data type tree's basic type of a leaf, from its mapping kind when that
// names a basic type, else from the element (tag, size, name).
std::uint32_t LeafDttType(const MmsKit::SRuntimeElement& e, std::uint8_t mappingKind);

} // namespace MMS

// Conversion between MMS Data (ISO 9506-2 Data, BER) and variable memory,
// driven by a runtime type (memory forms in RuntimeType.h).
//
// The element at `index` of `type` (a leaf, structure or array) is encoded
// from, or decoded into, `data`, the memory of the whole variable
// (`dataSize` bytes); element offsets are taken from the type, plus
// `shift` bytes (an array element's position). Every leaf is checked to lie
// inside the data. Decoding changes the data only when the whole value was
// decoded and matched the type.
#pragma once

#include "CBerReader.h"
#include "CBerWriter.h"
#include "RuntimeType.h"

#include <cstddef>
#include <cstdint>

namespace MmsKit {

// Largest nesting of structures and arrays the codec follows.
constexpr std::size_t kMaxDataNesting = 16;

BerStatus EncodeData(RtSpan type, std::size_t index, const std::uint8_t* data, std::size_t dataSize,
                     CBerWriter& writer, std::int32_t shift = 0);

// Reads one Data element from `reader`; on a type mismatch or bad value the
// status is BadTag or BadValue and the data is unchanged.
BerStatus DecodeData(RtSpan type, std::size_t index, CBerReader& reader, std::uint8_t* data, std::size_t dataSize,
                     std::int32_t shift = 0);

// Encoded length of the Data element, or 0 when it cannot be encoded.
std::size_t EncodedDataLength(RtSpan type, std::size_t index, const std::uint8_t* data, std::size_t dataSize,
                              std::int32_t shift = 0);

}  // namespace MmsKit

// Contents of primitive BER values (the bytes after tag and length), decoded
// and checked against their production. Each decoder takes exactly the
// content span of one element and returns a status; values come back through
// the out-parameter, which is left unchanged on failure.
#pragma once

#include "BerStatus.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace MmsKit {

using ByteSpan = std::span<const std::uint8_t>;

// BIT STRING contents: the bytes holding the bits (first bit is the most
// significant bit of the first byte) and the number of bits used.
struct SBitString {
    ByteSpan bytes;
    std::size_t bitCount = 0;

    bool Bit(std::size_t index) const
    {
        return index < bitCount && (bytes[index / 8] & (0x80u >> (index % 8))) != 0;
    }
};

// MMS binary time (TimeOfDay): milliseconds since midnight and, in the
// 6-byte form, days since 1 January 1984.
struct SBinaryTime {
    std::uint32_t msOfDay = 0;
    bool hasDate = false;
    std::uint16_t days = 0;
};

// MMS UtcTime (IEC 61850-8-1): seconds since 1970-01-01 00:00 UTC, a 24-bit
// binary fraction of the second and the time-quality octet.
struct SUtcTime {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;  // 0 .. 0xFFFFFF
    std::uint8_t quality = 0;

    bool operator==(const SUtcTime&) const = default;
};

// Largest millisecond-of-day value a binary time may carry.
constexpr std::uint32_t kMsPerDay = 86400000u;

BerStatus DecodeInteger(ByteSpan content, std::int64_t& value);
BerStatus DecodeUnsigned(ByteSpan content, std::uint64_t& value);
BerStatus DecodeBoolean(ByteSpan content, bool& value);
BerStatus DecodeNull(ByteSpan content);
BerStatus DecodeBitString(ByteSpan content, SBitString& value);
// MMS FloatingPoint: exponent width octet (8 for single, 11 for double
// precision) followed by the IEEE 754 value, most significant byte first.
// `isDouble` tells which of the two forms was read.
BerStatus DecodeFloatingPoint(ByteSpan content, double& value, bool& isDouble);
BerStatus DecodeBinaryTime(ByteSpan content, SBinaryTime& value);
BerStatus DecodeUtcTime(ByteSpan content, SUtcTime& value);
// VisibleString contents: every byte printable ASCII (0x20..0x7E).
BerStatus DecodeVisibleString(ByteSpan content, std::string_view& value);

// OBJECT IDENTIFIER contents (X.690 8.19) from their arcs and back: at
// least two arcs, the first 0, 1 or 2, the second below 40 unless the first
// is 2; each subidentifier in base 128, most significant group first.
// Encoding answers false (out unchanged) for arcs that form no identifier;
// decoding refuses a padded or unterminated subidentifier and one beyond
// 32 bits.
bool EncodeObjectIdentifier(std::span<const std::uint32_t> arcs, std::vector<std::uint8_t>& out);
BerStatus DecodeObjectIdentifier(ByteSpan content, std::vector<std::uint32_t>& arcs);

// Encoded content length of a signed or unsigned INTEGER value (1..9).
std::size_t IntegerContentLength(std::int64_t value);
std::size_t UnsignedContentLength(std::uint64_t value);

}  // namespace MmsKit

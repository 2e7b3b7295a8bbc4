#include "BerValues.h"

#include <bit>
#include <cstring>

namespace MmsKit {

BerStatus DecodeInteger(ByteSpan content, std::int64_t& value)
{
    if (content.empty() || content.size() > 8) {
        return BerStatus::BadValue;
    }
    // Sign-extend from the first octet (ISO/IEC 8825-1, 8.3: two's complement).
    std::uint64_t bits = (content[0] & 0x80u) != 0 ? ~std::uint64_t{0} : 0;
    for (std::uint8_t b : content) {
        bits = (bits << 8) | b;
    }
    value = static_cast<std::int64_t>(bits);
    return BerStatus::Ok;
}

BerStatus DecodeUnsigned(ByteSpan content, std::uint64_t& value)
{
    if (content.empty() || (content[0] & 0x80u) != 0) {
        return BerStatus::BadValue;  // empty or negative
    }
    if (content.size() > 9 || (content.size() == 9 && content[0] != 0)) {
        return BerStatus::BadValue;
    }
    std::uint64_t bits = 0;
    for (std::uint8_t b : content) {
        bits = (bits << 8) | b;
    }
    value = bits;
    return BerStatus::Ok;
}

BerStatus DecodeBoolean(ByteSpan content, bool& value)
{
    if (content.size() != 1) {
        return BerStatus::BadValue;
    }
    value = content[0] != 0;
    return BerStatus::Ok;
}

BerStatus DecodeNull(ByteSpan content)
{
    return content.empty() ? BerStatus::Ok : BerStatus::BadValue;
}

BerStatus DecodeBitString(ByteSpan content, SBitString& value)
{
    if (content.empty() || content[0] > 7) {
        return BerStatus::BadValue;
    }
    const std::uint8_t unused = content[0];
    if (content.size() == 1 && unused != 0) {
        return BerStatus::BadValue;  // no bits, so no unused bits (8.6.2.3)
    }
    value.bytes = content.subspan(1);
    value.bitCount = value.bytes.size() * 8 - unused;
    return BerStatus::Ok;
}

BerStatus DecodeFloatingPoint(ByteSpan content, double& value, bool& isDouble)
{
    if (content.size() == 5 && content[0] == 8) {
        std::uint32_t bits = 0;
        for (std::size_t i = 1; i < 5; ++i) {
            bits = (bits << 8) | content[i];
        }
        value = static_cast<double>(std::bit_cast<float>(bits));
        isDouble = false;
        return BerStatus::Ok;
    }
    if (content.size() == 9 && content[0] == 11) {
        std::uint64_t bits = 0;
        for (std::size_t i = 1; i < 9; ++i) {
            bits = (bits << 8) | content[i];
        }
        value = std::bit_cast<double>(bits);
        isDouble = true;
        return BerStatus::Ok;
    }
    return BerStatus::BadValue;
}

BerStatus DecodeBinaryTime(ByteSpan content, SBinaryTime& value)
{
    if (content.size() != 4 && content.size() != 6) {
        return BerStatus::BadValue;
    }
    const std::uint32_t ms = (std::uint32_t{content[0]} << 24) | (std::uint32_t{content[1]} << 16) |
                             (std::uint32_t{content[2]} << 8) | content[3];
    if (ms >= kMsPerDay) {
        return BerStatus::BadValue;
    }
    value.msOfDay = ms;
    value.hasDate = content.size() == 6;
    value.days = value.hasDate ? static_cast<std::uint16_t>((content[4] << 8) | content[5]) : 0;
    return BerStatus::Ok;
}

BerStatus DecodeUtcTime(ByteSpan content, SUtcTime& value)
{
    if (content.size() != 8) {
        return BerStatus::BadValue;
    }
    value.seconds = (std::uint32_t{content[0]} << 24) | (std::uint32_t{content[1]} << 16) |
                    (std::uint32_t{content[2]} << 8) | content[3];
    value.fraction = (std::uint32_t{content[4]} << 16) | (std::uint32_t{content[5]} << 8) | content[6];
    value.quality = content[7];
    return BerStatus::Ok;
}

BerStatus DecodeVisibleString(ByteSpan content, std::string_view& value)
{
    for (std::uint8_t b : content) {
        if (b < 0x20 || b > 0x7E) {
            return BerStatus::BadValue;
        }
    }
    value = std::string_view(reinterpret_cast<const char*>(content.data()), content.size());
    return BerStatus::Ok;
}

bool EncodeObjectIdentifier(std::span<const std::uint32_t> arcs, std::vector<std::uint8_t>& out)
{
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40) || arcs[1] > 0xFFFFFFFFu - 80) return false;
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](std::uint32_t v) {
        std::uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n > 0) {
            --n;
            bytes.push_back(static_cast<std::uint8_t>(groups[n] | (n != 0 ? 0x80 : 0)));
        }
    };
    put(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
    out = std::move(bytes);
    return true;
}

BerStatus DecodeObjectIdentifier(ByteSpan content, std::vector<std::uint32_t>& arcs)
{
    std::vector<std::uint32_t> parsed;
    std::uint64_t v = 0;
    bool fresh = true;
    for (std::uint8_t b : content) {
        if (fresh && b == 0x80) return BerStatus::BadValue;  // leading zero group
        v = v << 7 | (b & 0x7F);
        if (v > 0xFFFFFFFFu) return BerStatus::BadValue;
        fresh = (b & 0x80) == 0;
        if (!fresh) continue;
        if (parsed.empty()) {
            const std::uint32_t first = v < 40 ? 0 : v < 80 ? 1 : 2;
            parsed.push_back(first);
            parsed.push_back(static_cast<std::uint32_t>(v - first * 40));
        } else {
            parsed.push_back(static_cast<std::uint32_t>(v));
        }
        v = 0;
    }
    if (!fresh || parsed.empty()) return BerStatus::BadValue;
    arcs = std::move(parsed);
    return BerStatus::Ok;
}

std::size_t IntegerContentLength(std::int64_t value)
{
    std::size_t length = 1;
    // Each further octet is needed while the value does not fit in the
    // sign-extended range of the octets so far.
    while (length < 8) {
        const int bits = static_cast<int>(length) * 8;
        const std::int64_t low = -(std::int64_t{1} << (bits - 1));
        const std::int64_t high = (std::int64_t{1} << (bits - 1)) - 1;
        if (value >= low && value <= high) {
            break;
        }
        ++length;
    }
    return length;
}

std::size_t UnsignedContentLength(std::uint64_t value)
{
    std::size_t length = 1;
    while (length < 9 && (value >> (length * 8 - 1)) != 0) {
        ++length;
    }
    return length;
}

const char* BerStatusText(BerStatus status)
{
    switch (status) {
    case BerStatus::Ok: return "ok";
    case BerStatus::Truncated: return "truncated element";
    case BerStatus::BadLength: return "bad length";
    case BerStatus::BadTag: return "unexpected tag";
    case BerStatus::BadValue: return "bad value";
    case BerStatus::TooDeep: return "nesting too deep";
    case BerStatus::TooMany: return "element count beyond the input";
    case BerStatus::Overflow: return "buffer full";
    }
    return "unknown status";
}

}  // namespace MmsKit

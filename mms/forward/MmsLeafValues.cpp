#include "MmsLeafValues.h"

#include "DttRecords.h"

#include <cstring>

namespace MMS {

using MmsKit::RtTag;
using MmsKit::SRuntimeElement;
using namespace FirmwareBase;

namespace {

std::size_t Size(const SRuntimeElement& e) { return e.dataSize > 0 ? static_cast<std::size_t>(e.dataSize) : 0; }

// Bits of a bit string: count and first byte of the bits.
std::size_t BitCount(const SRuntimeElement& e, const std::uint8_t* data, const std::uint8_t*& bits)
{
    if (e.value >= 0) {
        bits = data;
        return static_cast<std::size_t>(e.value);
    }
    if (Size(e) < 2) {
        bits = nullptr;
        return 0;
    }
    std::int16_t n = 0;
    std::memcpy(&n, data, 2);
    bits = data + 2;
    std::size_t room = (Size(e) - 2) * 8;
    std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    return count < room ? count : room;
}

} // namespace

std::int64_t LeafInteger(const SRuntimeElement& e, const std::uint8_t* data)
{
    const std::size_t n = Size(e);
    if (data == nullptr || n == 0) return 0;
    switch (e.tag) {
    case RtTag::Boolean: return data[0] != 0 ? 1 : 0;
    case RtTag::Integer: {
        if (n == 1) return static_cast<std::int8_t>(data[0]);
        if (n == 2) { std::int16_t v; std::memcpy(&v, data, 2); return v; }
        if (n == 4) { std::int32_t v; std::memcpy(&v, data, 4); return v; }
        if (n >= 8) { std::int64_t v; std::memcpy(&v, data, 8); return v; }
        return 0;
    }
    case RtTag::Unsigned: {
        if (n == 1) return data[0];
        if (n == 2) { std::uint16_t v; std::memcpy(&v, data, 2); return v; }
        if (n == 4) { std::uint32_t v; std::memcpy(&v, data, 4); return v; }
        if (n >= 8) { std::uint64_t v; std::memcpy(&v, data, 8); return static_cast<std::int64_t>(v); }
        return 0;
    }
    default: return 0;
    }
}

float LeafFloat(const SRuntimeElement& e, const std::uint8_t* data)
{
    if (data == nullptr || e.tag != RtTag::FloatingPoint) return 0.0f;
    if (Size(e) == 4) {
        float f;
        std::memcpy(&f, data, 4);
        return f;
    }
    if (Size(e) >= 8) {
        double d;
        std::memcpy(&d, data, 8);
        return static_cast<float>(d);
    }
    return 0.0f;
}

bool LeafBit(const SRuntimeElement& e, const std::uint8_t* data, unsigned n)
{
    if (data == nullptr || e.tag != RtTag::BitString) return false;
    const std::uint8_t* bits = nullptr;
    const std::size_t count = BitCount(e, data, bits);
    if (bits == nullptr || n >= count) return false;
    return (bits[n / 8] & (0x80u >> (n % 8))) != 0;
}

std::uint8_t LeafFirstBitsByte(const SRuntimeElement& e, const std::uint8_t* data)
{
    if (data == nullptr || e.tag != RtTag::BitString) return 0;
    const std::uint8_t* bits = nullptr;
    return BitCount(e, data, bits) > 0 && bits != nullptr ? bits[0] : 0;
}

std::vector<std::uint8_t> LeafOctets(const SRuntimeElement& e, const std::uint8_t* data)
{
    if (data == nullptr || e.tag != RtTag::OctetString) return {};
    if (e.value >= 0) return std::vector<std::uint8_t>(data, data + Size(e));
    if (Size(e) < 2) return {};
    std::uint16_t n = 0;
    std::memcpy(&n, data, 2);
    std::size_t count = n < Size(e) - 2 ? n : Size(e) - 2;
    return std::vector<std::uint8_t>(data + 2, data + 2 + count);
}

std::string LeafText(const SRuntimeElement& e, const std::uint8_t* data)
{
    if (data == nullptr || (e.tag != RtTag::VisibleString && e.tag != RtTag::UnicodeString)) return {};
    const char* text = reinterpret_cast<const char*>(data);
    return std::string(text, ::strnlen(text, Size(e)));
}

void StoreLeafText(const SRuntimeElement& e, std::uint8_t* data, const std::string& text)
{
    const std::size_t room = Size(e);
    if (data == nullptr || room == 0 || e.tag != RtTag::VisibleString) return;
    const std::size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memset(data, 0, room);
    std::memcpy(data, text.data(), n);
}

void StoreLeafInteger(const SRuntimeElement& e, std::uint8_t* data, std::int64_t value)
{
    const std::size_t n = Size(e);
    if (data == nullptr || n == 0) return;
    if (e.tag == RtTag::Boolean) {
        data[0] = value != 0 ? 1 : 0;
        return;
    }
    if (e.tag != RtTag::Integer && e.tag != RtTag::Unsigned) return;
    const std::uint64_t v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < n && i < 8; ++i) data[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void StoreLeafUtc(const SRuntimeElement& e, std::uint8_t* data, std::uint32_t seconds, std::uint32_t fraction,
                  std::uint32_t quality)
{
    if (data == nullptr || e.tag != RtTag::UtcTime || Size(e) < 12) return;
    std::memcpy(data, &seconds, 4);
    std::memcpy(data + 4, &fraction, 4);
    std::memcpy(data + 8, &quality, 4);
}

std::uint64_t LeafUtcStamp(const SRuntimeElement& e, const std::uint8_t* data)
{
    if (data == nullptr || e.tag != RtTag::UtcTime || Size(e) < 12) return 0;
    std::uint32_t seconds = 0, fraction = 0, quality = 0;
    std::memcpy(&seconds, data, 4);
    std::memcpy(&fraction, data + 4, 4);
    std::memcpy(&quality, data + 8, 4);
    return (std::uint64_t{seconds} << 32) | ((fraction & 0xFFFFFFu) << 8) | (quality & 0xFFu);
}

std::uint32_t LeafDttType(const SRuntimeElement& e, std::uint8_t mappingKind)
{
    if (mappingKind >= DTT_BOOLEAN && mappingKind != DTT_FC_PART && mappingKind != DTT_ARRAY) return mappingKind;
    const std::size_t n = Size(e);
    const bool named = e.name != nullptr;
    switch (e.tag) {
    case RtTag::Boolean: return DTT_BOOLEAN;
    case RtTag::Integer:
        return n == 1 ? DTT_INT8 : n == 2 ? DTT_INT16 : n == 4 ? DTT_INT32 : n == 8 ? DTT_INT64 : DTT_NONE;
    case RtTag::Unsigned:
        return n == 1 ? DTT_INT8U : n == 2 ? DTT_INT16U : n == 4 ? DTT_INT32U : DTT_NONE;
    case RtTag::FloatingPoint: return n == 4 ? DTT_FLOAT32 : DTT_NONE;
    case RtTag::BitString: {
        const std::int32_t bits = e.value < 0 ? -e.value : e.value;
        if (bits == 13) return DTT_QUALITY;
        if (bits == 2) return named && std::strcmp(e.name, "Check") == 0 ? DTT_CHECK : DTT_DBPOS;
        return DTT_NONE;
    }
    case RtTag::UtcTime: return DTT_TIMESTAMP;
    case RtTag::VisibleString: {
        const std::int32_t chars = e.value < 0 ? -e.value : e.value;
        return chars <= 64 ? DTT_VISSTRING64 : chars <= 129 ? DTT_VISSTRING129 : DTT_VISSTRING255;
    }
    case RtTag::OctetString: return DTT_OCTET64;
    default: return DTT_NONE;
    }
}

} // namespace MMS

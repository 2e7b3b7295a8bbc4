#include "CBerWriter.h"

#include <bit>
#include <cstring>

namespace MmsKit {

bool CBerWriter::Reserve(std::size_t count)
{
    if (m_status != BerStatus::Ok) {
        return false;
    }
    if (!m_counting && count > m_buffer.size() - m_size) {
        m_status = BerStatus::Overflow;
        return false;
    }
    return true;
}

BerStatus CBerWriter::WriteRaw(ByteSpan bytes)
{
    if (Reserve(bytes.size())) {
        if (!m_counting && !bytes.empty()) {
            std::memcpy(m_buffer.data() + m_size, bytes.data(), bytes.size());
        }
        m_size += bytes.size();
    }
    return m_status;
}

BerStatus CBerWriter::WriteByte(std::uint8_t byte)
{
    return WriteRaw(ByteSpan(&byte, 1));
}

std::size_t CBerWriter::TagSize(SBerTag tag)
{
    if (tag.number < 0x1F) {
        return 1;
    }
    std::size_t size = 2;
    for (std::uint32_t n = tag.number >> 7; n != 0; n >>= 7) {
        ++size;
    }
    return size;
}

std::size_t CBerWriter::LengthSize(std::size_t length)
{
    if (length < 0x80) {
        return 1;
    }
    std::size_t size = 1;
    for (std::size_t n = length; n != 0; n >>= 8) {
        ++size;
    }
    return size;
}

BerStatus CBerWriter::WriteTag(SBerTag tag)
{
    std::uint8_t bytes[6];
    std::size_t count = 0;
    const std::uint8_t lead = static_cast<std::uint8_t>(static_cast<std::uint8_t>(tag.cls) | (tag.constructed ? 0x20 : 0));
    if (tag.number < 0x1F) {
        bytes[count++] = static_cast<std::uint8_t>(lead | tag.number);
    } else {
        bytes[count++] = static_cast<std::uint8_t>(lead | 0x1F);
        const std::size_t groups = TagSize(tag) - 1;
        for (std::size_t i = groups; i-- > 0;) {
            const std::uint8_t group = static_cast<std::uint8_t>((tag.number >> (7 * i)) & 0x7F);
            bytes[count++] = static_cast<std::uint8_t>(group | (i != 0 ? 0x80 : 0));
        }
    }
    return WriteRaw(ByteSpan(bytes, count));
}

BerStatus CBerWriter::WriteLength(std::size_t length)
{
    std::uint8_t bytes[1 + sizeof(std::size_t)];
    const std::size_t size = LengthSize(length);
    if (size == 1) {
        bytes[0] = static_cast<std::uint8_t>(length);
    } else {
        bytes[0] = static_cast<std::uint8_t>(0x80 | (size - 1));
        for (std::size_t i = 1; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>(length >> (8 * (size - 1 - i)));
        }
    }
    return WriteRaw(ByteSpan(bytes, size));
}

BerStatus CBerWriter::WritePrimitive(SBerTag tag, ByteSpan content)
{
    // Reserve the whole element first, so an overflow leaves no half element.
    if (Reserve(TagSize(tag) + LengthSize(content.size()) + content.size())) {
        WriteTag(tag);
        WriteLength(content.size());
        WriteRaw(content);
    }
    return m_status;
}

BerStatus CBerWriter::WriteInteger(SBerTag tag, std::int64_t value)
{
    std::uint8_t bytes[8];
    const std::size_t size = IntegerContentLength(value);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * (size - 1 - i)));
    }
    return WritePrimitive(tag, ByteSpan(bytes, size));
}

BerStatus CBerWriter::WriteUnsigned(SBerTag tag, std::uint64_t value)
{
    std::uint8_t bytes[9];
    const std::size_t size = UnsignedContentLength(value);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (size - 1 - i);
        bytes[i] = shift >= 64 ? 0 : static_cast<std::uint8_t>(value >> shift);
    }
    return WritePrimitive(tag, ByteSpan(bytes, size));
}

BerStatus CBerWriter::WriteBoolean(SBerTag tag, bool value)
{
    const std::uint8_t byte = value ? 0xFF : 0x00;
    return WritePrimitive(tag, ByteSpan(&byte, 1));
}

BerStatus CBerWriter::WriteNull(SBerTag tag)
{
    return WritePrimitive(tag, ByteSpan());
}

BerStatus CBerWriter::WriteOctets(SBerTag tag, ByteSpan value)
{
    return WritePrimitive(tag, value);
}

BerStatus CBerWriter::WriteString(SBerTag tag, std::string_view value)
{
    return WritePrimitive(tag, ByteSpan(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

BerStatus CBerWriter::WriteBitString(SBerTag tag, ByteSpan bits, std::size_t bitCount)
{
    const std::size_t octets = (bitCount + 7) / 8;
    if (octets > bits.size()) {
        if (m_status == BerStatus::Ok) {
            m_status = BerStatus::BadValue;
        }
        return m_status;
    }
    const std::uint8_t unused = static_cast<std::uint8_t>(octets * 8 - bitCount);
    if (!Reserve(TagSize(tag) + LengthSize(octets + 1) + octets + 1)) {
        return m_status;
    }
    WriteTag(tag);
    WriteLength(octets + 1);
    WriteByte(unused);
    for (std::size_t i = 0; i < octets; ++i) {
        // Unused trailing bits are sent as zero (8.6.2.3 allows any value,
        // DER and the 61850 dissectors expect zero).
        std::uint8_t b = bits[i];
        if (i + 1 == octets && unused != 0) {
            b = static_cast<std::uint8_t>(b & (0xFF << unused));
        }
        WriteByte(b);
    }
    return m_status;
}

BerStatus CBerWriter::WriteFloat32(SBerTag tag, float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint8_t bytes[5] = {8, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                                   static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    return WritePrimitive(tag, ByteSpan(bytes, 5));
}

BerStatus CBerWriter::WriteFloat64(SBerTag tag, double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::uint8_t bytes[9];
    bytes[0] = 11;
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[1 + i] = static_cast<std::uint8_t>(bits >> (8 * (7 - i)));
    }
    return WritePrimitive(tag, ByteSpan(bytes, 9));
}

BerStatus CBerWriter::WriteBinaryTime(SBerTag tag, const SBinaryTime& value)
{
    const std::uint8_t bytes[6] = {static_cast<std::uint8_t>(value.msOfDay >> 24),
                                   static_cast<std::uint8_t>(value.msOfDay >> 16),
                                   static_cast<std::uint8_t>(value.msOfDay >> 8),
                                   static_cast<std::uint8_t>(value.msOfDay),
                                   static_cast<std::uint8_t>(value.days >> 8),
                                   static_cast<std::uint8_t>(value.days)};
    return WritePrimitive(tag, ByteSpan(bytes, value.hasDate ? 6 : 4));
}

BerStatus CBerWriter::WriteUtcTime(SBerTag tag, const SUtcTime& value)
{
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(value.seconds >> 24),
                                   static_cast<std::uint8_t>(value.seconds >> 16),
                                   static_cast<std::uint8_t>(value.seconds >> 8),
                                   static_cast<std::uint8_t>(value.seconds),
                                   static_cast<std::uint8_t>(value.fraction >> 16),
                                   static_cast<std::uint8_t>(value.fraction >> 8),
                                   static_cast<std::uint8_t>(value.fraction),
                                   value.quality};
    return WritePrimitive(tag, ByteSpan(bytes, 8));
}

std::size_t CBerWriter::Begin(SBerTag tag)
{
    tag.constructed = true;
    WriteTag(tag);
    const std::size_t mark = m_size;
    WriteByte(0);  // length placeholder, one octet
    return mark;
}

BerStatus CBerWriter::End(std::size_t mark)
{
    if (m_status != BerStatus::Ok) {
        return m_status;
    }
    const std::size_t contentStart = mark + 1;
    const std::size_t length = m_size - contentStart;
    const std::size_t lengthSize = LengthSize(length);
    const std::size_t extra = lengthSize - 1;
    if (!Reserve(extra)) {
        return m_status;
    }
    if (!m_counting) {
        std::uint8_t* base = m_buffer.data();
        if (extra != 0) {
            std::memmove(base + contentStart + extra, base + contentStart, length);
        }
        if (lengthSize == 1) {
            base[mark] = static_cast<std::uint8_t>(length);
        } else {
            base[mark] = static_cast<std::uint8_t>(0x80 | extra);
            for (std::size_t i = 0; i < extra; ++i) {
                base[mark + 1 + i] = static_cast<std::uint8_t>(length >> (8 * (extra - 1 - i)));
            }
        }
    }
    m_size += extra;
    return m_status;
}

}  // namespace MmsKit

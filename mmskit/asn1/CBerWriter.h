// Bounded BER writer over a caller's buffer. Writing never goes past the
// buffer: the first write that does not fit sets the status to Overflow,
// after which every write is ignored and Status() keeps Overflow. A writer
// made without a buffer only counts, which gives encoded lengths.
//
// Constructed elements: Begin() writes the identifier and reserves one length
// octet; End() fills in the definite length, moving the contents when the
// length needs more octets. Begin/End pairs nest.
#pragma once

#include "BerStatus.h"
#include "BerTag.h"
#include "BerValues.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace MmsKit {

class CBerWriter {
public:
    // Counting writer: no buffer, unbounded, Size() gives the length.
    CBerWriter() = default;
    explicit CBerWriter(std::span<std::uint8_t> buffer) : m_buffer(buffer), m_counting(false) {}

    BerStatus Status() const { return m_status; }
    bool Ok() const { return m_status == BerStatus::Ok; }
    std::size_t Size() const { return m_size; }
    ByteSpan Written() const { return ByteSpan(m_buffer.data(), m_counting ? 0 : m_size); }

    BerStatus WriteRaw(ByteSpan bytes);
    BerStatus WriteByte(std::uint8_t byte);
    BerStatus WriteTag(SBerTag tag);
    BerStatus WriteLength(std::size_t length);
    BerStatus WritePrimitive(SBerTag tag, ByteSpan content);

    BerStatus WriteInteger(SBerTag tag, std::int64_t value);
    BerStatus WriteUnsigned(SBerTag tag, std::uint64_t value);
    BerStatus WriteBoolean(SBerTag tag, bool value);
    BerStatus WriteNull(SBerTag tag);
    BerStatus WriteOctets(SBerTag tag, ByteSpan value);
    BerStatus WriteString(SBerTag tag, std::string_view value);
    // `bits` holds `bitCount` bits, first bit in the most significant bit.
    BerStatus WriteBitString(SBerTag tag, ByteSpan bits, std::size_t bitCount);
    // MMS FloatingPoint with exponent width 8 (single) or 11 (double).
    BerStatus WriteFloat32(SBerTag tag, float value);
    BerStatus WriteFloat64(SBerTag tag, double value);
    BerStatus WriteBinaryTime(SBerTag tag, const SBinaryTime& value);
    BerStatus WriteUtcTime(SBerTag tag, const SUtcTime& value);

    // Starts a constructed element; returns the mark for End().
    std::size_t Begin(SBerTag tag);
    BerStatus End(std::size_t mark);

    // Encoded size of an identifier and of a definite length.
    static std::size_t TagSize(SBerTag tag);
    static std::size_t LengthSize(std::size_t length);

private:
    bool Reserve(std::size_t count);

    std::span<std::uint8_t> m_buffer;
    bool m_counting = true;
    std::size_t m_size = 0;
    BerStatus m_status = BerStatus::Ok;
};

}  // namespace MmsKit

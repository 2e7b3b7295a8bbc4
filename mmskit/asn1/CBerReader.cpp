#include "CBerReader.h"

namespace MmsKit {

BerStatus CBerReader::ReadHeader(std::size_t pos, SBerTag& tag, std::size_t& headerSize, std::size_t& length,
                                 bool& indefinite) const
{
    const std::size_t end = m_input.size();
    std::size_t p = pos;
    if (p >= end) {
        return BerStatus::Truncated;
    }
    const std::uint8_t first = m_input[p++];
    SBerTag t;
    t.cls = static_cast<BerClass>(first & 0xC0);
    t.constructed = (first & 0x20) != 0;
    t.number = first & 0x1F;
    if (t.number == 0x1F) {
        // High tag number form (ISO/IEC 8825-1, 8.1.2.4): base-128 octets,
        // the first of which may not be 0x80 (no leading zero groups).
        std::uint32_t number = 0;
        std::size_t octets = 0;
        for (;;) {
            if (p >= end) {
                return BerStatus::Truncated;
            }
            const std::uint8_t b = m_input[p++];
            if (octets == 0 && b == 0x80) {
                return BerStatus::BadTag;
            }
            if (++octets > kMaxTagNumberOctets) {
                return BerStatus::BadTag;
            }
            number = (number << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) {
                break;
            }
        }
        t.number = number;
    }
    if (p >= end) {
        return BerStatus::Truncated;
    }
    const std::uint8_t lb = m_input[p++];
    indefinite = false;
    std::size_t len = 0;
    if (lb < 0x80) {
        len = lb;
    } else if (lb == 0x80) {
        if (!t.constructed) {
            return BerStatus::BadLength;  // only constructed elements may use the indefinite form
        }
        indefinite = true;
    } else {
        const std::size_t count = lb & 0x7Fu;
        if (count > kMaxLengthOfLength || lb == 0xFF) {
            return BerStatus::BadLength;
        }
        if (end - p < count) {
            return BerStatus::Truncated;
        }
        for (std::size_t i = 0; i < count; ++i) {
            len = (len << 8) | m_input[p++];
        }
    }
    headerSize = p - pos;
    if (!indefinite && len > end - p) {
        return BerStatus::Truncated;
    }
    tag = t;
    length = len;
    return BerStatus::Ok;
}

BerStatus CBerReader::ReadAt(std::size_t pos, std::size_t depth, SBerElement& element) const
{
    SBerTag tag;
    std::size_t headerSize = 0;
    std::size_t length = 0;
    bool indefinite = false;
    BerStatus st = ReadHeader(pos, tag, headerSize, length, indefinite);
    if (st != BerStatus::Ok) {
        return st;
    }
    const std::size_t contentStart = pos + headerSize;
    if (!indefinite) {
        element = SBerElement{tag, m_input.subspan(contentStart, length), pos, headerSize + length};
        return BerStatus::Ok;
    }
    // Indefinite length (8.1.3.6): the contents are elements up to the
    // end-of-contents octets 00 00; each nested indefinite element counts
    // one level of depth, so hostile nesting stops at the limit.
    if (depth + 1 > kMaxDepth) {
        return BerStatus::TooDeep;
    }
    std::size_t p = contentStart;
    for (;;) {
        if (m_input.size() - p >= 2 && m_input[p] == 0 && m_input[p + 1] == 0) {
            element = SBerElement{tag, m_input.subspan(contentStart, p - contentStart), pos, p + 2 - pos};
            return BerStatus::Ok;
        }
        SBerElement inner;
        st = ReadAt(p, depth + 1, inner);
        if (st != BerStatus::Ok) {
            return st;
        }
        p += inner.size;
    }
}

BerStatus CBerReader::Peek(SBerTag& tag) const
{
    std::size_t headerSize = 0;
    std::size_t length = 0;
    bool indefinite = false;
    return ReadHeader(m_pos, tag, headerSize, length, indefinite);
}

bool CBerReader::NextIs(SBerTag tag) const
{
    SBerTag next;
    return Peek(next) == BerStatus::Ok && next == tag;
}

BerStatus CBerReader::Read(SBerElement& element)
{
    SBerElement e;
    const BerStatus st = ReadAt(m_pos, m_depth, e);
    if (st == BerStatus::Ok) {
        m_pos += e.size;
        element = e;
    }
    return st;
}

BerStatus CBerReader::Read(SBerTag expected, SBerElement& element)
{
    SBerElement e;
    const BerStatus st = ReadAt(m_pos, m_depth, e);
    if (st != BerStatus::Ok) {
        return st;
    }
    if (!(e.tag == expected)) {
        return BerStatus::BadTag;
    }
    m_pos += e.size;
    element = e;
    return BerStatus::Ok;
}

BerStatus CBerReader::Skip()
{
    SBerElement e;
    return Read(e);
}

BerStatus CBerReader::Enter(const SBerElement& element, CBerReader& inner) const
{
    if (!element.tag.constructed) {
        return BerStatus::BadTag;
    }
    if (m_depth + 1 > kMaxDepth) {
        return BerStatus::TooDeep;
    }
    inner = CBerReader(element.content, m_depth + 1);
    return BerStatus::Ok;
}

BerStatus CBerReader::Enter(SBerTag expected, CBerReader& inner)
{
    if (m_depth + 1 > kMaxDepth) {
        return BerStatus::TooDeep;
    }
    if (!expected.constructed) {
        return BerStatus::BadTag;  // checked first, so nothing is consumed
    }
    SBerElement e;
    const BerStatus st = Read(expected, e);
    if (st != BerStatus::Ok) {
        return st;
    }
    return Enter(e, inner);
}

BerStatus CBerReader::CheckCount(std::size_t count, std::size_t minBytesEach) const
{
    if (minBytesEach == 0) {
        minBytesEach = 1;
    }
    return count <= Remaining() / minBytesEach ? BerStatus::Ok : BerStatus::TooMany;
}

namespace {
template <typename Decode>
BerStatus ReadPrimitive(CBerReader& reader, SBerTag tag, Decode decode)
{
    CBerReader probe = reader;
    SBerElement e;
    BerStatus st = probe.Read(tag, e);
    if (st != BerStatus::Ok) {
        return st;
    }
    st = decode(e.content);
    if (st == BerStatus::Ok) {
        reader = probe;
    }
    return st;
}
}  // namespace

BerStatus CBerReader::ReadInteger(SBerTag tag, std::int64_t& value)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) { return DecodeInteger(c, value); });
}

BerStatus CBerReader::ReadUnsigned(SBerTag tag, std::uint64_t& value)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) { return DecodeUnsigned(c, value); });
}

BerStatus CBerReader::ReadBoolean(SBerTag tag, bool& value)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) { return DecodeBoolean(c, value); });
}

BerStatus CBerReader::ReadNull(SBerTag tag)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) { return DecodeNull(c); });
}

BerStatus CBerReader::ReadOctets(SBerTag tag, ByteSpan& value)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) {
        value = c;
        return BerStatus::Ok;
    });
}

BerStatus CBerReader::ReadVisibleString(SBerTag tag, std::string_view& value)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) { return DecodeVisibleString(c, value); });
}

BerStatus CBerReader::ReadBitString(SBerTag tag, SBitString& value)
{
    return ReadPrimitive(*this, tag, [&](ByteSpan c) { return DecodeBitString(c, value); });
}

}  // namespace MmsKit

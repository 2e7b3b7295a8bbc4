// Bounded BER cursor over a const byte span: position, end and nesting depth
// in one object. Every read checks the bytes left; nothing past the end of the
// span is ever touched. On failure a read consumes nothing, so the caller can
// report where the input went wrong (Position()).
//
// Any task may use its own reader; a reader is not shared between tasks.
#pragma once

#include "BerStatus.h"
#include "BerTag.h"
#include "BerValues.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace MmsKit {

// One element: its tag and its contents (for an indefinite-length element the
// contents stop before the end-of-contents octets). `offset` is where the
// identifier starts in the reader's input, `size` the whole encoding.
struct SBerElement {
    SBerTag tag;
    ByteSpan content;
    std::size_t offset = 0;
    std::size_t size = 0;
};

class CBerReader {
public:
    // Named limits. The depth bounds recursion on hostile input (nested
    // constructed elements cost stack in every recursive decoder); four
    // length octets cover any PDU this kit accepts; tag numbers beyond
    // 28 bits appear in no protocol we speak.
    static constexpr std::size_t kMaxDepth = 32;
    static constexpr std::size_t kMaxLengthOfLength = 4;
    static constexpr std::size_t kMaxTagNumberOctets = 4;

    CBerReader() = default;
    explicit CBerReader(ByteSpan input, std::size_t depth = 0) : m_input(input), m_depth(depth) {}

    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_input.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_input.size(); }
    std::size_t Depth() const { return m_depth; }
    ByteSpan Rest() const { return m_input.subspan(m_pos); }
    ByteSpan Input() const { return m_input; }

    // Tag of the next element without consuming it.
    BerStatus Peek(SBerTag& tag) const;
    // True when the next element has this tag (false at the end or on error).
    bool NextIs(SBerTag tag) const;

    // Reads the next element whole and moves past it.
    BerStatus Read(SBerElement& element);
    // As Read, but the element must carry `expected`; BadTag otherwise.
    BerStatus Read(SBerTag expected, SBerElement& element);
    // Moves past the next element.
    BerStatus Skip();

    // Reader over the contents of a constructed element, one level deeper.
    BerStatus Enter(const SBerElement& element, CBerReader& inner) const;
    // Read(expected) followed by Enter.
    BerStatus Enter(SBerTag expected, CBerReader& inner);

    // Checks an announced element count against the bytes left before
    // anything is allocated for it: each element takes at least
    // `minBytesEach` bytes (2 for a TLV with empty contents).
    BerStatus CheckCount(std::size_t count, std::size_t minBytesEach = 2) const;

    // Primitive elements with the given tag, decoded as BerValues.h says.
    BerStatus ReadInteger(SBerTag tag, std::int64_t& value);
    BerStatus ReadUnsigned(SBerTag tag, std::uint64_t& value);
    BerStatus ReadBoolean(SBerTag tag, bool& value);
    BerStatus ReadNull(SBerTag tag);
    BerStatus ReadOctets(SBerTag tag, ByteSpan& value);
    BerStatus ReadVisibleString(SBerTag tag, std::string_view& value);
    BerStatus ReadBitString(SBerTag tag, SBitString& value);

private:
    // Decodes identifier and length at `pos`; `indefinite` set for 0x80.
    BerStatus ReadHeader(std::size_t pos, SBerTag& tag, std::size_t& headerSize, std::size_t& length,
                         bool& indefinite) const;
    BerStatus ReadAt(std::size_t pos, std::size_t depth, SBerElement& element) const;

    ByteSpan m_input;
    std::size_t m_pos = 0;
    std::size_t m_depth = 0;
};

}  // namespace MmsKit

// Runtime types: the description of the data of an MMS variable as a flat
// array of runtime elements. A structure is a start element, its components
// and an end element; an array is a start element, the elements of its
// element type (once) and an end element. Leaves carry their data size and
// the offset of their data inside the variable's memory (packed, no
// alignment). Memory forms of the leaves (native byte order):
//   Boolean         1 byte, 0 or 1
//   Integer         1, 2, 4 or 8 bytes, two's complement
//   Unsigned        1, 2, 4 or 8 bytes
//   FloatingPoint   4 (float) or 8 (double) bytes
//   BitString       fixed n bits: (n + 7) / 8 bytes, first bit in the top bit;
//                   variable (value < 0): i16 bit count, then (|n| + 7) / 8 bytes
//   OctetString     fixed n: n bytes; variable: u16 length, then |n| bytes
//   VisibleString   up to |n| characters and a NUL: |n| + 1 bytes
//   UnicodeString   UTF-8 text and a NUL within the data size
//   BinaryTime      4 bytes: u32 ms of day; 8 bytes: u32 ms of day, u32 days since 1984-01-01
//   UtcTime         12 bytes: u32 seconds, u32 fraction (24 bits), u32 quality
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace MmsKit {

enum class RtTag : std::uint8_t {
    ArrayStart = 1,
    StructStart = 2,
    Boolean = 3,
    BitString = 4,
    Integer = 5,
    Unsigned = 6,
    FloatingPoint = 7,
    OctetString = 9,
    VisibleString = 10,
    BinaryTime = 12,
    UnicodeString = 16,
    UtcTime = 17,
    StructEnd = 19,
    ArrayEnd = 20,
};

bool IsKnownRtTag(std::uint8_t tag);
bool IsLeaf(RtTag tag);

// One runtime element. `rtRef` is the program's mapping reference of the
// element; the kit never looks at it.
struct SRuntimeElement {
    RtTag tag = RtTag::Boolean;
    std::int32_t dataSize = 0;   // leaf data size (0 at structure and array bounds)
    std::int32_t dataSpan = 0;   // leaf: its size; structure/array start: whole size; 0 at an end
    std::int32_t value = 0;      // see kRtValue... below
    std::uint16_t arrayElementCount = 0;  // array start: runtime elements of the element type
    const char* name = nullptr;  // component name, null when unnamed
    std::uint16_t extra1 = 0;    // two further values, carried unchanged
    std::uint16_t extra2 = 0;
    std::int32_t dataOffset = 0;  // offset of the element's data in the variable's data
    std::int16_t readLeaf = -1;   // leaf function indices, -1 none
    std::int16_t writeLeaf = -1;
    const void* rtRef = nullptr;
};
// `value` by tag: strings their length and bit strings their bit count
// (negative for variable length); other leaves the largest encoded length of
// their MMS Data element; a structure start (and end) the number of runtime
// elements between start and end; an array start (and end) the number of
// array elements.

using RtSpan = std::span<const SRuntimeElement>;

// The 35-byte stored form of an element (little-endian, field by field):
// tag u8, dataSize i32, dataSpan i32, value i32, arrayElementCount u16,
// name u32, extra1 u16, extra2 u16, dataOffset i32, readLeaf i16,
// writeLeaf i16, rtRef u32. The name and rtRef words are the file's own
// references; the caller resolves them.
constexpr std::size_t kRuntimeElementSize = 35;

struct SStoredElementRefs {
    std::uint32_t name = 0;
    std::uint32_t rtRef = 0;
};

// Reads one stored element: 0, or -1 when `in` is shorter than 35 bytes or
// the tag is unknown. `element.name` and `element.rtRef` are left null.
int ReadRuntimeElement(std::span<const std::uint8_t> in, SRuntimeElement& element, SStoredElementRefs& refs);
// Writes one stored element into out[0..35): 0, or -1 when `out` is short.
int WriteRuntimeElement(const SRuntimeElement& element, const SStoredElementRefs& refs, std::span<std::uint8_t> out);

// Checks that an element array is well formed: bounds nest and match, counts
// agree, every leaf's data lies within the first element's span. 0 or -1.
int CheckRuntimeType(RtSpan elements);

// Lays out an element array composed from other types (for example a
// logical node's type built from static rows): pairs every structure and
// array start with its end and sets their distances (structure `value`,
// array `arrayElementCount`), then gives every element its data offset and
// span, packed, from the leaves' data sizes and the array counts. Leaf
// sizes, tags, names, leaf indices and references are kept. 0, or -1 when
// starts and ends do not pair, a leaf has no size, an array has no element
// count or the data would exceed 2^31 bytes. Runs CheckRuntimeType last.
int LayoutRuntimeType(std::span<SRuntimeElement> elements);

// Sets the number of elements of the array that starts at `index` and
// rescales its data span; the offsets after it are fixed by the next
// LayoutRuntimeType. 0, or -1 when `index` is no array start or count < 1.
int SetArrayCount(std::span<SRuntimeElement> elements, std::size_t index, std::int32_t count);

// Number of primitive leaves of an element range (arrays count each element).
std::size_t LeafCount(RtSpan elements);

// Index just past the element that starts at `index` (a leaf, or a whole
// structure or array).
std::size_t SkipElement(RtSpan elements, std::size_t index);

// Data size of the element that starts at `index`: a leaf's size, a
// structure's or array's span.
std::int32_t ElementDataSize(RtSpan elements, std::size_t index);

}  // namespace MmsKit

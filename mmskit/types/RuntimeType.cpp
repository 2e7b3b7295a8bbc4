#include "RuntimeType.h"

#include <cstring>

namespace MmsKit {

bool IsKnownRtTag(std::uint8_t tag)
{
    switch (tag) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 12: case 16: case 17: case 19: case 20:
        return true;
    default:
        return false;
    }
}

bool IsLeaf(RtTag tag)
{
    return tag != RtTag::ArrayStart && tag != RtTag::StructStart && tag != RtTag::StructEnd && tag != RtTag::ArrayEnd;
}

namespace {

std::uint32_t Le(std::span<const std::uint8_t> in, std::size_t at, std::size_t width)
{
    std::uint32_t v = 0;
    for (std::size_t i = width; i-- > 0;) {
        v = (v << 8) | in[at + i];
    }
    return v;
}

void PutLe(std::span<std::uint8_t> out, std::size_t at, std::size_t width, std::uint32_t v)
{
    for (std::size_t i = 0; i < width; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace

int ReadRuntimeElement(std::span<const std::uint8_t> in, SRuntimeElement& element, SStoredElementRefs& refs)
{
    if (in.size() < kRuntimeElementSize || !IsKnownRtTag(in[0])) {
        return -1;
    }
    SRuntimeElement e;
    e.tag = static_cast<RtTag>(in[0]);
    e.dataSize = static_cast<std::int32_t>(Le(in, 1, 4));
    e.dataSpan = static_cast<std::int32_t>(Le(in, 5, 4));
    e.value = static_cast<std::int32_t>(Le(in, 9, 4));
    e.arrayElementCount = static_cast<std::uint16_t>(Le(in, 13, 2));
    refs.name = Le(in, 15, 4);
    e.extra1 = static_cast<std::uint16_t>(Le(in, 19, 2));
    e.extra2 = static_cast<std::uint16_t>(Le(in, 21, 2));
    e.dataOffset = static_cast<std::int32_t>(Le(in, 23, 4));
    e.readLeaf = static_cast<std::int16_t>(Le(in, 27, 2));
    e.writeLeaf = static_cast<std::int16_t>(Le(in, 29, 2));
    refs.rtRef = Le(in, 31, 4);
    element = e;
    return 0;
}

int WriteRuntimeElement(const SRuntimeElement& e, const SStoredElementRefs& refs, std::span<std::uint8_t> out)
{
    if (out.size() < kRuntimeElementSize) {
        return -1;
    }
    out[0] = static_cast<std::uint8_t>(e.tag);
    PutLe(out, 1, 4, static_cast<std::uint32_t>(e.dataSize));
    PutLe(out, 5, 4, static_cast<std::uint32_t>(e.dataSpan));
    PutLe(out, 9, 4, static_cast<std::uint32_t>(e.value));
    PutLe(out, 13, 2, e.arrayElementCount);
    PutLe(out, 15, 4, refs.name);
    PutLe(out, 19, 2, e.extra1);
    PutLe(out, 21, 2, e.extra2);
    PutLe(out, 23, 4, static_cast<std::uint32_t>(e.dataOffset));
    PutLe(out, 27, 2, static_cast<std::uint16_t>(e.readLeaf));
    PutLe(out, 29, 2, static_cast<std::uint16_t>(e.writeLeaf));
    PutLe(out, 31, 4, refs.rtRef);
    return 0;
}

std::size_t SkipElement(RtSpan elements, std::size_t index)
{
    if (index >= elements.size()) {
        return elements.size();
    }
    const SRuntimeElement& e = elements[index];
    std::size_t inner = 0;
    if (e.tag == RtTag::StructStart) {
        inner = e.value < 0 ? 0 : static_cast<std::size_t>(e.value);
    } else if (e.tag == RtTag::ArrayStart) {
        inner = e.arrayElementCount;
    } else {
        return index + 1;
    }
    const std::size_t next = index + inner + 2;
    return next > elements.size() ? elements.size() : next;
}

std::int32_t ElementDataSize(RtSpan elements, std::size_t index)
{
    if (index >= elements.size()) {
        return 0;
    }
    const SRuntimeElement& e = elements[index];
    return IsLeaf(e.tag) ? e.dataSize : e.dataSpan;
}

std::size_t LeafCount(RtSpan elements)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < elements.size();) {
        const SRuntimeElement& e = elements[i];
        if (e.tag == RtTag::ArrayStart) {
            const std::size_t end = SkipElement(elements, i);
            const std::size_t first = i + 1;
            const std::size_t last = end - 1;  // the array end
            if (last > first && e.value > 0) {
                count += LeafCount(elements.subspan(first, last - first)) * static_cast<std::size_t>(e.value);
            }
            i = end;
            continue;
        }
        if (IsLeaf(e.tag)) {
            ++count;
        }
        ++i;
    }
    return count;
}

namespace {

// Checks the element at `index` and what it contains; `next` receives the
// index after it. `base` is the data offset of the enclosing array element
// (array element types are described at element 0).
bool CheckAt(RtSpan t, std::size_t index, std::size_t depth, std::int64_t limit, std::size_t& next)
{
    if (index >= t.size() || depth > 32) {
        return false;
    }
    const SRuntimeElement& e = t[index];
    if (e.dataOffset < 0 || e.dataSize < 0 || e.dataSpan < 0) {
        return false;
    }
    if (IsLeaf(e.tag)) {
        if (e.dataSize == 0 || e.dataOffset + static_cast<std::int64_t>(e.dataSize) > limit) {
            return false;
        }
        next = index + 1;
        return true;
    }
    if (e.tag == RtTag::StructStart) {
        if (e.value < 0 || index + static_cast<std::size_t>(e.value) + 1 >= t.size()) {
            return false;
        }
        const std::size_t end = index + static_cast<std::size_t>(e.value) + 1;
        if (e.dataOffset + static_cast<std::int64_t>(e.dataSpan) > limit) {
            return false;
        }
        std::size_t i = index + 1;
        while (i < end) {
            if (!CheckAt(t, i, depth + 1, e.dataOffset + static_cast<std::int64_t>(e.dataSpan), i)) {
                return false;
            }
        }
        if (i != end || t[end].tag != RtTag::StructEnd) {
            return false;
        }
        next = end + 1;
        return true;
    }
    if (e.tag == RtTag::ArrayStart) {
        const std::size_t end = index + e.arrayElementCount + 1;
        if (e.arrayElementCount == 0 || e.value <= 0 || end >= t.size() || t[end].tag != RtTag::ArrayEnd) {
            return false;
        }
        if (e.dataOffset + static_cast<std::int64_t>(e.dataSpan) > limit || e.dataSpan % e.value != 0) {
            return false;
        }
        const std::int64_t elementSize = e.dataSpan / e.value;
        std::size_t inner = 0;
        if (!CheckAt(t, index + 1, depth + 1, e.dataOffset + elementSize, inner) || inner != end) {
            return false;
        }
        next = end + 1;
        return true;
    }
    return false;  // a bound where an element must start
}

}  // namespace

namespace {

constexpr std::int64_t kMaxDataSize = 0x7FFFFFFF;

// Lays out the element at `index` at data offset `offset`; `next` gets the
// index after it and `size` its data size.
bool LayoutAt(std::span<SRuntimeElement> t, std::size_t index, std::int64_t offset, std::size_t depth,
              std::size_t& next, std::int64_t& size)
{
    if (index >= t.size() || depth > 32 || offset > kMaxDataSize) {
        return false;
    }
    SRuntimeElement& e = t[index];
    if (IsLeaf(e.tag)) {
        if (e.dataSize <= 0) {
            return false;
        }
        e.dataOffset = static_cast<std::int32_t>(offset);
        e.dataSpan = e.dataSize;
        next = index + 1;
        size = e.dataSize;
        return true;
    }
    if (e.tag == RtTag::StructStart) {
        std::int64_t total = 0;
        std::size_t i = index + 1;
        while (i < t.size() && t[i].tag != RtTag::StructEnd) {
            std::int64_t childSize = 0;
            if (!LayoutAt(t, i, offset + total, depth + 1, i, childSize)) {
                return false;
            }
            total += childSize;
            if (offset + total > kMaxDataSize) {
                return false;
            }
        }
        if (i >= t.size() || i == index + 1) {
            return false;  // no end, or an empty structure
        }
        const std::int32_t inner = static_cast<std::int32_t>(i - index - 1);
        e.value = inner;
        e.dataSize = 0;
        e.dataSpan = static_cast<std::int32_t>(total);
        e.dataOffset = static_cast<std::int32_t>(offset);
        SRuntimeElement& end = t[i];
        end.value = inner;
        end.dataSize = 0;
        end.dataSpan = 0;
        end.dataOffset = static_cast<std::int32_t>(offset + total);
        next = i + 1;
        size = total;
        return true;
    }
    if (e.tag == RtTag::ArrayStart) {
        if (e.value <= 0) {
            return false;
        }
        std::size_t i = index + 1;
        std::int64_t elementSize = 0;
        if (!LayoutAt(t, i, offset, depth + 1, i, elementSize)) {
            return false;
        }
        if (i >= t.size() || t[i].tag != RtTag::ArrayEnd || i - index - 1 > 0xFFFF) {
            return false;
        }
        const std::int64_t total = elementSize * e.value;
        if (offset + total > kMaxDataSize) {
            return false;
        }
        e.arrayElementCount = static_cast<std::uint16_t>(i - index - 1);
        e.dataSize = 0;
        e.dataSpan = static_cast<std::int32_t>(total);
        e.dataOffset = static_cast<std::int32_t>(offset);
        SRuntimeElement& end = t[i];
        end.value = e.value;
        end.dataSize = 0;
        end.dataSpan = 0;
        end.dataOffset = static_cast<std::int32_t>(offset + total);
        next = i + 1;
        size = total;
        return true;
    }
    return false;
}

}  // namespace

int LayoutRuntimeType(std::span<SRuntimeElement> elements)
{
    std::size_t next = 0;
    std::int64_t size = 0;
    if (elements.empty() || !LayoutAt(elements, 0, 0, 0, next, size) || next != elements.size()) {
        return -1;
    }
    return CheckRuntimeType(elements);
}

int SetArrayCount(std::span<SRuntimeElement> elements, std::size_t index, std::int32_t count)
{
    if (index >= elements.size() || elements[index].tag != RtTag::ArrayStart || count < 1) {
        return -1;
    }
    SRuntimeElement& a = elements[index];
    const std::int64_t elementSize = a.value > 0 ? a.dataSpan / a.value : 0;
    const std::int64_t span = elementSize * count;
    if (span > kMaxDataSize) {
        return -1;
    }
    a.value = count;
    a.dataSpan = static_cast<std::int32_t>(span);
    return 0;
}

int CheckRuntimeType(RtSpan elements)
{
    if (elements.empty()) {
        return -1;
    }
    const std::int64_t limit = ElementDataSize(elements, 0);
    std::size_t next = 0;
    if (!CheckAt(elements, 0, 0, elements[0].dataOffset + limit, next) || next != elements.size()) {
        return -1;
    }
    return 0;
}

}  // namespace MmsKit

#include "MmsDataCodec.h"

#include "DataTags.h"

#include <cstring>
#include <vector>

namespace MmsKit {

namespace {

// A view of variable memory: element offsets (absolute within the variable)
// map to base + (offset - origin); every access is checked against size.
template <typename Byte>
struct SWindow {
    Byte* base;
    std::int64_t origin;
    std::size_t size;

    Byte* At(std::int64_t offset, std::int64_t length) const
    {
        const std::int64_t rel = offset - origin;
        if (rel < 0 || length < 0 || rel + length > static_cast<std::int64_t>(size)) {
            return nullptr;
        }
        return base + rel;
    }
};

std::uint64_t LoadUnsigned(const std::uint8_t* p, std::size_t size)
{
    std::uint64_t v = 0;
    std::memcpy(&v, p, size);  // native little-endian memory form
    return v;
}

std::int64_t LoadSigned(const std::uint8_t* p, std::size_t size)
{
    const std::uint64_t v = LoadUnsigned(p, size);
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    return shift == 0 ? static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v << shift) >> shift;
}

void Store(std::uint8_t* p, std::uint64_t v, std::size_t size)
{
    std::memcpy(p, &v, size);
}

std::uint32_t Load32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(LoadUnsigned(p, 4));
}

bool IntegerSize(std::int32_t size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

std::size_t Magnitude(std::int32_t value)
{
    return static_cast<std::size_t>(value < 0 ? -static_cast<std::int64_t>(value) : value);
}

BerStatus EncodeLeaf(const SRuntimeElement& e, const std::uint8_t* p, CBerWriter& w)
{
    const std::size_t size = static_cast<std::size_t>(e.dataSize);
    switch (e.tag) {
    case RtTag::Boolean:
        return w.WriteBoolean(DataTag::kBoolean, p[0] != 0);
    case RtTag::Integer:
        if (!IntegerSize(e.dataSize)) return BerStatus::BadValue;
        return w.WriteInteger(DataTag::kInteger, LoadSigned(p, size));
    case RtTag::Unsigned:
        if (!IntegerSize(e.dataSize)) return BerStatus::BadValue;
        return w.WriteUnsigned(DataTag::kUnsigned, LoadUnsigned(p, size));
    case RtTag::FloatingPoint:
        if (size == 4) {
            float f;
            std::memcpy(&f, p, 4);
            return w.WriteFloat32(DataTag::kFloatingPoint, f);
        }
        if (size == 8) {
            double d;
            std::memcpy(&d, p, 8);
            return w.WriteFloat64(DataTag::kFloatingPoint, d);
        }
        return BerStatus::BadValue;
    case RtTag::BitString: {
        const std::size_t max = Magnitude(e.value);
        std::size_t bits = max;
        const std::uint8_t* bytes = p;
        if (e.value < 0) {
            const std::int64_t stored = LoadSigned(p, 2);
            bits = stored < 0 ? 0 : static_cast<std::size_t>(stored);
            if (bits > max) bits = max;
            bytes = p + 2;
        }
        const std::size_t room = size - static_cast<std::size_t>(bytes - p);
        if ((bits + 7) / 8 > room) return BerStatus::BadValue;
        return w.WriteBitString(DataTag::kBitString, ByteSpan(bytes, room), bits);
    }
    case RtTag::OctetString: {
        const std::size_t max = Magnitude(e.value);
        if (e.value < 0) {
            std::size_t length = static_cast<std::size_t>(LoadUnsigned(p, 2));
            if (length > max) length = max;
            if (length + 2 > size) return BerStatus::BadValue;
            return w.WriteOctets(DataTag::kOctetString, ByteSpan(p + 2, length));
        }
        if (max > size) return BerStatus::BadValue;
        return w.WriteOctets(DataTag::kOctetString, ByteSpan(p, max));
    }
    case RtTag::VisibleString:
    case RtTag::UnicodeString: {
        std::size_t limit = e.tag == RtTag::VisibleString ? Magnitude(e.value) : size - 1;
        if (limit > size) limit = size;
        std::size_t length = 0;
        while (length < limit && p[length] != 0) ++length;
        const SBerTag tag = e.tag == RtTag::VisibleString ? DataTag::kVisibleString : DataTag::kMmsString;
        return w.WriteOctets(tag, ByteSpan(p, length));
    }
    case RtTag::BinaryTime: {
        SBinaryTime t;
        t.msOfDay = Load32(p);
        if (size == 8) {
            t.hasDate = true;
            t.days = static_cast<std::uint16_t>(Load32(p + 4));
        } else if (size != 4) {
            return BerStatus::BadValue;
        }
        return w.WriteBinaryTime(DataTag::kBinaryTime, t);
    }
    case RtTag::UtcTime: {
        if (size < 12) return BerStatus::BadValue;
        SUtcTime t;
        t.seconds = Load32(p);
        t.fraction = Load32(p + 4) & 0xFFFFFFu;
        t.quality = static_cast<std::uint8_t>(Load32(p + 8));
        return w.WriteUtcTime(DataTag::kUtcTime, t);
    }
    default:
        return BerStatus::BadValue;
    }
}

BerStatus Encode(RtSpan type, std::size_t index, const SWindow<const std::uint8_t>& win, CBerWriter& w,
                 std::int64_t shift, std::size_t depth)
{
    if (index >= type.size() || depth > kMaxDataNesting) {
        return BerStatus::BadValue;
    }
    const SRuntimeElement& e = type[index];
    if (IsLeaf(e.tag)) {
        const std::uint8_t* p = win.At(e.dataOffset + shift, e.dataSize);
        if (p == nullptr || e.dataSize <= 0) {
            return BerStatus::BadValue;
        }
        const BerStatus st = EncodeLeaf(e, p, w);
        return st == BerStatus::Ok ? w.Status() : st;
    }
    if (e.tag == RtTag::StructStart) {
        const std::size_t mark = w.Begin(DataTag::kStructure);
        const std::size_t end = SkipElement(type, index) - 1;
        for (std::size_t i = index + 1; i < end; i = SkipElement(type, i)) {
            const BerStatus st = Encode(type, i, win, w, shift, depth + 1);
            if (st != BerStatus::Ok) return st;
        }
        return w.End(mark);
    }
    if (e.tag == RtTag::ArrayStart) {
        if (e.value <= 0) return BerStatus::BadValue;
        const std::int64_t elementSize = e.dataSpan / e.value;
        const std::size_t mark = w.Begin(DataTag::kArray);
        for (std::int32_t i = 0; i < e.value; ++i) {
            const BerStatus st = Encode(type, index + 1, win, w, shift + i * elementSize, depth + 1);
            if (st != BerStatus::Ok) return st;
        }
        return w.End(mark);
    }
    return BerStatus::BadValue;
}

template <typename T>
bool FitsSigned(T v, std::size_t size)
{
    if (size >= 8) return true;
    const std::int64_t low = -(std::int64_t{1} << (8 * size - 1));
    const std::int64_t high = (std::int64_t{1} << (8 * size - 1)) - 1;
    return v >= low && v <= high;
}

BerStatus DecodeLeaf(const SRuntimeElement& e, const SBerElement& el, std::uint8_t* p)
{
    const std::size_t size = static_cast<std::size_t>(e.dataSize);
    const ByteSpan c = el.content;
    switch (e.tag) {
    case RtTag::Boolean: {
        if (!(el.tag == DataTag::kBoolean)) return BerStatus::BadTag;
        bool b = false;
        const BerStatus st = DecodeBoolean(c, b);
        if (st == BerStatus::Ok) p[0] = b ? 1 : 0;
        return st;
    }
    case RtTag::Integer: {
        if (!(el.tag == DataTag::kInteger)) return BerStatus::BadTag;
        std::int64_t v = 0;
        const BerStatus st = DecodeInteger(c, v);
        if (st != BerStatus::Ok) return st;
        if (!IntegerSize(e.dataSize) || !FitsSigned(v, size)) return BerStatus::BadValue;
        Store(p, static_cast<std::uint64_t>(v), size);
        return BerStatus::Ok;
    }
    case RtTag::Unsigned: {
        if (!(el.tag == DataTag::kUnsigned)) return BerStatus::BadTag;
        std::uint64_t v = 0;
        const BerStatus st = DecodeUnsigned(c, v);
        if (st != BerStatus::Ok) return st;
        if (!IntegerSize(e.dataSize) || (size < 8 && (v >> (8 * size)) != 0)) return BerStatus::BadValue;
        Store(p, v, size);
        return BerStatus::Ok;
    }
    case RtTag::FloatingPoint: {
        if (!(el.tag == DataTag::kFloatingPoint)) return BerStatus::BadTag;
        double d = 0;
        bool isDouble = false;
        const BerStatus st = DecodeFloatingPoint(c, d, isDouble);
        if (st != BerStatus::Ok) return st;
        if (size == 4) {
            const float f = static_cast<float>(d);
            std::memcpy(p, &f, 4);
        } else if (size == 8) {
            std::memcpy(p, &d, 8);
        } else {
            return BerStatus::BadValue;
        }
        return BerStatus::Ok;
    }
    case RtTag::BitString: {
        if (!(el.tag == DataTag::kBitString)) return BerStatus::BadTag;
        SBitString bits;
        const BerStatus st = DecodeBitString(c, bits);
        if (st != BerStatus::Ok) return st;
        const std::size_t max = Magnitude(e.value);
        if (e.value >= 0 ? bits.bitCount != max : bits.bitCount > max) return BerStatus::BadValue;
        std::uint8_t* out = p;
        if (e.value < 0) {
            Store(p, bits.bitCount, 2);
            out = p + 2;
        }
        const std::size_t room = size - static_cast<std::size_t>(out - p);
        const std::size_t octets = (bits.bitCount + 7) / 8;
        if (octets > room) return BerStatus::BadValue;
        std::memset(out, 0, room);
        for (std::size_t i = 0; i < bits.bitCount; ++i) {
            if (bits.Bit(i)) out[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        }
        return BerStatus::Ok;
    }
    case RtTag::OctetString: {
        if (!(el.tag == DataTag::kOctetString)) return BerStatus::BadTag;
        const std::size_t max = Magnitude(e.value);
        if (e.value >= 0) {
            if (c.size() != max || max > size) return BerStatus::BadValue;
            std::memcpy(p, c.data(), c.size());
            return BerStatus::Ok;
        }
        if (c.size() > max || c.size() + 2 > size) return BerStatus::BadValue;
        std::memset(p, 0, size);
        Store(p, c.size(), 2);
        if (!c.empty()) std::memcpy(p + 2, c.data(), c.size());
        return BerStatus::Ok;
    }
    case RtTag::VisibleString:
    case RtTag::UnicodeString: {
        const bool visible = e.tag == RtTag::VisibleString;
        if (!(el.tag == (visible ? DataTag::kVisibleString : DataTag::kMmsString))) return BerStatus::BadTag;
        if (visible) {
            std::string_view text;
            const BerStatus st = DecodeVisibleString(c, text);
            if (st != BerStatus::Ok) return st;
        }
        const std::size_t max = visible ? Magnitude(e.value) : size - 1;
        if (c.size() > max || c.size() + 1 > size) return BerStatus::BadValue;
        if (std::memchr(c.data(), 0, c.size()) != nullptr) return BerStatus::BadValue;
        std::memset(p, 0, size);
        if (!c.empty()) std::memcpy(p, c.data(), c.size());
        return BerStatus::Ok;
    }
    case RtTag::BinaryTime: {
        if (!(el.tag == DataTag::kBinaryTime)) return BerStatus::BadTag;
        SBinaryTime t;
        const BerStatus st = DecodeBinaryTime(c, t);
        if (st != BerStatus::Ok) return st;
        if (size == 4) {
            if (t.hasDate) return BerStatus::BadValue;
            Store(p, t.msOfDay, 4);
        } else if (size == 8) {
            Store(p, t.msOfDay, 4);
            Store(p + 4, t.days, 4);
        } else {
            return BerStatus::BadValue;
        }
        return BerStatus::Ok;
    }
    case RtTag::UtcTime: {
        if (!(el.tag == DataTag::kUtcTime)) return BerStatus::BadTag;
        SUtcTime t;
        const BerStatus st = DecodeUtcTime(c, t);
        if (st != BerStatus::Ok) return st;
        if (size < 12) return BerStatus::BadValue;
        Store(p, t.seconds, 4);
        Store(p + 4, t.fraction, 4);
        Store(p + 8, t.quality, 4);
        return BerStatus::Ok;
    }
    default:
        return BerStatus::BadValue;
    }
}

BerStatus Decode(RtSpan type, std::size_t index, CBerReader& r, const SWindow<std::uint8_t>& win, std::int64_t shift,
                 std::size_t depth)
{
    if (index >= type.size() || depth > kMaxDataNesting) {
        return BerStatus::TooDeep;
    }
    const SRuntimeElement& e = type[index];
    if (IsLeaf(e.tag)) {
        std::uint8_t* p = win.At(e.dataOffset + shift, e.dataSize);
        if (p == nullptr || e.dataSize <= 0) return BerStatus::BadValue;
        SBerElement el;
        const BerStatus st = r.Read(el);
        return st != BerStatus::Ok ? st : DecodeLeaf(e, el, p);
    }
    if (e.tag == RtTag::StructStart) {
        CBerReader inner;
        BerStatus st = r.Enter(DataTag::kStructure, inner);
        if (st != BerStatus::Ok) return st;
        const std::size_t end = SkipElement(type, index) - 1;
        for (std::size_t i = index + 1; i < end; i = SkipElement(type, i)) {
            if (inner.AtEnd()) return BerStatus::BadValue;  // fewer components than the type
            st = Decode(type, i, inner, win, shift, depth + 1);
            if (st != BerStatus::Ok) return st;
        }
        return inner.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
    }
    if (e.tag == RtTag::ArrayStart) {
        if (e.value <= 0) return BerStatus::BadValue;
        CBerReader inner;
        BerStatus st = r.Enter(DataTag::kArray, inner);
        if (st != BerStatus::Ok) return st;
        const std::int64_t elementSize = e.dataSpan / e.value;
        for (std::int32_t i = 0; i < e.value; ++i) {
            if (inner.AtEnd()) return BerStatus::BadValue;
            st = Decode(type, index + 1, inner, win, shift + i * elementSize, depth + 1);
            if (st != BerStatus::Ok) return st;
        }
        return inner.AtEnd() ? BerStatus::Ok : BerStatus::BadValue;
    }
    return BerStatus::BadValue;
}

}  // namespace

BerStatus EncodeData(RtSpan type, std::size_t index, const std::uint8_t* data, std::size_t dataSize,
                     CBerWriter& writer, std::int32_t shift)
{
    if (data == nullptr) {
        return BerStatus::BadValue;
    }
    const SWindow<const std::uint8_t> win{data, 0, dataSize};
    return Encode(type, index, win, writer, shift, 0);
}

BerStatus DecodeData(RtSpan type, std::size_t index, CBerReader& reader, std::uint8_t* data, std::size_t dataSize,
                     std::int32_t shift)
{
    if (data == nullptr || index >= type.size()) {
        return BerStatus::BadValue;
    }
    // Decode into a copy of the element's bytes, so a value that fails half
    // way leaves the variable as it was.
    const std::int64_t start = static_cast<std::int64_t>(type[index].dataOffset) + shift;
    const std::int64_t span = ElementDataSize(type, index);
    if (start < 0 || span <= 0 || start + span > static_cast<std::int64_t>(dataSize)) {
        return BerStatus::BadValue;
    }
    // Small values (every GOOSE member, most leaves) use a buffer on the stack.
    std::uint8_t local[256];
    std::vector<std::uint8_t> heap;
    std::uint8_t* scratch = local;
    if (span > static_cast<std::int64_t>(sizeof local)) {
        heap.resize(static_cast<std::size_t>(span));
        scratch = heap.data();
    }
    std::memcpy(scratch, data + start, static_cast<std::size_t>(span));
    const SWindow<std::uint8_t> win{scratch, start, static_cast<std::size_t>(span)};
    CBerReader probe = reader;
    const BerStatus st = Decode(type, index, probe, win, shift, 0);
    if (st != BerStatus::Ok) {
        return st;
    }
    std::memcpy(data + start, scratch, static_cast<std::size_t>(span));
    reader = probe;
    return BerStatus::Ok;
}

std::size_t EncodedDataLength(RtSpan type, std::size_t index, const std::uint8_t* data, std::size_t dataSize,
                              std::int32_t shift)
{
    CBerWriter counter;
    return EncodeData(type, index, data, dataSize, counter, shift) == BerStatus::Ok ? counter.Size() : 0;
}

}  // namespace MmsKit

#include "MmsData.h"

#include "DataTags.h"

#include <cstdio>

namespace MmsKit::Mms {

BerStatus EncodeData(CBerWriter& w, const SMmsData& d)
{
    switch (d.kind) {
    case DataKind::Array:
    case DataKind::Structure: {
        std::size_t m = w.Begin(d.kind == DataKind::Array ? DataTag::kArray : DataTag::kStructure);
        for (const SMmsData& c : d.children) EncodeData(w, c);
        return w.End(m);
    }
    case DataKind::Boolean: return w.WriteBoolean(DataTag::kBoolean, d.boolean);
    case DataKind::BitString: return w.WriteBitString(DataTag::kBitString, d.bytes, d.bitCount);
    case DataKind::Integer: return w.WriteInteger(DataTag::kInteger, d.integer);
    case DataKind::Unsigned: return w.WriteUnsigned(DataTag::kUnsigned, d.unsignedValue);
    case DataKind::FloatingPoint:
        return d.isDouble ? w.WriteFloat64(DataTag::kFloatingPoint, d.real)
                          : w.WriteFloat32(DataTag::kFloatingPoint, static_cast<float>(d.real));
    case DataKind::OctetString: return w.WriteOctets(DataTag::kOctetString, d.bytes);
    case DataKind::VisibleString: return w.WriteString(DataTag::kVisibleString, d.text);
    case DataKind::BinaryTime: return w.WriteBinaryTime(DataTag::kBinaryTime, d.binaryTime);
    case DataKind::MmsString: return w.WriteString(DataTag::kMmsString, d.text);
    case DataKind::UtcTime: return w.WriteUtcTime(DataTag::kUtcTime, d.utc);
    }
    return BerStatus::BadValue;
}

BerStatus DecodeData(CBerReader& r, SMmsData& d, std::size_t depth)
{
    d = SMmsData{};
    SBerElement el;
    MMS_TRY(r.Read(el));
    if (el.tag.cls != BerClass::Context) return BerStatus::BadTag;
    if (el.tag == DataTag::kArray || el.tag == DataTag::kStructure) {
        if (depth >= kMaxDataNesting) return BerStatus::TooDeep;
        d.kind = el.tag == DataTag::kArray ? DataKind::Array : DataKind::Structure;
        CBerReader inner;
        MMS_TRY(r.Enter(el, inner));
        while (!inner.AtEnd()) {
            if (d.children.size() >= kMaxListItems) return BerStatus::TooMany;
            SMmsData child;
            MMS_TRY(DecodeData(inner, child, depth + 1));
            d.children.push_back(std::move(child));
        }
        return BerStatus::Ok;
    }
    if (el.tag.constructed) return BerStatus::BadTag;
    if (el.content.size() > kMaxDataBytes) return BerStatus::BadLength;
    switch (el.tag.number) {
    case 3: d.kind = DataKind::Boolean; return DecodeBoolean(el.content, d.boolean);
    case 4: {
        d.kind = DataKind::BitString;
        SBitString b;
        MMS_TRY(DecodeBitString(el.content, b));
        d.bytes.assign(b.bytes.begin(), b.bytes.end());
        d.bitCount = b.bitCount;
        // Unused trailing bits are kept cleared, as they are sent.
        if (d.bitCount % 8 != 0 && !d.bytes.empty())
            d.bytes.back() &= static_cast<std::uint8_t>(0xFF << (8 - d.bitCount % 8));
        return BerStatus::Ok;
    }
    case 5: d.kind = DataKind::Integer; return DecodeInteger(el.content, d.integer);
    case 6: d.kind = DataKind::Unsigned; return DecodeUnsigned(el.content, d.unsignedValue);
    case 7: d.kind = DataKind::FloatingPoint; return DecodeFloatingPoint(el.content, d.real, d.isDouble);
    case 9:
        d.kind = DataKind::OctetString;
        d.bytes.assign(el.content.begin(), el.content.end());
        return BerStatus::Ok;
    case 10: {
        d.kind = DataKind::VisibleString;
        std::string_view v;
        MMS_TRY(DecodeVisibleString(el.content, v));
        d.text.assign(v);
        return BerStatus::Ok;
    }
    case 12: d.kind = DataKind::BinaryTime; return DecodeBinaryTime(el.content, d.binaryTime);
    case 16:
        d.kind = DataKind::MmsString;
        d.text.assign(el.content.begin(), el.content.end());
        return BerStatus::Ok;
    case 17: d.kind = DataKind::UtcTime; return DecodeUtcTime(el.content, d.utc);
    default: return BerStatus::BadTag;
    }
}

bool operator==(const SMmsData& a, const SMmsData& b)
{
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case DataKind::Array:
    case DataKind::Structure: return a.children == b.children;
    case DataKind::Boolean: return a.boolean == b.boolean;
    case DataKind::BitString: return a.bitCount == b.bitCount && a.bytes == b.bytes;
    case DataKind::Integer: return a.integer == b.integer;
    case DataKind::Unsigned: return a.unsignedValue == b.unsignedValue;
    case DataKind::FloatingPoint: return a.real == b.real || (a.real != a.real && b.real != b.real);
    case DataKind::OctetString: return a.bytes == b.bytes;
    case DataKind::VisibleString:
    case DataKind::MmsString: return a.text == b.text;
    case DataKind::BinaryTime:
        return a.binaryTime.msOfDay == b.binaryTime.msOfDay && a.binaryTime.hasDate == b.binaryTime.hasDate &&
               a.binaryTime.days == b.binaryTime.days;
    case DataKind::UtcTime: return a.utc == b.utc;
    }
    return false;
}

std::string FormatData(const SMmsData& d)
{
    char buf[64];
    switch (d.kind) {
    case DataKind::Array:
    case DataKind::Structure: {
        std::string s = d.kind == DataKind::Array ? "[" : "{";
        for (std::size_t i = 0; i < d.children.size(); ++i) {
            if (i) s += ", ";
            s += FormatData(d.children[i]);
        }
        return s + (d.kind == DataKind::Array ? "]" : "}");
    }
    case DataKind::Boolean: return d.boolean ? "true" : "false";
    case DataKind::Integer: return std::to_string(d.integer);
    case DataKind::Unsigned: return std::to_string(d.unsignedValue);
    case DataKind::FloatingPoint:
        std::snprintf(buf, sizeof buf, "%g", d.real);
        return buf;
    case DataKind::VisibleString:
    case DataKind::MmsString: return "\"" + d.text + "\"";
    case DataKind::BitString:
    case DataKind::OctetString: {
        std::string s = d.kind == DataKind::BitString ? "bits(" + std::to_string(d.bitCount) + "):" : "0x";
        for (std::uint8_t b : d.bytes) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            s += buf;
        }
        return s;
    }
    case DataKind::BinaryTime:
        std::snprintf(buf, sizeof buf, "btime:%u/%u", d.binaryTime.days, d.binaryTime.msOfDay);
        return buf;
    case DataKind::UtcTime:
        std::snprintf(buf, sizeof buf, "utc:%u.%06u", d.utc.seconds,
                      static_cast<unsigned>((static_cast<std::uint64_t>(d.utc.fraction) * 1000000) >> 24));
        return buf;
    }
    return "?";
}

} // namespace MmsKit::Mms

// MMS Data (ISO 9506-2, 14.4) as a value tree, for the client side, for
// received reports and for tests. The server answers from variable memory
// through the runtime types instead.
#pragma once

#include "MmsCodec.h"

#include <string>
#include <vector>

namespace MmsKit::Mms {

enum class DataKind : std::uint8_t {
    Array = 1, Structure = 2, Boolean = 3, BitString = 4, Integer = 5, Unsigned = 6,
    FloatingPoint = 7, OctetString = 9, VisibleString = 10, BinaryTime = 12, MmsString = 16,
    UtcTime = 17,
};

struct SMmsData {
    DataKind kind = DataKind::Boolean;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedValue = 0;
    double real = 0;
    bool isDouble = false;
    std::vector<std::uint8_t> bytes;   // bit string bits, octet string
    std::size_t bitCount = 0;
    std::string text;                  // visible string, MMS string
    SBinaryTime binaryTime;
    SUtcTime utc;
    std::vector<SMmsData> children;    // array, structure

    static SMmsData Bool(bool v) { SMmsData d; d.kind = DataKind::Boolean; d.boolean = v; return d; }
    static SMmsData Int(std::int64_t v) { SMmsData d; d.kind = DataKind::Integer; d.integer = v; return d; }
    static SMmsData Uint(std::uint64_t v) { SMmsData d; d.kind = DataKind::Unsigned; d.unsignedValue = v; return d; }
    static SMmsData Float(float v) { SMmsData d; d.kind = DataKind::FloatingPoint; d.real = v; return d; }
    static SMmsData Text(std::string v) { SMmsData d; d.kind = DataKind::VisibleString; d.text = std::move(v); return d; }
    static SMmsData Bits(std::vector<std::uint8_t> b, std::size_t n)
    {
        SMmsData d; d.kind = DataKind::BitString; d.bytes = std::move(b); d.bitCount = n; return d;
    }
    static SMmsData Struct(std::vector<SMmsData> c)
    {
        SMmsData d; d.kind = DataKind::Structure; d.children = std::move(c); return d;
    }
};

// Largest nesting of arrays and structures accepted in received data.
constexpr std::size_t kMaxDataNesting = 16;
// Largest string or octet string accepted in received data.
constexpr std::size_t kMaxDataBytes = 65535;

BerStatus EncodeData(CBerWriter& w, const SMmsData& d);
// Reads one Data element; `depth` counts the nesting already entered.
BerStatus DecodeData(CBerReader& r, SMmsData& d, std::size_t depth = 0);
bool operator==(const SMmsData& a, const SMmsData& b);

// Readable form for logs and the command-line client, e.g.
// {true, 12, 0.5, "text", bits(13):4000, utc:1700000000.5}
std::string FormatData(const SMmsData& d);

} // namespace MmsKit::Mms

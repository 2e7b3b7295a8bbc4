// Text forms of tVariant values: ToString and StringToVariant.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CDateTimeBin2String.h"
#include "CNumIdPath.h"
#include "CParserController.h"
#include "CStringIdConverter.h"
#include "CTextRc.h"
#include "XclError.h"
#include "tVariant.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* PLACE_S2V = "Orvanta::Korvelan::Scl::tVariant::StringToVariant";

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a whole decimal integer text (blanks around it, optional sign, at least
// one digit, nothing else) that lies inside the range of the integer type, and
// gives its two's-complement bits. False for any other text.
bool ReadIntegerInRange(const char* text, std::uint32_t type, std::uint64_t& bits)
{
    bool isSigned = false;
    std::uint64_t high = 0;      // largest positive magnitude
    std::uint64_t lowMag = 0;    // largest negative magnitude (0 for unsigned)
    switch (type) {
    case VT_INT8: isSigned = true; high = 0x7F; break;
    case VT_UINT8: high = 0xFF; break;
    case VT_INT16: isSigned = true; high = 0x7FFF; break;
    case VT_UINT16: high = 0xFFFF; break;
    case VT_INT32: isSigned = true; high = 0x7FFFFFFFull; break;
    case VT_UINT32: high = 0xFFFFFFFFull; break;
    case VT_INT64: isSigned = true; high = 0x7FFFFFFFFFFFFFFFull; break;
    case VT_UINT64: high = ~0ull; break;
    default: return false;
    }
    if (isSigned) lowMag = high + 1;
    const char* p = text;
    while (IsBlankChar(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    std::uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (magnitude > (~0ull - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    while (IsBlankChar(*p)) ++p;
    if (*p != '\0') return false;
    if (negative && magnitude == 0) negative = false;
    if (magnitude > (negative ? lowMag : high)) return false;
    bits = negative ? (~magnitude + 1) : magnitude;
    return true;
}

std::string FloatText(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
    if (std::strtof(buf, nullptr) != v) {
        std::snprintf(buf, sizeof buf, "%.9G", static_cast<double>(v));
    }
    return buf;
}

std::string DoubleText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    if (std::strtod(buf, nullptr) != v) {
        std::snprintf(buf, sizeof buf, "%.17G", v);
    }
    return buf;
}

bool DecimalInRange(double v) { return v == 0.0 || (std::fabs(v) <= 1e18 && std::fabs(v) >= 1e-18); }

std::string DecimalText(double v)
{
    if (v == 0.0) {
        return "0";
    }
    if (!DecimalInRange(v)) {
        XclReportError("Value too large or too small for data type decimal!", "Orvanta::Korvelan::Scl::tVariant::ToString", 1);
        return std::string();
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.15f", v);
    if (std::strtod(buf, nullptr) != v) {
        std::snprintf(buf, sizeof buf, "%.17f", v);
    }
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

bool ParseDouble(const char* text, double& v)
{
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text, &end);
    return end != text;
}
}  // namespace

std::string& tVariant::ToString(std::string& result) const
{
    result.clear();
    char buf[64];
    switch (m_type) {
    case VT_EMPTY: break;
    case VT_COMPRESSED_PATH: {
        const tCompressedPath* cp = GetCompressedPath();
        if (cp->GetLength() != 0) {
            CNumIdPath path;
            if (path.SetFromCompressedPath(*cp)) result = path.ToString();
        }
        break;
    }
    case VT_STRING_ID: {
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        const char* t = conv ? conv->GetBufferFromStringId(m_value.i32) : nullptr;
        if (t) result = t;
        break;
    }
    case VT_SCL_STRING: result = GetSclString(); break;
    case VT_SCL_VERSION: result = SclVersionToString(m_value.u32); break;
    case VT_TEXT_REF: result = CTextRc::TextRefToString(m_value.ref); break;
    case VT_INT8: result = std::to_string(static_cast<int>(m_value.i8)); break;
    case VT_UINT8: result = std::to_string(static_cast<unsigned>(m_value.u8)); break;
    case VT_INT16: result = std::to_string(static_cast<int>(m_value.i16)); break;
    case VT_UINT16: result = std::to_string(static_cast<unsigned>(m_value.u16)); break;
    case VT_INT32: result = std::to_string(m_value.i32); break;
    case VT_UINT32: result = std::to_string(m_value.u32); break;
    case VT_INT64: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(*GetInt64())); result = buf; break;
    case VT_UINT64: std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(*GetUint64())); result = buf; break;
    case VT_REAL32: result = FloatText(m_value.f32); break;
    case VT_DOUBLE: result = DoubleText(*GetDouble()); break;
    case VT_BOOL: result = m_value.b ? "true" : "false"; break;
    case VT_UTC_TIME: {
        char t[53];
        if (CDateTimeBin2String::BinToString(t, sizeof t, *GetUtcTime(), false, 9, 0, 0) == 0) result = t;
        break;
    }
    case VT_BLOB: {
        const tBLOB* b = GetBlob();
        if (b->GetLength() != 0) CParserController::BlobToBase64(b->GetData(), b->GetLength(), result);
        break;
    }
    case VT_BIN_DATA: {
        const tBinData* b = GetBinData();
        if (b->GetLength() != 0) CParserController::BinDataToHexString(b->GetData(), b->GetLength(), result);
        break;
    }
    case VT_DA_REF: {
        const tDaRef* r = GetDaRef();
        if (r->GetLength() == 0) break;
        CNumIdPath path;
        if (!path.SetFromCompressedBytes(r->GetData(), r->GetLength())) break;
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        for (int i = 0; i < path.GetCount(); ++i) {
            if (i) result += '.';
            const char* t = conv ? conv->GetBufferFromStringId(path.GetElement(i).ids[0]) : nullptr;
            if (t) result += t;
        }
        break;
    }
    case VT_EXTENDED_VERSION: result = ExtendedVersionToString(m_value.u32); break;
    case VT_DECIMAL: result = DecimalText(*GetDouble()); break;
    default: break;
    }
    return result;
}

std::uint32_t tVariant::StringToVariant(const char* text, std::uint32_t type, tVariant& result)
{
    if (type >= VT_TYPE_COUNT) {
        return 1;
    }
    if (!text) {
        text = "";
    }
    auto setString = [&]() -> std::uint32_t {
        if (!result.SetSclString(text, std::strlen(text))) {
            XclReportError("Can't allocate memory for SCL_STRING!", PLACE_S2V, 2);
            return 2;
        }
        return 0;
    };
    switch (type) {
    case VT_EMPTY:
    case VT_SCL_STRING: return setString();
    case VT_COMPRESSED_PATH: {
        const unsigned char c0 = static_cast<unsigned char>(text[0]);
        if (std::isalpha(c0) || c0 == '/') return setString();
        CNumIdPath path;
        if (!path.SetNumIdPath(text)) return setString();
        tCompressedPath cp = path.GetCompressedPath(0);
        if (!result.SetBinary(VT_COMPRESSED_PATH, cp.GetData(), cp.GetLength())) {
            XclReportError("Can't allocate memory for tCompressedPath!", PLACE_S2V, 2);
            return 2;
        }
        return 0;
    }
    case VT_STRING_ID: {
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        std::int32_t id = conv ? conv->GetSclStringId(text) : 0;
        result.SetInline(VT_STRING_ID, static_cast<std::uint32_t>(id));
        return id == 0 ? 2 : 0;
    }
    case VT_SCL_VERSION: {
        std::uint32_t v = 0;
        if (!CParserController::TryStringToSclVersion(text, v)) {
            CParserController::StringToSclVersion(text);  // reports
            return 2;
        }
        result.SetInline(VT_SCL_VERSION, v);
        return 0;
    }
    case VT_TEXT_REF: {
        tTextRef ref;
        if (!CTextRc::TryParseTextRef(text, ref)) {
            CTextRc::GetTextRefbyString(text);  // reports
            return 2;
        }
        result.SetInline(VT_TEXT_REF, ref.ToWord());
        return 0;
    }
    case VT_INT8:
    case VT_UINT8:
    case VT_INT16:
    case VT_UINT16:
    case VT_INT32:
    case VT_UINT32:
    case VT_INT64:
    case VT_UINT64: {
        // Only a whole number inside the type's range converts; a text out of
        // range or without digits is never stored truncated or as 0.
        std::uint64_t bits = 0;
        if (!ReadIntegerInRange(text, type, bits)) return 1;
        if (type == VT_INT64 || type == VT_UINT64) {
            if (!result.SetInt64Cell(type, bits)) {
                XclReportError(type == VT_INT64 ? "Can't allocate memory for Int64!" : "Can't allocate memory for Uint64!", PLACE_S2V, 2);
                return 2;
            }
            return 0;
        }
        std::uint32_t w = static_cast<std::uint32_t>(bits);
        if (type == VT_INT8 || type == VT_UINT8) w &= 0xFF;
        if (type == VT_INT16 || type == VT_UINT16) w &= 0xFFFF;
        result.SetInline(type, w);
        return 0;
    }
    case VT_REAL32: {
        double v;
        if (!ParseDouble(text, v)) return 2;
        float f = static_cast<float>(v);
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        result.SetInline(VT_REAL32, w);
        return 0;
    }
    case VT_DOUBLE:
    case VT_DECIMAL: {
        double v;
        if (!ParseDouble(text, v)) return 2;
        if (type == VT_DECIMAL && !DecimalInRange(v)) {
            XclReportError("Value too large or too small for data type decimal!", PLACE_S2V, 1);
            return 1;
        }
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        if (!result.SetInt64Cell(type, bits)) {
            XclReportError("Can't allocate memory for double/decimal!", PLACE_S2V, 2);
            return 2;
        }
        return 0;
    }
    case VT_BOOL: {
        // xs:boolean: white space collapsed, then one of true, false, 1, 0.
        const char* begin = text;
        while (IsBlankChar(*begin)) ++begin;
        std::size_t length = std::strlen(begin);
        while (length > 0 && IsBlankChar(begin[length - 1])) --length;
        const std::string_view word(begin, length);
        if (word == "true" || word == "1") {
            result.SetInline(VT_BOOL, 1u);
            return 0;
        }
        if (word == "false" || word == "0") {
            result.SetInline(VT_BOOL, 0u);
            return 0;
        }
        std::string shown(word.substr(0, 40));
        XclReportError("Text '" + shown + (word.size() > 40 ? "..." : "") + "' is not a boolean (true, false, 1 or 0).",
                       PLACE_S2V, 1);
        return 1;
    }
    case VT_UTC_TIME: {
        std::uint64_t stamp = 0;
        if (!CDateTimeBin2String::StringToBin(text, stamp)) {
            XclReportError("Unable to convert string value with CDateTimeBin2String::StringToBin", PLACE_S2V, 2);
            return 2;
        }
        if (!result.SetInt64Cell(VT_UTC_TIME, stamp)) {
            XclReportError("Can't allocate memory for Uint64!", PLACE_S2V, 2);
            return 2;
        }
        return 0;
    }
    case VT_BLOB:
    case VT_BIN_DATA: {
        std::size_t n = std::strlen(text);
        if (n == 0) {
            if (!result.SetBinary(type, nullptr, 0)) {
                XclReportError("Can't allocate memory for tCompressedPath!", PLACE_S2V, 2);
                return 2;
            }
            return 0;
        }
        std::vector<std::uint8_t> buffer(type == VT_BLOB ? n * 3 / 4 + 1 : n / 2 + 1);
        std::uint32_t length = static_cast<std::uint32_t>(type == VT_BLOB ? n * 3 / 4 : n / 2);
        tXclResult r = type == VT_BLOB ? CParserController::Base64ToBlob(text, buffer.data(), length)
                                       : CParserController::HexStringToBinData(text, buffer.data(), length);
        if (r != 0) return r;
        if (!result.SetBinary(type, buffer.data(), length)) {
            XclReportError("Can't allocate memory for tCompressedPath!", PLACE_S2V, 2);
            return 2;
        }
        return 0;
    }
    case VT_DA_REF: {
        if (text[0] == '\0') return setString();
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        std::string pathText = ":";
        bool first = true;
        const char* p = text;
        while (*p) {
            const char* dot = std::strchr(p, '.');
            std::string part = dot ? std::string(p, dot) : std::string(p);
            if (!part.empty()) {
                if (!first) pathText += '/';
                pathText += std::to_string(conv ? conv->GetSclStringIdFromString(part) : 0);
                first = false;
            }
            if (!dot) break;
            p = dot + 1;
        }
        CNumIdPath path;
        if (!path.SetNumIdPath(pathText.c_str())) return 2;
        tCompressedPath cp = path.GetCompressedPath(0);
        if (!result.SetBinary(VT_DA_REF, cp.GetData(), cp.GetLength())) {
            XclReportError("Can't allocate memory for tCompressedPath!", PLACE_S2V, 2);
            return 2;
        }
        return 0;
    }
    case VT_EXTENDED_VERSION: {
        if (text[0] == '#' || std::strncmp(text, "document", 8) == 0) {
            CStringIdConverter* conv = CStringIdConverter::GetInstance();
            std::int32_t id = conv ? conv->GetSclStringId(text) : 0;
            result.SetInline(VT_STRING_ID, static_cast<std::uint32_t>(id));
            return id == 0 ? 2 : 0;
        }
        std::uint32_t v = 0;
        if (!CParserController::TryStringToExtendedVersion(text, v)) {
            CParserController::StringToExtendedVersion(text);  // reports
            return 2;
        }
        result.SetInline(VT_EXTENDED_VERSION, v);
        return 0;
    }
    default: return 1;
    }
}

}  // namespace Orvanta::Korvelan::Scl

#include "SchemaAttributeText.h"

#include <cstdint>
#include <limits>

#include "SchemaFactory.h"

namespace Orvanta::Korvelan::Scl {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a whole decimal text into magnitude and sign; false when it is not one.
bool ReadInteger(const char* text, bool allowNegative, bool& negative, std::uint64_t& magnitude)
{
    const char* p = text;
    while (IsBlank(*p)) {
        ++p;
    }
    negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    magnitude = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (magnitude > (kMax - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    while (IsBlank(*p)) {
        ++p;
    }
    if (*p != '\0') {
        return false;
    }
    if (negative && magnitude == 0) {
        negative = false;
    }
    return allowNegative || !negative;
}

struct tRange {
    bool isSigned;
    std::int64_t low;
    std::uint64_t high;
};

bool RangeOf(std::uint32_t type, tRange& range)
{
    switch (type) {
    case VT_INT8: range = {true, INT8_MIN, INT8_MAX}; return true;
    case VT_UINT8: range = {false, 0, UINT8_MAX}; return true;
    case VT_INT16: range = {true, INT16_MIN, INT16_MAX}; return true;
    case VT_UINT16: range = {false, 0, UINT16_MAX}; return true;
    case VT_INT32: range = {true, INT32_MIN, INT32_MAX}; return true;
    case VT_UINT32: range = {false, 0, UINT32_MAX}; return true;
    case VT_INT64: range = {true, INT64_MIN, INT64_MAX}; return true;
    case VT_UINT64: range = {false, 0, UINT64_MAX}; return true;
    default: return false;
    }
}

}  // namespace

tXclResult SchemaStringToVariant(const char* text, std::uint32_t type, tVariant& result)
{
    tRange range{};
    if (text == nullptr || !RangeOf(type, range)) {
        return text == nullptr ? XCL_ERR_UNCHANGED : tVariant::StringToVariant(text, type, result);
    }
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ReadInteger(text, range.isSigned, negative, magnitude)) {
        return XCL_ERR_UNCHANGED;
    }
    const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(range.low + 1)) + 1 : range.high;
    if (magnitude > limit) {
        return XCL_ERR_UNCHANGED;
    }
    const std::uint64_t bits = negative ? (~magnitude + 1) : magnitude;
    switch (type) {
    case VT_INT8:
    case VT_UINT8:
        result.SetInline(type, static_cast<std::uint32_t>(bits & 0xFF));
        return XCL_OK;
    case VT_INT16:
    case VT_UINT16:
        result.SetInline(type, static_cast<std::uint32_t>(bits & 0xFFFF));
        return XCL_OK;
    case VT_INT32:
    case VT_UINT32:
        result.SetInline(type, static_cast<std::uint32_t>(bits));
        return XCL_OK;
    default:
        if (!result.SetInt64Cell(type, bits)) {
            XclReportError(type == VT_INT64 ? "Can't allocate memory for Int64!" : "Can't allocate memory for Uint64!",
                           "Orvanta::Korvelan::Scl::tVariant::StringToVariant", XCL_ERR_CHANGED);
            return XCL_ERR_CHANGED;
        }
        return XCL_OK;
    }
}

tXclResult SchemaSetAttribute(CNode& node, std::uint16_t nameId, const std::string& text, bool markModified)
{
    const std::uint32_t type = node.GetAttributeType(nameId);
    tVariant value;
    tXclResult converted = XCL_OK;
    if (type == VT_EMPTY) {
        value = tVariant(text);
    } else {
        converted = SchemaStringToVariant(text.c_str(), type, value);
        if (converted != XCL_OK) {
            value = tVariant(text);
            XclReportError("Attribute could not be converted to target type.",
                           "Orvanta::Korvelan::Scl::CNode::SetAttribute", converted, &node, nameId);
        }
    }
    const tXclResult stored = node.SetAttributeValue(nameId, value, markModified, true);
    return converted != XCL_OK ? converted : stored;
}

std::string SchemaAttributeDisplayText(const CNode& node, std::uint16_t nameId)
{
    if (IsSecretAttribute(node.GetNameId(), nameId)) {
        return "<hidden>";
    }
    return node.GetAttribute(nameId).ToString();
}

}  // namespace Orvanta::Korvelan::Scl

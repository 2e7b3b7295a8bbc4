#include "CUnicodeConverter.h"

#include <vector>

#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
const std::uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
constexpr char32_t kReplacement = 0xFFFD;

int TrailingBytes(std::uint8_t lead)
{
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Decodes one code point; 1 when the sequence runs past the end.
int DecodeUtf8(const std::uint8_t*& s, const std::uint8_t* end, char32_t& cp)
{
    int extra = TrailingBytes(*s);
    if (end - s <= extra) {
        return SOURCE_EXHAUSTED;
    }
    std::uint32_t ch = 0;
    for (int i = 0; i <= extra; ++i) {
        ch = (ch << 6) + *s++;
    }
    cp = static_cast<char32_t>(ch - kOffsets[extra]);
    return CONVERSION_OK;
}

int EncodeUtf8(char32_t cp, std::uint8_t*& d, std::uint8_t* end, bool allowLong)
{
    if (!allowLong && cp > 0x10FFFF) cp = kReplacement;
    if (cp > 0x7FFFFFFF) cp = kReplacement;
    int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : cp < 0x200000 ? 4 : cp < 0x4000000 ? 5 : 6;
    if (end - d < n) return TARGET_EXHAUSTED;
    static const std::uint8_t first[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    for (int i = n - 1; i > 0; --i) {
        d[i] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    d[0] = static_cast<std::uint8_t>(first[n] | cp);
    d += n;
    return CONVERSION_OK;
}

int EncodeUtf16(char32_t cp, char16_t*& d, char16_t* end)
{
    if (cp > 0x10FFFF) cp = kReplacement;
    if (cp >= 0x10000) {
        if (end - d < 2) return TARGET_EXHAUSTED;
        cp -= 0x10000;
        *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return CONVERSION_OK;
    }
    if (end - d < 1) return TARGET_EXHAUSTED;
    *d++ = static_cast<char16_t>(cp);
    return CONVERSION_OK;
}

char32_t DecodeUtf16(const char16_t*& s, const char16_t* end)
{
    char32_t c = *s++;
    if (c >= 0xD800 && c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
        c = ((c - 0xD800) << 10) + (*s++ - 0xDC00) + 0x10000;
    }
    return c;
}
}  // namespace

int ConvertUtf8ToUtf16(const std::uint8_t** src, const std::uint8_t* srcEnd, char16_t** dst, char16_t* dstEnd)
{
    if (!src || !*src) return SOURCE_EXHAUSTED;
    if (!dst || !*dst) return TARGET_EXHAUSTED;
    const std::uint8_t* s = *src;
    char16_t* d = *dst;
    int r = CONVERSION_OK;
    while (s < srcEnd) {
        const std::uint8_t* start = s;
        char32_t cp;
        if ((r = DecodeUtf8(s, srcEnd, cp)) != CONVERSION_OK) break;
        if ((r = EncodeUtf16(cp, d, dstEnd)) != CONVERSION_OK) {
            s = start;
            break;
        }
    }
    *src = s;
    *dst = d;
    return r;
}

int ConvertUtf16ToUtf8(const char16_t** src, const char16_t* srcEnd, std::uint8_t** dst, std::uint8_t* dstEnd)
{
    if (!src || !*src) return SOURCE_EXHAUSTED;
    if (!dst || !*dst) return TARGET_EXHAUSTED;
    const char16_t* s = *src;
    std::uint8_t* d = *dst;
    int r = CONVERSION_OK;
    while (s < srcEnd) {
        const char16_t* start = s;
        char32_t cp = DecodeUtf16(s, srcEnd);
        if ((r = EncodeUtf8(cp, d, dstEnd, false)) != CONVERSION_OK) {
            s = start;
            break;
        }
    }
    *src = s;
    *dst = d;
    return r;
}

int ConvertUtf8ToUtf32(const std::uint8_t** src, const std::uint8_t* srcEnd, char32_t** dst, char32_t* dstEnd)
{
    if (!src || !*src) return SOURCE_EXHAUSTED;
    if (!dst || !*dst) return TARGET_EXHAUSTED;
    const std::uint8_t* s = *src;
    char32_t* d = *dst;
    int r = CONVERSION_OK;
    while (s < srcEnd) {
        if (d >= dstEnd) {
            r = TARGET_EXHAUSTED;
            break;
        }
        char32_t cp;
        if ((r = DecodeUtf8(s, srcEnd, cp)) != CONVERSION_OK) break;
        *d++ = cp;
    }
    *src = s;
    *dst = d;
    return r;
}

int ConvertUtf32ToUtf8(const char32_t** src, const char32_t* srcEnd, std::uint8_t** dst, std::uint8_t* dstEnd)
{
    if (!src || !*src) return SOURCE_EXHAUSTED;
    if (!dst || !*dst) return TARGET_EXHAUSTED;
    const char32_t* s = *src;
    std::uint8_t* d = *dst;
    int r = CONVERSION_OK;
    while (s < srcEnd) {
        if ((r = EncodeUtf8(*s, d, dstEnd, true)) != CONVERSION_OK) break;
        ++s;
    }
    *src = s;
    *dst = d;
    return r;
}

int ConvertUtf16ToUtf32(const char16_t** src, const char16_t* srcEnd, char32_t** dst, char32_t* dstEnd)
{
    if (!src || !*src) return SOURCE_EXHAUSTED;
    if (!dst || !*dst) return TARGET_EXHAUSTED;
    const char16_t* s = *src;
    char32_t* d = *dst;
    while (s < srcEnd) {
        if (d >= dstEnd) {
            *src = s;
            *dst = d;
            return TARGET_EXHAUSTED;
        }
        *d++ = DecodeUtf16(s, srcEnd);
    }
    *src = s;
    *dst = d;
    return CONVERSION_OK;
}

int ConvertUtf32ToUtf16(const char32_t** src, const char32_t* srcEnd, char16_t** dst, char16_t* dstEnd)
{
    if (!src || !*src) return SOURCE_EXHAUSTED;
    if (!dst || !*dst) return TARGET_EXHAUSTED;
    const char32_t* s = *src;
    char16_t* d = *dst;
    int r = CONVERSION_OK;
    while (s < srcEnd) {
        if ((r = EncodeUtf16(*s, d, dstEnd)) != CONVERSION_OK) break;
        ++s;
    }
    *src = s;
    *dst = d;
    return r;
}

int CUnicodeConverter::Utf8ToUtf16(const std::string& utf8, std::u16string& utf16, bool swap)
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CUnicodeConverter::Utf8ToUtf16";
    std::vector<char16_t> buffer(utf8.size() + 513);
    const std::uint8_t* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    char16_t* d = buffer.data();
    int r = ConvertUtf8ToUtf16(&s, s + utf8.size(), &d, buffer.data() + buffer.size());
    if (r == SOURCE_EXHAUSTED) {
        XclReportError("Converting UTF8 -> UTF16 (source aborted early).", place, 1);
        return 1;
    }
    if (r == TARGET_EXHAUSTED) {
        XclReportError("Converting UTF8 -> UTF16 (destination aborted early).", place, 1);
        return 1;
    }
    utf16.assign(buffer.data(), d);
    if (swap) {
        for (char16_t& c : utf16) c = static_cast<char16_t>((c >> 8) | (c << 8));
    }
    return 0;
}

int CUnicodeConverter::Utf16ToUtf8(const std::u16string& utf16In, std::string& utf8, bool swap)
{
    constexpr const char* place = "Orvanta::Korvelan::Scl::CUnicodeConverter::Utf16ToUtf8";
    std::u16string utf16 = utf16In;
    if (swap) {
        for (char16_t& c : utf16) c = static_cast<char16_t>((c >> 8) | (c << 8));
    }
    std::vector<std::uint8_t> buffer(2 * utf16.size() * 2 + 1025);
    const char16_t* s = utf16.data();
    std::uint8_t* d = buffer.data();
    int r = ConvertUtf16ToUtf8(&s, s + utf16.size(), &d, buffer.data() + buffer.size());
    if (r == SOURCE_EXHAUSTED) {
        XclReportError("Converting UTF16 -> UTF8 (source aborted early).", place, 1);
        return 1;
    }
    if (r == TARGET_EXHAUSTED) {
        XclReportError("Converting UTF16 -> UTF8 (destination aborted early).", place, 1);
        return 1;
    }
    utf8.assign(reinterpret_cast<const char*>(buffer.data()), d - buffer.data());
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl

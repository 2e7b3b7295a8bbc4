// UTF-8, UTF-16 and UTF-32 conversions. Wide strings are UTF-16 in 16-bit units.
#pragma once
#include <cstdint>
#include <string>

namespace Orvanta::Korvelan::Scl {

enum eConversionResult { CONVERSION_OK = 0, SOURCE_EXHAUSTED = 1, TARGET_EXHAUSTED = 2 };

int ConvertUtf8ToUtf16(const std::uint8_t** src, const std::uint8_t* srcEnd, char16_t** dst, char16_t* dstEnd);
int ConvertUtf16ToUtf8(const char16_t** src, const char16_t* srcEnd, std::uint8_t** dst, std::uint8_t* dstEnd);
int ConvertUtf8ToUtf32(const std::uint8_t** src, const std::uint8_t* srcEnd, char32_t** dst, char32_t* dstEnd);
int ConvertUtf32ToUtf8(const char32_t** src, const char32_t* srcEnd, std::uint8_t** dst, std::uint8_t* dstEnd);
int ConvertUtf16ToUtf32(const char16_t** src, const char16_t* srcEnd, char32_t** dst, char32_t* dstEnd);
int ConvertUtf32ToUtf16(const char32_t** src, const char32_t* srcEnd, char16_t** dst, char16_t* dstEnd);

class CUnicodeConverter {
public:
    // 0 on success, 1 on failure (reported).
    static int Utf8ToUtf16(const std::string& utf8, std::u16string& utf16, bool swap = false);
    static int Utf16ToUtf8(const std::u16string& utf16, std::string& utf8, bool swap = false);
};

}  // namespace Orvanta::Korvelan::Scl

// BER identifier octets (ISO/IEC 8825-1, 8.1.2): class, primitive or
// constructed, and tag number. Tags of each production are named constants
// beside it; the universal ones are here.
#pragma once

#include <cstdint>

namespace MmsKit {

enum class BerClass : std::uint8_t {
    Universal = 0x00,
    Application = 0x40,
    Context = 0x80,
    Private = 0xC0,
};

struct SBerTag {
    BerClass cls = BerClass::Universal;
    bool constructed = false;
    std::uint32_t number = 0;

    constexpr bool operator==(const SBerTag&) const = default;
};

constexpr SBerTag ContextTag(std::uint32_t number, bool constructed = false)
{
    return SBerTag{BerClass::Context, constructed, number};
}
constexpr SBerTag ApplicationTag(std::uint32_t number, bool constructed = false)
{
    return SBerTag{BerClass::Application, constructed, number};
}
constexpr SBerTag UniversalTag(std::uint32_t number, bool constructed = false)
{
    return SBerTag{BerClass::Universal, constructed, number};
}

// Universal tags (ISO/IEC 8824-1, 8.4).
namespace Universal {
constexpr SBerTag kEndOfContents = UniversalTag(0);
constexpr SBerTag kBoolean = UniversalTag(1);
constexpr SBerTag kInteger = UniversalTag(2);
constexpr SBerTag kBitString = UniversalTag(3);
constexpr SBerTag kOctetString = UniversalTag(4);
constexpr SBerTag kNull = UniversalTag(5);
constexpr SBerTag kObjectIdentifier = UniversalTag(6);
constexpr SBerTag kExternal = UniversalTag(8, true);
constexpr SBerTag kReal = UniversalTag(9);
constexpr SBerTag kEnumerated = UniversalTag(10);
constexpr SBerTag kUtf8String = UniversalTag(12);
constexpr SBerTag kSequence = UniversalTag(16, true);
constexpr SBerTag kSet = UniversalTag(17, true);
constexpr SBerTag kPrintableString = UniversalTag(19);
constexpr SBerTag kGraphicString = UniversalTag(25);
constexpr SBerTag kVisibleString = UniversalTag(26);
constexpr SBerTag kGeneralizedTime = UniversalTag(24);
}  // namespace Universal

}  // namespace MmsKit

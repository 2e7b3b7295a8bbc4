// ObjectName (ISO 9506-2, 7.5.2): VMD-specific, domain-specific or
// association-specific identifier.
#pragma once

#include "MmsCodec.h"

namespace MmsKit::Mms {

enum class Scope : std::uint8_t { Vmd = 0, Domain = 1, Aa = 2 };

struct SObjectName {
    Scope scope = Scope::Vmd;
    std::string domain;   // Domain scope only
    std::string item;

    bool operator==(const SObjectName&) const = default;
    // "dom/item", "/item" (VMD) or "@item" (association).
    std::string Text() const;
};

namespace NameTag {
constexpr SBerTag kVmdSpecific = ContextTag(0);
constexpr SBerTag kDomainSpecific = ContextTag(1, true);
constexpr SBerTag kAaSpecific = ContextTag(2);
} // namespace NameTag

void EncodeObjectName(CBerWriter& w, const SObjectName& n);
BerStatus DecodeObjectName(CBerReader& r, SObjectName& n);
// ObjectName wrapped in an explicit context tag (as used by most services).
void EncodeTaggedObjectName(CBerWriter& w, SBerTag tag, const SObjectName& n);
BerStatus DecodeTaggedObjectName(CBerReader& r, SBerTag tag, SObjectName& n);

} // namespace MmsKit::Mms

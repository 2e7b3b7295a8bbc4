// Tags of the MMS Data choice (ISO 9506-2, Data ::= CHOICE), shared by the
// MMS services and by the conversion between MMS data and variable memory.
#pragma once

#include "BerTag.h"

namespace MmsKit::DataTag {

constexpr SBerTag kArray = ContextTag(1, true);
constexpr SBerTag kStructure = ContextTag(2, true);
constexpr SBerTag kBoolean = ContextTag(3);
constexpr SBerTag kBitString = ContextTag(4);
constexpr SBerTag kInteger = ContextTag(5);
constexpr SBerTag kUnsigned = ContextTag(6);
constexpr SBerTag kFloatingPoint = ContextTag(7);
constexpr SBerTag kOctetString = ContextTag(9);
constexpr SBerTag kVisibleString = ContextTag(10);
constexpr SBerTag kGeneralizedTime = ContextTag(11);
constexpr SBerTag kBinaryTime = ContextTag(12);
constexpr SBerTag kBcd = ContextTag(13);
constexpr SBerTag kBooleanArray = ContextTag(14);
constexpr SBerTag kObjectId = ContextTag(15);
constexpr SBerTag kMmsString = ContextTag(16);
constexpr SBerTag kUtcTime = ContextTag(17);

}  // namespace MmsKit::DataTag

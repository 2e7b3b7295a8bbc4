// Conversion of attribute texts to the value types the element classes declare.
//
// Integer texts are read strictly: optional blanks, an optional sign, at least
// one decimal digit, nothing else but trailing blanks, and a value inside the
// range of the type. A text that breaks any of these ("300" for a Uint8,
// "70000" for an Int16, "-1" for an unsigned type, "abc") is not converted,
// rather than being truncated to the type's width or read as 0. The rule is the
// one of tVariant::StringToVariant, which the XML reader uses as well.
#pragma once
#include <cstdint>
#include <string>

#include "CNode.h"

namespace Orvanta::Korvelan::Scl {

// 0 converted, 1 not converted (out of range, no digits, trailing characters,
// unknown type), 2 failed (as tVariant::StringToVariant).
tXclResult SchemaStringToVariant(const char* text, std::uint32_t type, tVariant& result);

// Sets the attribute from its text with the type the node's class declares.
// A text that does not convert is kept as a string value, reported with
// "Attribute could not be converted to target type." and answered with 2
// (error, data changed: the attribute now holds the text); an attribute that
// the class does not declare is kept as a string without a report. 0 when
// the typed value was stored.
tXclResult SchemaSetAttribute(CNode& node, std::uint16_t nameId, const std::string& text, bool markModified);

// Text of an attribute value for traces, dumps and diagnostic pages: the
// value's text form, or "<hidden>" for a value the schema marks secret
// (password hashes, salts, signatures), which must never be shown.
std::string SchemaAttributeDisplayText(const CNode& node, std::uint16_t nameId);

}  // namespace Orvanta::Korvelan::Scl

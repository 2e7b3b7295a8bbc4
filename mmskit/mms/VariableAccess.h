// VariableAccessSpecification with its VariableSpecification and
// AlternateAccess (ISO 9506-2, 14.1 - 14.3), shared by Read, Write,
// InformationReport and the named-variable-list services.
#pragma once

#include "ObjectName.h"

#include <vector>

namespace MmsKit::Mms {

// One step of an alternate access: a component by name, an array index, or
// (isIndex and isRange) `count` array elements from `index` on.
struct SAccessStep {
    bool isIndex = false;
    std::string component;
    std::uint32_t index = 0;
    bool isRange = false;
    std::uint32_t count = 0;
    bool operator==(const SAccessStep&) const = default;
};

struct SVariableRef {
    SObjectName name;
    std::vector<SAccessStep> alternate;   // empty: the whole variable
    bool operator==(const SVariableRef&) const = default;
};

struct SVariableAccess {
    bool isListName = false;
    SObjectName listName;                 // variableListName
    std::vector<SVariableRef> variables;  // listOfVariable
};

// Largest depth of nested alternate access accepted.
constexpr std::size_t kMaxAlternateDepth = 8;

namespace VaTag {
constexpr SBerTag kListOfVariable = ContextTag(0, true);
constexpr SBerTag kVariableListName = ContextTag(1, true);
constexpr SBerTag kName = ContextTag(0, true);          // VariableSpecification name
constexpr SBerTag kAlternateAccess = ContextTag(5, true);
} // namespace VaTag

// SEQUENCE OF SEQUENCE { variableSpecification, alternateAccess OPTIONAL }
// without its own tag (the caller writes the list tag).
void EncodeVariableList(CBerWriter& w, const std::vector<SVariableRef>& vars);
BerStatus DecodeVariableList(CBerReader& list, std::vector<SVariableRef>& vars);

void EncodeVariableAccess(CBerWriter& w, const SVariableAccess& va);
BerStatus DecodeVariableAccess(CBerReader& r, SVariableAccess& va);

} // namespace MmsKit::Mms

// The element factory of the schema binding.
//
// CNode::CreateElementChildByNameId creates element objects through the
// factory installed in CNode. InstallSchemaElementFactory installs the
// generated one; it runs automatically when the schema library is linked (a
// static registrar) and may be called again at start-up, it is idempotent.
// Once installed, every element name id of the tables gives an object of its
// generated class; every other name id gives a CUnknownNode (CNode's fallback).
#pragma once
#include <cstddef>
#include <cstdint>

#include "CNode.h"

namespace Orvanta::Korvelan::Scl {

void InstallSchemaElementFactory();

// The factory as CNode calls it: true when the name id has a generated class,
// *created then the new child of parent (null when the object could not be
// allocated or could not be linked into the parent).
bool SchemaElementFactory(CNode* parent, std::uint16_t nameId, const tNodeCapacity* hints, int position,
                          CNode** created);

// Generated: constructs the class of the name id under parent at position
// (known false and null for a name id without a class; null with known true
// when memory ran out).
CNode* ConstructSchemaElement(CNode* parent, std::uint16_t nameId, const tNodeCapacity* hints, int position,
                              bool& known);

// Generated: true for attribute values that documents carry but that must not
// be shown (password hashes, random salts, signatures). Traces, dumps and
// error texts print a placeholder instead of such a value.
bool IsSecretAttribute(std::uint16_t elementNameId, std::uint16_t attributeNameId);

// Generated: the element name ids that have a class, ascending.
const std::uint16_t* GetSchemaElementNameIds(std::size_t& count);

}  // namespace Orvanta::Korvelan::Scl

// The basic elements of a value the cursor is attached to (a whole data
// object, a structure): every element that is neither a sub data object,
// a structure nor an array, once each, in the order of the type's rows,
// with its name below the value: the names of its path joined by a
// separator ("mag.f", "cVal$mag$f"). The type's rows already list every
// element below the structures and sub data objects that hold them, so the
// walk goes over them once and never descends. Elements of an array have
// no name of their own and are left out.
#pragma once

#include <functional>
#include <string>

#include "CDTT_Access.h"

namespace FirmwareBase {

using TDttLeafVisitor = std::function<void(const CDTT_Access& leaf, const std::string& name)>;

void ForEachDttLeaf(const CDTT_Access& root, char separator, const TDttLeafVisitor& visit);

}  // namespace FirmwareBase

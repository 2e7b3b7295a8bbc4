// Looking up MMS object names in the VMD for one association.
#pragma once

#include "CServerConnection.h"
#include "Services.h"

namespace MmsKit::Server {

inline MmsKit::Scope ToVmdScope(Mms::Scope s)
{
    return s == Mms::Scope::Vmd ? MmsKit::Scope::Vmd
                                : (s == Mms::Scope::Domain ? MmsKit::Scope::Domain : MmsKit::Scope::Association);
}

// Variable (with "$" component path and alternate access) to element index
// and array shift. 0, or a DataAccessError code. An index range as the last
// step resolves to the array's start element, shifted to the range's first
// element, with the number of elements in `rangeCount` (-1 for every other
// access); without `rangeCount` a range is not accepted.
int ResolveVariable(CVmd& vmd, CServerConnection& c, const Mms::SVariableRef& ref, SVariable*& var,
                    std::size_t& element, std::int32_t& shift, std::int32_t* rangeCount = nullptr);

SNamedVariableList* FindList(CVmd& vmd, CServerConnection& c, const Mms::SObjectName& name);

// VMD member name to an MMS variable reference.
Mms::SVariableRef ToVariableRef(const MmsKit::SObjectName& member);

} // namespace MmsKit::Server

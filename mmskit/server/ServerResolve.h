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
// and array shift. 0, or a DataAccessError code.
int ResolveVariable(CVmd& vmd, CServerConnection& c, const Mms::SVariableRef& ref, SVariable*& var,
                    std::size_t& element, std::int32_t& shift);

SNamedVariableList* FindList(CVmd& vmd, CServerConnection& c, const Mms::SObjectName& name);

// VMD member name to an MMS variable reference.
Mms::SVariableRef ToVariableRef(const MmsKit::SObjectName& member);

} // namespace MmsKit::Server

#include "CControlModel.h"

#include "CMmsServer.h"

#include <algorithm>

namespace MmsKit::Server {

int CControlModel::Select(int conn, const std::string& object)
{
    for (const SRecord& r : m_records)
        if (r.object == object) return r.conn == conn ? 0 : -1;
    m_records.push_back({conn, object});
    return 0;
}

bool CControlModel::IsSelected(int conn, const std::string& object) const
{
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const SRecord& r) { return r.conn == conn && r.object == object; });
}

void CControlModel::Release(int conn, const std::string& object)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const SRecord& r) { return r.conn == conn && r.object == object; }),
                    m_records.end());
}

void CControlModel::AssociationLost(int conn)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [&](const SRecord& r) { return r.conn == conn; }),
                    m_records.end());
}

std::string CControlModel::ObjectOf(const CLeafCall& call)
{
    std::string ref = call.domain + "/" + call.item;
    for (const char* cut : {"$Oper", "$SBOw", "$Cancel"}) {
        std::size_t at = ref.find(cut);
        if (at != std::string::npos) return ref.substr(0, at);
    }
    return ref;
}

void CControlModel::Operate(CLeafCall& call)
{
    std::string object = ObjectOf(call);
    if (!m_hook || !IsSelected(call.connection, object)) {
        call.errorCode = 3;   // object-access-denied
        call.server->LeafDone(call, false);
        return;
    }
    m_hook(call);
    Release(call.connection, object);
}

int BuildControlObjectReference(const SVariable& variable, const std::string& name, std::string& out)
{
    std::string prefix = variable.scope == MmsKit::Scope::Vmd      ? "/"
                         : variable.scope == MmsKit::Scope::Domain ? std::string(variable.domain->Name()) + "/"
                                                                  : "@/";
    if (prefix.size() + name.size() >= 130) {
        out.clear();
        return 1;
    }
    out = prefix + name;
    return 0;
}

} // namespace MmsKit::Server

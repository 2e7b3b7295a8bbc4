#include "CSession.h"

#include <algorithm>
#include <cstring>

using ComMessages::CComLockGuard;

bool CSession::AddSessionVar(ISessionVar* variable)
{
    CComLockGuard lock(m_Lock);
    if (!IsValid() || variable == nullptr ||
        std::find(m_Variables.begin(), m_Variables.end(), variable) != m_Variables.end())
        return false;
    m_Variables.push_back(variable);
    return true;
}

void CSession::RemoveSessionVar(ISessionVar* variable)
{
    CComLockGuard lock(m_Lock);
    if (!IsValid())
        return;
    m_Variables.erase(std::remove(m_Variables.begin(), m_Variables.end(), variable), m_Variables.end());
}

ISessionVar* CSession::FindSessionVar(const char* name)
{
    CComLockGuard lock(m_Lock);
    if (!IsValid() || name == nullptr)
        return nullptr;
    for (auto it = m_Variables.rbegin(); it != m_Variables.rend(); ++it)
        if (std::strcmp((*it)->GetName(), name) == 0)
            return *it;
    return nullptr;
}

void CSession::Reset()
{
    CComLockGuard lock(m_Lock);
    m_Id = 0;
    m_TimeoutSeconds = 0;
    m_AccessRight = 0;
    m_ModuleLocation = 5;
    m_LogAccessLevel = kDefaultLogAccessLevel;
    m_OpenFlag = 0;
    m_Value = 0;
    m_Text.clear();
    m_SecondText.clear();
    m_Name.clear();
    std::vector<IAccessObserver*> observers;
    observers.swap(m_Observers);
    for (size_t i = 0; i < observers.size(); ++i) {
        IAccessObserver* o = observers[i];
        if (o == nullptr)
            continue;
        // Further entries of the same observer go first, so it is deleted once.
        std::replace(observers.begin() + static_cast<long>(i) + 1, observers.end(), o,
                     static_cast<IAccessObserver*>(nullptr));
        if (o->DeleteWithSession())
            delete o;
    }
    while (!m_Variables.empty()) {
        ISessionVar* v = m_Variables.back();
        m_Variables.pop_back();
        uint8_t deleteMe = 0;
        v->OnSessionDestroy(*this, deleteMe);
        if (deleteMe != 0)
            delete v;
    }
}

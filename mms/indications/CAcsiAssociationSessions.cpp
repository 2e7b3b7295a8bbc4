#include "CAcsiAssociationSessions.h"

#include "CSessionManager.h"
#include "Stdio.h"

#include <cstdio>

namespace MMS {

CAcsiAssociationSessions::~CAcsiAssociationSessions()
{
    for (auto& [id, timer] : m_timers) MmsCppApi_TimerDelete(timer);
}

std::uint32_t CAcsiAssociationSessions::Open(const char* name, std::uint32_t timeoutMs)
{
    CSession* s = m_manager.OpenSession(name, timeoutMs, 0);
    if (!s || !s->IsValid()) {
        Platform::printf("ERROR (MMS_SESSION) - Unable to create new session\n");
        return 0;
    }
    Platform::printf("SUCCESS (MMS_SESSION) - New session created with ID %u\n", s->GetId());
    return s->GetId();
}

bool CAcsiAssociationSessions::StartRefresh(std::uint32_t session, std::uint32_t refreshMs)
{
    CMmsTimer* timer = CMmsTimer::Create(session, &CAcsiAssociationSessions::Refresh, this);
    if (!timer) return false;
    MmsCppApi_TimerStartCyclic(timer, static_cast<std::int32_t>(refreshMs));
    std::lock_guard<std::mutex> l(m_lock);
    m_timers[session] = timer;
    return true;
}

void CAcsiAssociationSessions::Refresh(std::uint32_t session, void* self)
{
    static_cast<CAcsiAssociationSessions*>(self)->m_manager.GetSession(session);
}

void CAcsiAssociationSessions::Close(std::uint32_t session)
{
    CMmsTimer* timer = nullptr;
    {
        std::lock_guard<std::mutex> l(m_lock);
        auto it = m_timers.find(session);
        if (it != m_timers.end()) {
            timer = it->second;
            m_timers.erase(it);
        }
    }
    MmsCppApi_TimerDelete(timer);
    m_manager.CloseSession(session);
    Platform::printf("SUCCESS (MMS_SESSION) - Session %u successfully destroyed\n", session);
}

} // namespace MMS

#include "CSessionLogAccess.h"

#include "CSessionManager.h"

bool CSessionLogAccess::IsSessionValid(uint32_t sessionId)
{
    int32_t level = 0;
    uint8_t rights = 0;
    return m_Manager.GetLogAccess(sessionId, level, rights);
}

uint32_t CSessionLogAccess::GetSessionAttribute(uint32_t sessionId)
{
    int32_t level = CSession::kDefaultLogAccessLevel;
    uint8_t rights = 0;
    m_Manager.GetLogAccess(sessionId, level, rights);
    return static_cast<uint32_t>(level);
}

bool CSessionLogAccess::MaySee(uint32_t sessionId, uint8_t auxByte2)
{
    int32_t level = 0;
    uint8_t rights = 0;
    return m_Manager.GetLogAccess(sessionId, level, rights) && (auxByte2 == 0 || IsPrivileged(level));
}

bool CSessionLogAccess::MayClearLog(uint32_t sessionId, uint32_t)
{
    int32_t level = 0;
    uint8_t rights = 0;
    return m_Manager.GetLogAccess(sessionId, level, rights) &&
           (IsPrivileged(level) || (rights & kRightWriteSettings) != 0);
}

#pragma once
// The log services' view of the module's sessions, installed by the
// session manager. A session the manager does not hold is refused
// everything. Restricted entries (reason 0x40 or 0x80), entries tagged with
// a non-zero auxiliary byte and the clearing of a log are for sessions of
// log access level 0 or 1; a log may also be cleared under a session the
// main board granted the right to write settings.
#include <cstdint>

#include "LogSessionAccess.h"

class CSessionManager;

class CSessionLogAccess : public FirmwareBase::ApplicationFramework::Log::Acsi::ILogSessionAccess {
public:
    static constexpr uint8_t kRightWriteSettings = 1;

    explicit CSessionLogAccess(CSessionManager& manager) : m_Manager(manager) {}

    bool IsSessionValid(uint32_t sessionId) override;
    uint32_t GetSessionAttribute(uint32_t sessionId) override;
    bool MaySee(uint32_t sessionId, uint8_t auxByte2) override;
    bool MayClearLog(uint32_t sessionId, uint32_t logNameId) override;

private:
    static bool IsPrivileged(int32_t level) { return level == 0 || level == 1; }

    CSessionManager& m_Manager;
};

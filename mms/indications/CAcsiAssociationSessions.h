// The associations' ACSI sessions on the session manager: each is opened
// with open flag 0 and kept alive by a cyclic timer that fetches it from the
// manager (which tells the main board that it is in use).
#pragma once

#include "CMmsIndications.h"
#include "CMmsTimer.h"

#include <map>
#include <mutex>

class CSessionManager;

namespace MMS {

class CAcsiAssociationSessions : public IAssociationSessions {
public:
    explicit CAcsiAssociationSessions(CSessionManager& manager) : m_manager(manager) {}
    ~CAcsiAssociationSessions() override;

    std::uint32_t Open(const char* name, std::uint32_t timeoutMs) override;
    bool StartRefresh(std::uint32_t session, std::uint32_t refreshMs) override;
    void Close(std::uint32_t session) override;

private:
    static void Refresh(std::uint32_t session, void* self);

    CSessionManager& m_manager;
    std::mutex m_lock;      // the file task closes sessions too
    std::map<std::uint32_t, CMmsTimer*> m_timers;
};

} // namespace MMS

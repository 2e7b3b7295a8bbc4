#pragma once
// The main board's session manager on ComMessages handler 3: opens,
// closes and refreshes the module's sessions, grants access changes, and
// sends SessionClosed. It serves the messages the module's session manager
// sends through the main board's ComMessages end.
//
// Switches for tests: refuse opens, stay silent on opens or access
// changes, hold opens back (answered when released, as a stopped main board
// that goes on answers them), deny access changes, and give a chosen id to
// the next open.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CMainBoardComServer.h"
#include "ComOs.h"

namespace MainBoard {

class CMainBoardSessions : public IMainBoardHandler {
public:
    static constexpr uint8_t kHandlerType = 3;

    struct SSession {
        std::string name;
        uint32_t timeoutMs = 0;
        uint8_t flag = 0;
        uint8_t rights = 0;
        uint32_t usedCount = 0;
    };

    explicit CMainBoardSessions(CMainBoardComServer& server);
    ~CMainBoardSessions();
    CMainBoardSessions(const CMainBoardSessions&) = delete;
    CMainBoardSessions& operator=(const CMainBoardSessions&) = delete;

    // Closes a session on the main board's side and tells the module.
    bool CloseAndNotify(uint32_t id);

    void SetRefuseOpen(bool on);
    void SetSilentOpen(bool on);
    // While on, open requests wait unanswered; turned off, each is opened
    // and answered in the order it came.
    void SetHoldOpen(bool on);
    void SetSilentAccess(bool on);
    void SetDenyAccess(bool on);
    void SetNextId(uint32_t id);
    // The next open request is answered only after SessionClosed for this id.
    void CloseBeforeNextOpen(uint32_t id);

    bool IsOpen(uint32_t id);
    bool Get(uint32_t id, SSession& out);
    size_t Count();
    // One line per open session: "id NAME, time-out MS ms".
    std::vector<std::string> Describe();
    uint32_t GetCloseRequests();
    uint32_t GetCancelCount();
    // Waits until the session has been refreshed (SessionUsed) at least count times.
    bool WaitUsed(uint32_t id, uint32_t count, int timeoutMs);

private:
    void OnMessage(CMainBoardComServer& server, const ComMessages::CComMessageHeader& header,
                   const std::vector<uint8_t>& body) override;
    void Reply(uint8_t messageId, int8_t slot, ComMessages::CComMessage& message);
    // Opens a session for the request and answers it.
    void Open(const std::string& name, uint32_t timeoutMs, uint8_t flag, int8_t replySlot);

    struct SHeldOpen {
        std::string name;
        uint32_t timeoutMs = 0;
        uint8_t flag = 0;
        int8_t replySlot = 0;
    };

    CMainBoardComServer& m_Server;
    ComMessages::CComMutex m_Lock;
    std::map<uint32_t, SSession> m_Sessions;
    uint32_t m_NextId = 0x1001;
    uint32_t m_CloseRequests = 0;
    uint32_t m_Cancels = 0;
    bool m_RefuseOpen = false;
    bool m_SilentOpen = false;
    bool m_HoldOpen = false;
    std::vector<SHeldOpen> m_HeldOpens;
    bool m_SilentAccess = false;
    bool m_DenyAccess = false;
    uint32_t m_CloseBeforeOpen = 0;
};

}  // namespace MainBoard

#pragma once
// The session manager's ComMessages handler (task "tSmTcpH", handler type
// 3): creates the objects of the main board's unsolicited session messages,
// hands ChangeAccessServerResponse and ObserveAccessChangeResponse to the
// request originator that waits for them (by message id and session id),
// frees the slot named by SessionClosed, and frees every slot when the
// message connection is lost.
#include <cstdint>

#include "CComMessageHandler.h"
#include "ComOs.h"

class CSessionManager;

namespace SessionManager {

// One waiting access change or observation.
struct CRequestOriginator {
    ComMessages::CComEvent m_Event;
    uint32_t m_SessionId = 0;  // 0 = free
    uint8_t m_MessageId = 0;
    ComMessages::CComMessage* m_Answer = nullptr;
};

class CSessionManagerHandler : public ComMessages::TComMessageHandler<CSessionManagerHandler> {
public:
    static constexpr uint32_t kOriginators = 32;

    CSessionManagerHandler() = default;
    ~CSessionManagerHandler() override;

    // The manager whose slots this handler frees.
    void SetManager(CSessionManager* manager) { m_Manager = manager; }
    // Starts the handler (its task and pending-request table) on the
    // dispatcher and sets up the originators; false on failure.
    bool AllocReqOriginators(ComMessages::CComDispatcher& dispatcher);
    bool AllocReqOriginators();

    // Takes an originator for (id, message id); null (error 5426) when none is free.
    CRequestOriginator* AssignRequestOriginator(uint32_t id, uint8_t messageId);
    void ReleaseOriginator(CRequestOriginator* originator);
    // The answer that arrived (null when none) and the originator freed, in
    // one step under the originator lock: a later answer finds no waiter.
    ComMessages::CComMessage* TakeAnswerAndRelease(CRequestOriginator* originator);

    bool SendMessage(ComMessages::CComMessage& message) { return Send(message); }

    const char* GetTaskName() const override { return "tSmTcpH"; }
    void Dispatch(ComMessages::CComMessage& message) override;
    void OnConnectionLost() override;
    ComMessages::CComMessage* CreateMessage(const ComMessages::CComMessageHeader& header) override;

private:
    void Deliver(ComMessages::CComMessage* answer, uint32_t sessionId);

    CSessionManager* m_Manager = nullptr;
    ComMessages::CComMutex m_OriginatorLock;
    CRequestOriginator m_Originators[kOriginators];
};

}  // namespace SessionManager

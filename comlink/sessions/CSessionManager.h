#pragma once
// The module's session manager: the client side of the main board's
// session manager. It asks the main board to open, close and change the
// access of sessions (ComMessages handler 3), keeps the 64 session slots
// the module holds, and frees a slot when the main board reports the
// session closed or the message connection is lost.
//
// Callers use the returned slot: a valid one means success, the invalid
// session (id 0) failure. Opens are serialised by an open lock; no exchange
// holds the manager lock while it waits (the handler task that delivers the
// answers takes it to free slots).
//
// The manager installs itself as the log services' session access
// (CSessionManagerCom::Initialize), so that the logs refuse sessions it does
// not hold and apply each session's log access level.
//
// When all 64 slots are used, a session the main board has just opened is
// closed there again, so that the main board does not keep a session the
// module cannot hold; so is the session of an open answered after the open
// gave up at its time-out (a stopped main board that goes on). A freed slot is given out again only after every
// other free slot (next-fit), and every operation finds its slot by id, so
// an old id never reaches the session that reuses its slot.
#include <cstdint>
#include <string>

#include "CComMessage.h"
#include "CSession.h"
#include "CSessionLogAccess.h"
#include "ComOs.h"

namespace SessionManager {
class CSessionManagerHandler;
}

class CSessionManager {
public:
    static constexpr uint32_t kSlots = 64;
    static constexpr int kReplyTimeoutMs = 10000;
    static constexpr int kAnswerGraceMs = 2000;

    CSessionManager();
    virtual ~CSessionManager();
    CSessionManager(const CSessionManager&) = delete;
    CSessionManager& operator=(const CSessionManager&) = delete;

    virtual int Initialize() = 0;
    virtual CSession* GetSession(uint32_t id);
    virtual CSession* OpenSession(const char* name, uint32_t timeoutMs, uint8_t openFlag);
    CSession* GetInvalidSession() { return &m_Invalid; }
    virtual bool CloseSession(uint32_t id);
    virtual bool AddAccessObserver(uint32_t id, IAccessObserver* observer);
    virtual bool ObserveAccessChange(uint32_t id, uint8_t first, uint8_t second, uint8_t& outValue,
                                     std::string& outText, uint32_t timeoutMs);
    virtual CSession* ChangeAccess(uint32_t id, uint8_t requested, uint8_t previous, uint32_t timeoutMs);
    virtual void NotifyAccessObservers(uint8_t value, uint32_t word, std::string text);

    CSession* FindSession(uint32_t id);
    // The log access level and access right of a held session (read under
    // the manager lock); false for an id no slot holds.
    bool GetLogAccess(uint32_t id, int32_t& level, uint8_t& rights);
    // Sets a held session's log access level; false for an id no slot holds.
    bool SetLogAccessLevel(uint32_t id, int32_t level);
    // What the log services ask of the sessions.
    CSessionLogAccess& GetLogSessionAccess() { return m_LogAccess; }
    bool IsSessionValid(uint32_t id);
    bool ReleaseSession(uint32_t id);
    // The late answer of an open that gave up at its time-out: the main
    // board holds a session that no slot does, and is asked to close it
    // (without waiting: the answers' own task calls this). A session a slot
    // holds is left alone.
    void CloseAbandonedSession(uint32_t id);
    // Frees every used slot without a message (loss of the message connection).
    void ReleaseAll();
    void CheckTimeouts(uint64_t now);
    uint32_t GetModuleLocation() const { return m_ModuleLocation; }
    uint32_t CountUsed();

protected:
    bool AllocateInitially();
    CSession* GetNextFreeSession(uint32_t id);
    void NotifySessionUsed(uint32_t id);
    void SetModuleLocation(uint32_t location) { m_ModuleLocation = location; }

    // The message side, supplied by the implementation.
    virtual bool Exchange(ComMessages::CComMessage& request, ComMessages::CComMessage& response, int timeoutMs) = 0;
    virtual bool Post(ComMessages::CComMessage& message) = 0;
    virtual uint8_t GetHandlerType() = 0;
    // Waits for the unsolicited answer (7 or 8) of a session; the answer
    // object is the caller's to delete. Null when none came in time or no
    // waiting place was free (failedToWait).
    virtual ComMessages::CComMessage* ExchangeAndAwait(ComMessages::CComMessage& request, uint32_t id,
                                                       uint8_t messageId, int timeoutMs, bool& failedToWait) = 0;

private:
    // Result of an access-change or observe exchange.
    struct SAccessOutcome {
        bool ok = false;
        uint8_t granted = 0;
        uint8_t stillValid = 1;
        uint8_t rights = 0;
    };
    // Sends a change (3) or observe (4) request and waits for its answer.
    ComMessages::CComMessage* AwaitAccessAnswer(uint8_t requestId, uint32_t id, uint8_t first, uint8_t second,
                                                uint32_t timeoutMs, bool& failedToWait);
    SAccessOutcome ChangeAccessExchange(uint32_t id, uint8_t requested, uint8_t previous, uint32_t timeoutMs);

    CSession* m_Table[kSlots] = {};
    ComMessages::CComMutex m_Lock;
    ComMessages::CComMutex m_OpenLock;
    CSession m_Invalid;
    uint32_t m_ModuleLocation = 5;
    CSessionLogAccess m_LogAccess{*this};
};

class CSessionManagerCom : public CSessionManager {
public:
    // Uses the handler's ComMessages handler for its messages.
    explicit CSessionManagerCom(SessionManager::CSessionManagerHandler& handler);
    ~CSessionManagerCom() override;

    static CSessionManagerCom* GetInstance();
    int Initialize() override;
    // Sets the module location reported in the requests (read at Initialize
    // from the IP configuration in the module).
    void UseModuleLocation(uint32_t location) { SetModuleLocation(location); }

protected:
    bool Exchange(ComMessages::CComMessage& request, ComMessages::CComMessage& response, int timeoutMs) override;
    bool Post(ComMessages::CComMessage& message) override;
    uint8_t GetHandlerType() override;
    ComMessages::CComMessage* ExchangeAndAwait(ComMessages::CComMessage& request, uint32_t id, uint8_t messageId,
                                               int timeoutMs, bool& failedToWait) override;

private:
    SessionManager::CSessionManagerHandler& m_Handler;
};

#pragma once
// One session slot of the module's session manager, with the objects bound
// to it (session variables, access observers).
//
// A slot lives for the whole process and is free while its id is 0. A slot
// pointer stays valid memory, but the slot may be released and reused by
// another session: a holder keeps the id it was given and checks it with
// IsValidFor (or asks the manager by id) before it acts under the session.
#include <cstdint>
#include <string>
#include <vector>

#include "ComOs.h"
#include "IOperateSession.h"

class CSession;

// An object bound to a session that must end with it.
class ISessionVar {
public:
    // deleteMe: set to 1 when the session shall delete the variable.
    virtual void OnSessionDestroy(CSession& session, uint8_t& deleteMe) = 0;
    virtual const char* GetName() const = 0;
    virtual ~ISessionVar() = default;
};

class IAccessObserver {
public:
    virtual ~IAccessObserver() = default;
    virtual void OnAccessChange(uint8_t value, uint32_t word, const std::string& text) = 0;
    // True when the observer is deleted together with its session.
    virtual bool DeleteWithSession() const = 0;
};

class CSession : public IEC61850::IOperateSession {
public:
    static constexpr size_t kMaxName = 63;
    static constexpr int32_t kDefaultLogAccessLevel = 3;

    explicit CSession(ComMessages::CComMutex& managerLock) : m_Lock(managerLock) {}
    ~CSession() override = default;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    bool IsValid() const override { return m_Id != 0; }
    // True while this slot holds the session of that id.
    bool IsValidFor(uint32_t id) const override { return id != 0 && m_Id == id; }
    uint32_t GetId() const { return m_Id; }
    int32_t GetSessionId() const override { return static_cast<int32_t>(m_Id); }
    const char* GetName() const { return m_Name.c_str(); }
    uint8_t GetAccessRight() const { return m_AccessRight; }
    uint32_t GetTimeoutSeconds() const override { return m_TimeoutSeconds; }
    uint8_t GetOpenFlag() const { return m_OpenFlag; }
    uint32_t GetModuleLocation() const { return m_ModuleLocation; }
    int32_t GetLogAccessLevel() const { return m_LogAccessLevel; }

    // Under the manager lock; nothing happens on a free slot.
    bool AddSessionVar(ISessionVar* variable) override;
    void RemoveSessionVar(ISessionVar* variable) override;
    ISessionVar* FindSessionVar(const char* name) override;

private:
    friend class CSessionManager;
    // Frees the slot and ends the objects bound to it.
    void Reset();

    ComMessages::CComMutex& m_Lock;
    uint32_t m_Id = 0;
    uint32_t m_TimeoutSeconds = 0;
    std::vector<IAccessObserver*> m_Observers;
    uint64_t m_Expiry = 0;
    uint32_t m_Value = 0;
    uint8_t m_OpenFlag = 0;
    uint8_t m_AccessRight = 0;
    uint32_t m_ModuleLocation = 5;
    std::string m_Text;
    std::vector<ISessionVar*> m_Variables;
    std::string m_SecondText;
    int32_t m_LogAccessLevel = kDefaultLogAccessLevel;
    std::string m_Name;
};

#include "CSessionManager.h"

#include <cstdlib>

#include "CComDispatcher.h"
#include "CSessionManagerHandler.h"
#include "CallError.h"
#include "SessionMessages.h"

using ComMessages::CComLockGuard;
using namespace SessionManager;

CSessionManager::CSessionManager() : m_Invalid(m_Lock) {}

CSessionManager::~CSessionManager()
{
    for (CSession*& s : m_Table) {
        delete s;
        s = nullptr;
    }
}

bool CSessionManager::AllocateInitially()
{
    for (CSession*& s : m_Table) {
        if (s != nullptr)
            continue;
        s = new (std::nothrow) CSession(m_Lock);
        if (s == nullptr) {
            CallError(3945, 0, 100,
                      "CSessionManager::AllocateInitially: Memory allocation error.  Session cannot be initialized "
                      "during the startup of the session manager.");
            return false;
        }
    }
    return true;
}

CSession* CSessionManager::FindSession(uint32_t id)
{
    CComLockGuard lock(m_Lock);
    for (CSession* s : m_Table)
        if (s != nullptr && s->m_Id == id)
            return s;
    return &m_Invalid;
}

bool CSessionManager::GetLogAccess(uint32_t id, int32_t& level, uint8_t& rights)
{
    CComLockGuard lock(m_Lock);
    for (CSession* s : m_Table) {
        if (s != nullptr && s->IsValidFor(id)) {
            level = s->m_LogAccessLevel;
            rights = s->m_AccessRight;
            return true;
        }
    }
    return false;
}

bool CSessionManager::SetLogAccessLevel(uint32_t id, int32_t level)
{
    CComLockGuard lock(m_Lock);
    for (CSession* s : m_Table) {
        if (s != nullptr && s->IsValidFor(id)) {
            s->m_LogAccessLevel = level;
            return true;
        }
    }
    return false;
}

CSession* CSessionManager::GetSession(uint32_t id)
{
    CSession* s = FindSession(id);
    if (s->IsValid() && s->GetTimeoutSeconds() != 0)
        NotifySessionUsed(id);
    return s;
}

bool CSessionManager::IsSessionValid(uint32_t id) { return GetSession(id)->IsValid(); }

uint32_t CSessionManager::CountUsed()
{
    CComLockGuard lock(m_Lock);
    uint32_t n = 0;
    for (CSession* s : m_Table)
        n += (s != nullptr && s->IsValid()) ? 1 : 0;
    return n;
}

CSession* CSessionManager::GetNextFreeSession(uint32_t id)
{
    CComLockGuard lock(m_Lock);
    if (id == 0) {
        for (;;) {
            id = static_cast<uint32_t>(std::rand()) & 0x3FFFFFFF;
            bool used = id == 0;
            for (CSession* s : m_Table)
                used = used || (s != nullptr && s->m_Id == id);
            if (!used)
                break;
        }
    }
    // The first free slot in table order. A holder of the slot's earlier
    // session reaches it only under the new id (IsValidFor), never under its old one.
    for (CSession* slot : m_Table) {
        if (slot != nullptr && !slot->IsValid()) {
            slot->m_Id = id;
            return slot;
        }
    }
    CallError(3946, 0, 100,
              "CSessionManager::GetNextFreeSession: Number of the existing sessions exceeds maximum allowed "
              "concurrent sessions");
    return nullptr;
}

CSession* CSessionManager::OpenSession(const char* name, uint32_t timeoutMs, uint8_t openFlag)
{
    // Opens are serialised by their own lock: the manager lock is not held
    // while the answer is awaited, because the handler task that delivers
    // it may need the manager lock first (SessionClosed).
    CComLockGuard open(m_OpenLock);
    COpenSessionRequest request(GetHandlerType());
    request.m_Location = m_ModuleLocation;
    request.m_Name = name != nullptr ? name : "";
    request.m_TimeoutMs = timeoutMs;
    request.m_Flag = openFlag;
    CByteWordByte response(GetHandlerType(), kOpenSessionResponse);
    if (!Exchange(request, response, kReplyTimeoutMs)) {
        CallError(3925, 0, 100, "%s", "");
        return &m_Invalid;
    }
    if (response.m_Word == 0 || response.m_First != 1)
        return &m_Invalid;
    {
        CComLockGuard lock(m_Lock);
        if (CSession* slot = GetNextFreeSession(response.m_Word)) {
            slot->m_TimeoutSeconds = timeoutMs / 1000;
            slot->m_OpenFlag = openFlag;
            slot->m_Value = 0;
            slot->m_ModuleLocation = m_ModuleLocation;
            slot->m_Name = request.m_Name.substr(0, CSession::kMaxName);
            return slot;
        }
    }
    CallError(3926, 0, 100, "%s", "");
    // The main board has opened a session the module cannot hold: close it there again.
    CLocationIdMessage close(GetHandlerType(), kCloseSessionRequest);
    close.m_Location = m_ModuleLocation;
    close.m_SessionId = response.m_Word;
    CByteWordByte closed(GetHandlerType(), kCloseSessionResponse);
    if (!Exchange(close, closed, kReplyTimeoutMs))
        CallError(3927, 0, 100, "%s", "");
    return &m_Invalid;
}

bool CSessionManager::CloseSession(uint32_t id)
{
    if (!IsSessionValid(id))
        return false;
    CLocationIdMessage request(GetHandlerType(), kCloseSessionRequest);
    request.m_Location = m_ModuleLocation;
    request.m_SessionId = id;
    CByteWordByte response(GetHandlerType(), kCloseSessionResponse);
    if (!Exchange(request, response, kReplyTimeoutMs)) {
        CallError(3927, 0, 100, "%s", "");
        return false;
    }
    if (response.m_First == 0 || response.m_Last == 1) {
        ReleaseSession(id);
        return true;
    }
    return false;
}

bool CSessionManager::ReleaseSession(uint32_t id)
{
    if (id == 0)
        return false;
    CComLockGuard lock(m_Lock);
    for (CSession* s : m_Table) {
        if (s != nullptr && s->m_Id == id) {
            s->Reset();
            return true;
        }
    }
    return false;
}

void CSessionManager::CloseAbandonedSession(uint32_t id)
{
    if (id == 0 || FindSession(id)->IsValid())
        return;
    CLocationIdMessage close(GetHandlerType(), kCloseSessionRequest);
    close.m_Location = m_ModuleLocation;
    close.m_SessionId = id;
    if (!Post(close))
        CallError(3927, 0, 100, "%s", "");
}

void CSessionManager::ReleaseAll()
{
    CComLockGuard lock(m_Lock);
    for (CSession* s : m_Table)
        if (s != nullptr && s->IsValid())
            s->Reset();
}

bool CSessionManager::AddAccessObserver(uint32_t id, IAccessObserver* observer)
{
    CComLockGuard lock(m_Lock);
    CSession* s = FindSession(id);
    if (!s->IsValid() || observer == nullptr)
        return false;
    s->m_Observers.push_back(observer);
    return true;
}

void CSessionManager::NotifyAccessObservers(uint8_t value, uint32_t word, std::string text)
{
    CComLockGuard lock(m_Lock);
    for (CSession* s : m_Table) {
        if (s == nullptr || !s->IsValid())
            continue;
        for (auto it = s->m_Observers.rbegin(); it != s->m_Observers.rend(); ++it)
            (*it)->OnAccessChange(value, word, std::string(text));
    }
}

void CSessionManager::NotifySessionUsed(uint32_t id)
{
    CSessionIdMessage used(GetHandlerType(), kSessionUsed, id);
    if (!Post(used))
        CallError(3930, 0, 100, "%s", "");
}

ComMessages::CComMessage* CSessionManager::AwaitAccessAnswer(uint8_t requestId, uint32_t id, uint8_t first,
                                                            uint8_t second, uint32_t timeoutMs, bool& failedToWait)
{
    CAccessRequest request(GetHandlerType(), requestId);
    request.m_Location = m_ModuleLocation;
    request.m_SessionId = id;
    request.m_First = first;
    request.m_Second = second;
    request.m_TimeoutMs = timeoutMs;
    // Answers: 7 to a change (3), 8 to an observation (4).
    const uint8_t answerId =
        requestId == kChangeAccessRequest ? kChangeAccessServerResponse : kObserveAccessChangeResponse;
    return ExchangeAndAwait(request, id, answerId, static_cast<int>(timeoutMs) + kAnswerGraceMs, failedToWait);
}

CSessionManager::SAccessOutcome CSessionManager::ChangeAccessExchange(uint32_t id, uint8_t requested,
                                                                      uint8_t previous, uint32_t timeoutMs)
{
    SAccessOutcome out;
    bool failedToWait = false;
    ComMessages::CComMessage* answer =
        AwaitAccessAnswer(kChangeAccessRequest, id, requested, previous, timeoutMs, failedToWait);
    if (failedToWait)
        return out;
    if (answer != nullptr) {
        auto* a = static_cast<CChangeAccessServerResponse*>(answer);
        if (a->m_SessionId == id) {
            out.granted = a->m_Granted;
            out.rights = a->m_Rights;
            out.stillValid = a->m_Valid;
        }
        delete answer;
        out.ok = true;
        return out;
    }
    // No answer in time: ask for the rights the session has now.
    CLocationIdMessage get(GetHandlerType(), kGetAccessRequest);
    get.m_Location = m_ModuleLocation;
    get.m_SessionId = id;
    CByteWordByte rights(GetHandlerType(), kGetAccessResponse);
    if (!Exchange(get, rights, kReplyTimeoutMs))
        return out;
    out.stillValid = rights.m_First;
    out.rights = rights.m_Last;
    out.granted = ((rights.m_Last & requested) != 0 && (rights.m_Last & previous) != 0) ? 1 : 0;
    out.ok = true;
    return out;
}

CSession* CSessionManager::ChangeAccess(uint32_t id, uint8_t requested, uint8_t previous, uint32_t timeoutMs)
{
    CSession* slot = FindSession(id);
    if (!slot->IsValid())
        return &m_Invalid;
    const SAccessOutcome out = ChangeAccessExchange(id, requested, previous, timeoutMs);
    if (slot->IsValidFor(id) && slot->GetTimeoutSeconds() != 0)
        NotifySessionUsed(id);
    if (!out.ok) {
        CallError(3928, 0, 100, "%s", "");
        return &m_Invalid;
    }
    if (out.stillValid == 0) {
        ReleaseSession(id);
        return &m_Invalid;
    }
    CComLockGuard lock(m_Lock);
    // The slot may have been freed and reused meanwhile: never touch it under the old id.
    if (!slot->IsValidFor(id))
        return &m_Invalid;
    if (out.granted == 1)
        slot->m_AccessRight = out.rights;
    return slot;
}

bool CSessionManager::ObserveAccessChange(uint32_t id, uint8_t first, uint8_t second, uint8_t& outValue,
                                          std::string& outText, uint32_t timeoutMs)
{
    CSession* slot = FindSession(id);
    if (!slot->IsValid())
        return false;
    bool failedToWait = false;
    bool ok = false;
    uint8_t changed = 0, stillValid = 1;
    ComMessages::CComMessage* answer =
        AwaitAccessAnswer(kObserveAccessChangeRequest, id, first, second, timeoutMs, failedToWait);
    if (answer != nullptr) {
        auto* a = static_cast<CObserveAccessChangeResponse*>(answer);
        changed = a->m_Changed;
        outValue = a->m_Value;
        outText = a->m_Text;
        stillValid = a->m_Valid;
        delete answer;
        ok = true;
    } else if (!failedToWait) {
        CSessionIdMessage cancel(GetHandlerType(), kCancelObserveAccessChange, id);
        ok = Post(cancel);
    }
    if (slot->IsValidFor(id) && slot->GetTimeoutSeconds() != 0)
        NotifySessionUsed(id);
    if (!ok) {
        CallError(3929, 0, 100, "%s", "");
        return false;
    }
    if (stillValid == 0) {
        ReleaseSession(id);
        return false;
    }
    return changed != 0;
}

void CSessionManager::CheckTimeouts(uint64_t now)
{
    for (uint32_t i = 0; i < kSlots; ++i) {
        uint32_t id = 0;
        {
            CComLockGuard lock(m_Lock);
            CSession* s = m_Table[i];
            if (s != nullptr && s->IsValid() && s->m_TimeoutSeconds != 0 && s->m_Expiry != 0 && s->m_Expiry <= now)
                id = s->m_Id;
        }
        if (id != 0 && !CloseSession(id))
            CallError(5006, 0, 100, "CSessionManager::CheckTimeouts: Session %u cannot be destroyed by the session manager",
                      id);
    }
}

// ---------------------------------------------------------------- CSessionManagerCom

namespace {
CSessionManagerCom* g_Instance = nullptr;
}

CSessionManagerCom::CSessionManagerCom(CSessionManagerHandler& handler) : m_Handler(handler) {}

CSessionManagerCom::~CSessionManagerCom()
{
    if (g_Instance == this)
        g_Instance = nullptr;
    if (FirmwareBase::ApplicationFramework::Log::Acsi::GetSessionAccess() == &GetLogSessionAccess())
        FirmwareBase::ApplicationFramework::Log::Acsi::SetSessionAccess(nullptr);
    m_Handler.SetManager(nullptr);
}

CSessionManagerCom* CSessionManagerCom::GetInstance() { return g_Instance; }

int CSessionManagerCom::Initialize()
{
    g_Instance = this;
    m_Handler.SetManager(this);
    FirmwareBase::ApplicationFramework::Log::Acsi::SetSessionAccess(&GetLogSessionAccess());
    if (!AllocateInitially()) {
        CallError(3948, 1, 100,
                  "CSessionManagerCom::Initialize: Com Session Manager cannot be initialized correctly due to memory "
                  "problems on ComModule(1-4) : %u",
                  GetModuleLocation() + 1);
        return -1;
    }
    return 0;
}

bool CSessionManagerCom::Exchange(ComMessages::CComMessage& request, ComMessages::CComMessage& response,
                                  int timeoutMs)
{
    return m_Handler.SendAndWait(ComMessages::CComDispatcher::kMainBoard, request, response, timeoutMs);
}

bool CSessionManagerCom::Post(ComMessages::CComMessage& message) { return m_Handler.SendMessage(message); }

uint8_t CSessionManagerCom::GetHandlerType() { return m_Handler.GetHandlerType(); }

ComMessages::CComMessage* CSessionManagerCom::ExchangeAndAwait(ComMessages::CComMessage& request, uint32_t id,
                                                               uint8_t messageId, int timeoutMs, bool& failedToWait)
{
    failedToWait = false;
    CRequestOriginator* originator = m_Handler.AssignRequestOriginator(id, messageId);
    if (originator == nullptr || !Post(request)) {
        m_Handler.ReleaseOriginator(originator);
        failedToWait = true;
        return nullptr;
    }
    originator->m_Event.Wait(timeoutMs);
    return m_Handler.TakeAnswerAndRelease(originator);
}

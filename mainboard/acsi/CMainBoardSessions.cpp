#include "CMainBoardSessions.h"

#include "CMsgReader.h"
#include "CMsgWriter.h"
#include "SessionMessages.h"

using namespace ComMessages;
using namespace SessionManager;

namespace MainBoard {

CMainBoardSessions::CMainBoardSessions(CMainBoardComServer& server) : m_Server(server)
{
    m_Server.SetHandler(kHandlerType, this);
}

CMainBoardSessions::~CMainBoardSessions() { m_Server.SetHandler(kHandlerType, nullptr); }

void CMainBoardSessions::SetRefuseOpen(bool on) { CComLockGuard l(m_Lock); m_RefuseOpen = on; }
void CMainBoardSessions::SetSilentOpen(bool on) { CComLockGuard l(m_Lock); m_SilentOpen = on; }
void CMainBoardSessions::SetSilentAccess(bool on) { CComLockGuard l(m_Lock); m_SilentAccess = on; }
void CMainBoardSessions::SetHoldOpen(bool on)
{
    std::vector<SHeldOpen> held;
    {
        CComLockGuard l(m_Lock);
        m_HoldOpen = on;
        if (!on)
            held.swap(m_HeldOpens);
    }
    for (const SHeldOpen& h : held)
        Open(h.name, h.timeoutMs, h.flag, h.replySlot);
}

void CMainBoardSessions::SetDenyAccess(bool on) { CComLockGuard l(m_Lock); m_DenyAccess = on; }
void CMainBoardSessions::SetNextId(uint32_t id) { CComLockGuard l(m_Lock); m_NextId = id; }
void CMainBoardSessions::CloseBeforeNextOpen(uint32_t id) { CComLockGuard l(m_Lock); m_CloseBeforeOpen = id; }

bool CMainBoardSessions::IsOpen(uint32_t id)
{
    CComLockGuard l(m_Lock);
    return m_Sessions.count(id) != 0;
}

bool CMainBoardSessions::Get(uint32_t id, SSession& out)
{
    CComLockGuard l(m_Lock);
    auto it = m_Sessions.find(id);
    if (it == m_Sessions.end())
        return false;
    out = it->second;
    return true;
}

std::vector<std::string> CMainBoardSessions::Describe()
{
    CComLockGuard l(m_Lock);
    std::vector<std::string> lines;
    for (const auto& [id, session] : m_Sessions)
        lines.push_back(std::to_string(id) + " " + session.name + ", time-out " + std::to_string(session.timeoutMs) +
                        " ms");
    return lines;
}

size_t CMainBoardSessions::Count()
{
    CComLockGuard l(m_Lock);
    return m_Sessions.size();
}

uint32_t CMainBoardSessions::GetCloseRequests()
{
    CComLockGuard l(m_Lock);
    return m_CloseRequests;
}

uint32_t CMainBoardSessions::GetCancelCount()
{
    CComLockGuard l(m_Lock);
    return m_Cancels;
}

bool CMainBoardSessions::WaitUsed(uint32_t id, uint32_t count, int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        SSession s;
        if (Get(id, s) && s.usedCount >= count)
            return true;
        if (MonotonicMs() >= end)
            return false;
        DelayMs(10);
    }
}

bool CMainBoardSessions::CloseAndNotify(uint32_t id)
{
    {
        CComLockGuard l(m_Lock);
        m_Sessions.erase(id);
    }
    CSessionIdMessage closed(kHandlerType, kSessionClosed, id);
    Reply(kSessionClosed, 0, closed);
    return true;
}

void CMainBoardSessions::Reply(uint8_t messageId, int8_t slot, CComMessage& message)
{
    CMsgWriter body;
    message.Write(body);
    m_Server.SendRaw(kHandlerType, messageId, slot, body.Bytes());
}

void CMainBoardSessions::Open(const std::string& name, uint32_t timeoutMs, uint8_t flag, int8_t replySlot)
{
    CByteWordByte resp(kHandlerType, kOpenSessionResponse);
    {
        CComLockGuard l(m_Lock);
        if (!m_RefuseOpen) {
            const uint32_t id = m_NextId++;
            m_Sessions[id] = SSession{name, timeoutMs, flag, 0, 0};
            resp.m_First = 1;
            resp.m_Word = id;
        }
    }
    Reply(kOpenSessionResponse, replySlot, resp);
}

void CMainBoardSessions::OnMessage(CMainBoardComServer&, const CComMessageHeader& header,
                                   const std::vector<uint8_t>& bytes)
{
    CMsgReader r(bytes.data(), bytes.size());
    const int8_t replySlot = static_cast<int8_t>(-header.m_TransactionSlot);
    switch (header.m_MessageId) {
    case kOpenSessionRequest: {
        COpenSessionRequest req(kHandlerType);
        if (!req.Read(r))
            return;
        uint32_t closeFirst = 0;
        {
            CComLockGuard l(m_Lock);
            closeFirst = m_CloseBeforeOpen;
            m_CloseBeforeOpen = 0;
        }
        if (closeFirst != 0)
            CloseAndNotify(closeFirst);
        {
            CComLockGuard l(m_Lock);
            if (m_SilentOpen)
                return;
            if (m_HoldOpen) {
                m_HeldOpens.push_back(SHeldOpen{req.m_Name, req.m_TimeoutMs, req.m_Flag, replySlot});
                return;
            }
        }
        Open(req.m_Name, req.m_TimeoutMs, req.m_Flag, replySlot);
        return;
    }
    case kCloseSessionRequest: {
        CLocationIdMessage req(kHandlerType, kCloseSessionRequest);
        if (!req.Read(r))
            return;
        CByteWordByte resp(kHandlerType, kCloseSessionResponse);
        {
            CComLockGuard l(m_Lock);
            ++m_CloseRequests;
            const bool known = m_Sessions.erase(req.m_SessionId) != 0;
            resp.m_First = known ? 1 : 0;
            resp.m_Last = known ? 1 : 0;
        }
        Reply(kCloseSessionResponse, replySlot, resp);
        return;
    }
    case kChangeAccessRequest: {
        CAccessRequest req(kHandlerType, kChangeAccessRequest);
        if (!req.Read(r))
            return;
        CChangeAccessServerResponse resp(kHandlerType);
        resp.m_SessionId = req.m_SessionId;
        {
            CComLockGuard l(m_Lock);
            if (m_SilentAccess)
                return;
            auto it = m_Sessions.find(req.m_SessionId);
            resp.m_Valid = it != m_Sessions.end() ? 1 : 0;
            if (it != m_Sessions.end() && !m_DenyAccess) {
                it->second.rights = req.m_First;
                resp.m_Granted = 1;
            }
            resp.m_Rights = it != m_Sessions.end() ? it->second.rights : 0;
        }
        Reply(kChangeAccessServerResponse, 0, resp);
        return;
    }
    case kGetAccessRequest: {
        CLocationIdMessage req(kHandlerType, kGetAccessRequest);
        if (!req.Read(r))
            return;
        CByteWordByte resp(kHandlerType, kGetAccessResponse);
        {
            CComLockGuard l(m_Lock);
            auto it = m_Sessions.find(req.m_SessionId);
            resp.m_First = it != m_Sessions.end() ? 1 : 0;
            resp.m_Last = it != m_Sessions.end() ? it->second.rights : 0;
        }
        Reply(kGetAccessResponse, replySlot, resp);
        return;
    }
    case kObserveAccessChangeRequest: {
        CAccessRequest req(kHandlerType, kObserveAccessChangeRequest);
        if (!req.Read(r))
            return;
        CObserveAccessChangeResponse resp(kHandlerType);
        resp.m_SessionId = req.m_SessionId;
        {
            CComLockGuard l(m_Lock);
            if (m_SilentAccess)
                return;
            resp.m_Valid = m_Sessions.count(req.m_SessionId) != 0 ? 1 : 0;
        }
        Reply(kObserveAccessChangeResponse, 0, resp);
        return;
    }
    case kCancelObserveAccessChange: {
        CComLockGuard l(m_Lock);
        ++m_Cancels;
        return;
    }
    case kSessionUsed: {
        CSessionIdMessage req(kHandlerType, kSessionUsed);
        if (!req.Read(r))
            return;
        CComLockGuard l(m_Lock);
        auto it = m_Sessions.find(req.m_SessionId);
        if (it != m_Sessions.end())
            ++it->second.usedCount;
        return;
    }
    default:
        return;
    }
}

}  // namespace MainBoard

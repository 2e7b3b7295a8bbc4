#include "CMainBoardComServer.h"

#include "CMsgReader.h"
#include "CMsgWriter.h"

using namespace ComMessages;

namespace MainBoard {

CMainBoardComServer::~CMainBoardComServer() { Stop(); }

bool CMainBoardComServer::Start(const std::string& address, uint16_t port)
{
    if (m_Running)
        return true;
    if (!m_Listener.Listen(address.c_str(), port, 1))
        return false;
    m_Stop = false;
    m_Running = true;
    if (SpawnTask("tMbComSrv", &CMainBoardComServer::ListenEntry, this) == 0) {
        m_Running = false;
        m_Listener.Close();
        return false;
    }
    return true;
}

void CMainBoardComServer::Stop()
{
    if (!m_Running)
        return;
    m_Stop = true;
    Disconnect();
    m_Stopped.Wait(5000);
    m_Listener.Close();
}

void CMainBoardComServer::Disconnect()
{
    CComLockGuard lock(m_Lock);
    if (m_Connection != nullptr)
        m_Connection->Close();
}

bool CMainBoardComServer::IsConnected()
{
    CComLockGuard lock(m_Lock);
    return m_Connection != nullptr && m_Connection->GetState() == CComSocket::eConnected;
}

bool CMainBoardComServer::WaitConnected(int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    while (!IsConnected()) {
        if (MonotonicMs() >= end)
            return false;
        DelayMs(20);
    }
    return true;
}

void CMainBoardComServer::ListenEntry(void* self) { static_cast<CMainBoardComServer*>(self)->ListenLoop(); }

void CMainBoardComServer::ListenLoop()
{
    while (!m_Stop) {
        bool readable = false;
        const int fd = m_Listener.GetFd();
        if (WaitDescriptors(&fd, 1, nullptr, 0, 100, &readable, nullptr) <= 0 || !readable)
            continue;
        CComSocket connection;
        if (!m_Listener.Accept(connection))
            continue;
        ++m_AcceptCount;
        {
            CComLockGuard lock(m_Lock);
            m_Connection = &connection;
        }
        ReceiveLoop(connection);
        {
            CComLockGuard lock(m_Lock);
            m_Connection = nullptr;
        }
        connection.Close();
    }
    m_Running = false;
    m_Stopped.Send();
}

void CMainBoardComServer::ReceiveLoop(CComSocket& connection)
{
    while (!m_Stop && connection.GetState() == CComSocket::eConnected) {
        uint8_t bytes[CComMessageHeader::kSize];
        const long first = connection.ReceiveSome(bytes, 1, 100);
        if (first == 0)
            continue;
        if (first < 0 || !connection.ReceiveAll(bytes + 1, sizeof bytes - 1, 5000))
            break;
        SReceived item;
        if (!item.header.Decode(bytes, sizeof bytes) || item.header.m_BodyLength > (1u << 20))
            break;
        item.body.resize(item.header.m_BodyLength);
        if (!connection.ReceiveAll(item.body.data(), item.body.size(), 5000))
            break;
        THandlerHook hook;
        {
            CComLockGuard lock(m_Lock);
            auto it = m_Hooks.find(item.header.m_HandlerType);
            if (it != m_Hooks.end())
                hook = it->second;
        }
        if (hook) {
            hook(item.header, item.body);
            continue;
        }
        {
            CComLockGuard lock(m_Lock);
            if (item.header.m_TransactionSlot > 0)
                m_Replies.push_back(std::move(item));
            else
                m_Unsolicited.push_back(std::move(item));
        }
        m_Arrived.Send();
    }
}

void CMainBoardComServer::SetHandlerHook(uint8_t handlerType, THandlerHook hook)
{
    CComLockGuard lock(m_Lock);
    m_Hooks[handlerType] = std::move(hook);
}

bool CMainBoardComServer::SendRequest(CComMessage& request)
{
    CMsgWriter header, body;
    if (!EncodeMessage(request, header, body))
        return false;
    CComLockGuard lock(m_SendLock);
    CComLockGuard connLock(m_Lock);
    if (m_Connection == nullptr)
        return false;
    return m_Connection->SendAll(header.Bytes().data(), header.Size(), 3000) &&
           m_Connection->SendAll(body.Bytes().data(), body.Size(), 3000);
}

bool CMainBoardComServer::SendRaw(uint8_t handlerType, uint8_t messageId, int8_t slot,
                                  const std::vector<uint8_t>& body)
{
    CComMessageHeader h(handlerType, messageId);
    h.m_TransactionSlot = slot;
    h.m_BodyLength = static_cast<uint32_t>(body.size());
    CMsgWriter w;
    h.Write(w);
    for (uint8_t b : body)
        w.WriteU8(b);
    CComLockGuard lock(m_SendLock);
    CComLockGuard connLock(m_Lock);
    return m_Connection != nullptr && m_Connection->SendAll(w.Bytes().data(), w.Size(), 3000);
}

bool CMainBoardComServer::WaitReply(uint8_t messageId, std::vector<uint8_t>& body, int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        {
            CComLockGuard lock(m_Lock);
            for (auto it = m_Replies.begin(); it != m_Replies.end(); ++it) {
                if (it->header.m_MessageId == messageId) {
                    body = std::move(it->body);
                    m_Replies.erase(it);
                    return true;
                }
            }
        }
        const uint64_t now = MonotonicMs();
        if (now >= end)
            return false;
        m_Arrived.Wait(end - now < 20 ? static_cast<int>(end - now) : 20);
    }
}

template <class TResp>
bool CMainBoardComServer::Exchange(CComMessage& request, TResp& response, int timeoutMs)
{
    request.Header().m_TransactionSlot = static_cast<int8_t>(-m_NextSlot);
    m_NextSlot = static_cast<int8_t>(m_NextSlot >= 100 ? 1 : m_NextSlot + 1);
    {
        CComLockGuard lock(m_Lock);
        m_Replies.clear();
    }
    if (!SendRequest(request))
        return false;
    std::vector<uint8_t> body;
    if (!WaitReply(response.GetMessageId(), body, timeoutMs))
        return false;
    CMsgReader reader(body.data(), body.size());
    return response.Read(reader) && reader.AtEnd();
}

bool CMainBoardComServer::GetNode(const std::string& path, bool diagnosisOnly, SNode& out, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CGetNodeReqMsg req(kTraceTunnelType, path, diagnosisOnly);
    CGetNodeRespMsg resp(CComMessageHeader(kTraceTunnelType, eGetNodeResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    out.failed = resp.m_Failed;
    out.varCount = resp.m_VarCount;
    out.nodeCount = resp.m_NodeCount;
    return true;
}

bool CMainBoardComServer::CopySubnode(SSubnode& out, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CEmptyReqMsg req(kTraceTunnelType, eCopySubnodeReq);
    CCopySubnodeRespMsg resp(CComMessageHeader(kTraceTunnelType, eCopySubnodeResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    out.failed = resp.m_Failed;
    out.name = resp.m_Name;
    out.subnodes = resp.m_SubnodeCount;
    out.vars = resp.m_VarCount;
    out.first = resp.m_ParamFirst;
    out.second = resp.m_ParamSecond;
    return true;
}

bool CMainBoardComServer::CopyVar(SVar& out, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CEmptyReqMsg req(kTraceTunnelType, eCopyVarReq);
    CCopyVarRespMsg resp(CComMessageHeader(kTraceTunnelType, eCopyVarResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    out.failed = resp.m_Failed;
    out.name = resp.m_Name;
    out.value = resp.m_Value;
    out.type = resp.m_Type;
    out.access = resp.m_Access;
    out.firstText = resp.m_FirstText;
    out.secondText = resp.m_SecondText;
    out.p1Low = resp.m_Param1Low;
    out.p1High = resp.m_Param1High;
    out.p2Low = resp.m_Param2Low;
    out.p2High = resp.m_Param2High;
    return true;
}

bool CMainBoardComServer::GetVar(const std::string& path, const std::string& name, SValues& out, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CGetVarReqMsg req(kTraceTunnelType, path, name.c_str());
    CGetVarRespMsg resp(CComMessageHeader(kTraceTunnelType, eGetVarResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    out.failed = resp.m_Failed;
    out.values = resp.m_Values;
    return true;
}

bool CMainBoardComServer::GetNodeValues(const std::string& path, SValues& out, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CGetVarReqMsg req(kTraceTunnelType, path, nullptr);
    CGetVarRespMsg resp(CComMessageHeader(kTraceTunnelType, eGetVarResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    out.failed = resp.m_Failed;
    out.values = resp.m_Values;
    return true;
}

bool CMainBoardComServer::SetVar(const std::string& path, const std::string& name, const std::string& value,
                                 bool& failed, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CSetVarReqMsg req(kTraceTunnelType, path, name, value);
    CSetVarRespMsg resp(CComMessageHeader(kTraceTunnelType, eSetVarResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    failed = resp.m_Failed;
    return true;
}

bool CMainBoardComServer::SendTraceCommand(int32_t command)
{
    CComLockGuard call(m_CallLock);
    CTraceCtrlReqMsg req(kTraceTunnelType, command);
    return SendRequest(req);
}

bool CMainBoardComServer::GetTraceState(int32_t& state, int timeoutMs)
{
    CComLockGuard call(m_CallLock);
    CTraceCtrlReqMsg req(kTraceTunnelType, 2);
    CTraceCtrlRespMsg resp(CComMessageHeader(kTraceTunnelType, eTraceCtrlResp));
    if (!Exchange(req, resp, timeoutMs))
        return false;
    state = resp.m_State;
    return !resp.m_Failed;
}

bool CMainBoardComServer::Browse(const std::string& path, bool diagnosisOnly, std::vector<SBrowseEntry>& out,
                                 int depth)
{
    SNode node;
    if (!GetNode(path, diagnosisOnly, node) || node.failed)
        return false;
    std::vector<std::string> children;
    for (int32_t i = 0; i < node.nodeCount; ++i) {
        SSubnode sub;
        if (!CopySubnode(sub) || sub.failed)
            return false;
        children.push_back(sub.name);
    }
    for (int32_t i = 0; i < node.varCount; ++i) {
        SBrowseEntry entry;
        entry.path = path;
        if (!CopyVar(entry.var) || entry.var.failed)
            return false;
        out.push_back(std::move(entry));
    }
    if (depth <= 0)
        return true;
    for (const auto& child : children) {
        const std::string childPath = path.empty() ? child : path + "." + child;
        if (!Browse(childPath, diagnosisOnly, out, depth - 1))
            return false;
    }
    return true;
}

bool CMainBoardComServer::WaitError(CErrorTextMsg& out, int timeoutMs)
{
    return WaitErrorWithId(-1, out, timeoutMs);
}

bool CMainBoardComServer::WaitErrorWithId(int32_t errorId, CErrorTextMsg& out, int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        {
            CComLockGuard lock(m_Lock);
            for (auto it = m_Unsolicited.begin(); it != m_Unsolicited.end(); ++it) {
                if (it->header.m_MessageId != eErrorText)
                    continue;
                CErrorTextMsg msg(it->header);
                CMsgReader reader(it->body.data(), it->body.size());
                const bool ok = msg.Read(reader) && reader.AtEnd();
                if (ok && (errorId < 0 || msg.m_ErrorId == errorId)) {
                    out = msg;
                    m_Unsolicited.erase(it);
                    return true;
                }
            }
        }
        const uint64_t now = MonotonicMs();
        if (now >= end)
            return false;
        m_Arrived.Wait(end - now < 20 ? static_cast<int>(end - now) : 20);
    }
}

bool CMainBoardComServer::WaitTraceNotification(int32_t& command, int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        {
            CComLockGuard lock(m_Lock);
            for (auto it = m_Unsolicited.begin(); it != m_Unsolicited.end(); ++it) {
                if (it->header.m_MessageId != eTraceCtrlReq)
                    continue;
                CTraceCtrlReqMsg msg(it->header);
                CMsgReader reader(it->body.data(), it->body.size());
                const bool ok = msg.Read(reader) && reader.AtEnd();
                m_Unsolicited.erase(it);
                if (ok) {
                    command = msg.m_Command;
                    return true;
                }
                break;
            }
        }
        const uint64_t now = MonotonicMs();
        if (now >= end)
            return false;
        m_Arrived.Wait(end - now < 20 ? static_cast<int>(end - now) : 20);
    }
}

} // namespace MainBoard

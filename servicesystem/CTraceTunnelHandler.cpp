#include "CTraceTunnelHandler.h"

#include <cstring>
#include <new>

#include "MemMgmt.h"

#include "CComDispatcher.h"
#include "CDiagRouterMod.h"
#include "TraceTunnelMessages.h"

namespace ComMessages {

using ServiceSystem::CDiagRouterMod;

ServiceSystem::CDiagRouterMod& CTraceTunnelHandler::Router()
{
    return m_Router != nullptr ? *m_Router : CDiagRouterMod::GetInstance();
}

CComMessage* CTraceTunnelHandler::CreateMessage(const CComMessageHeader& header)
{
    // Request objects come from the fixed-block pool; null when it is exhausted.
    constexpr int consumer = MemConsumer::COM_TUNNEL;
    constexpr int pool = MemPool::FixedBlock_C;
    switch (header.m_MessageId) {
    case eGetNodeReq: return new (consumer, pool) CGetNodeReqMsg(header);
    case eCopySubnodeReq:
    case eCopyVarReq: return new (consumer, pool) CEmptyReqMsg(header);
    case eGetVarReq: return new (consumer, pool) CGetVarReqMsg(header);
    case eSetVarReq: return new (consumer, pool) CSetVarReqMsg(header);
    case eTraceCtrlReq: return new (consumer, pool) CTraceCtrlReqMsg(header);
    default: return nullptr;   // responses and unknown ids are neither made nor answered
    }
}

void CTraceTunnelHandler::Dispatch(CComMessage& message)
{
    const int32_t location = static_cast<int32_t>(message.Header().m_SenderLocation);
    CDiagRouterMod& router = Router();
    switch (message.GetMessageId()) {
    case eGetNodeReq: {
        auto& req = static_cast<CGetNodeReqMsg&>(message);
        int32_t vars = 0, nodes = 0;
        const bool ok = router.GetNodeRequest(location, req.m_Path.c_str(), req.m_DiagnosisOnly, &vars, &nodes);
        CGetNodeRespMsg resp(req.Header(), !ok, ok ? vars : 0, ok ? nodes : 0);
        Send(resp);
        break;
    }
    case eCopySubnodeReq: {
        CCopySubnodeRespMsg resp(ResponseHeader(message.Header(), eCopySubnodeResp));
        char name[CDiagRouterMod::kTextSize] = {};
        const bool ok = router.CopySubnodeData(location, name, &resp.m_SubnodeCount, &resp.m_VarCount,
                                               &resp.m_ParamFirst, &resp.m_ParamSecond);
        resp.m_Failed = !ok;
        resp.m_Name = ok ? name : "";
        Send(resp);
        break;
    }
    case eCopyVarReq: {
        CCopyVarRespMsg resp(ResponseHeader(message.Header(), eCopyVarResp));
        char name[CDiagRouterMod::kTextSize] = {}, value[CDiagRouterMod::kTextSize] = {};
        char first[CDiagRouterMod::kTextSize] = {}, second[CDiagRouterMod::kTextSize] = {};
        const bool ok = router.CopyVarData(location, name, value, &resp.m_Type, &resp.m_Access, first, second,
                                           &resp.m_Param1Low, &resp.m_Param1High, &resp.m_Param2Low,
                                           &resp.m_Param2High);
        resp.m_Failed = !ok;
        if (ok) {
            resp.m_Name = name;
            resp.m_Value = value;
            resp.m_FirstText = first;
            resp.m_SecondText = second;
        }
        Send(resp);
        break;
    }
    case eGetVarReq: {
        auto& req = static_cast<CGetVarReqMsg&>(message);
        CGetVarRespMsg resp(ResponseHeader(req.Header(), eGetVarResp));
        if (req.m_NodeValues) {
            static char texts[CGetVarRespMsg::kMaxValues][CDiagRouterMod::kTextSize];
            int32_t count = 0;
            const bool ok = router.GetNodeValues(location, req.m_Path.c_str(), CDiagRouterMod::kTextSize, texts,
                                                 static_cast<int32_t>(CGetVarRespMsg::kMaxValues), &count);
            resp.m_Failed = !ok;
            for (int32_t i = 0; ok && i < count; ++i)
                resp.AddValue(texts[i]);
        } else {
            char value[CDiagRouterMod::kTextSize] = {};
            const bool ok = router.GetVar(location, req.m_Path.c_str(), req.m_Name.c_str(), value);
            resp.m_Failed = !ok;
            if (ok)
                resp.SetSingleValue(value);
        }
        Send(resp);
        break;
    }
    case eSetVarReq: {
        auto& req = static_cast<CSetVarReqMsg&>(message);
        CSetVarRespMsg resp(ResponseHeader(req.Header(), eSetVarResp));
        resp.m_Failed = !router.SetVar(location, req.m_Path.c_str(), req.m_Name.c_str(), req.m_Value.c_str());
        Send(resp);
        break;
    }
    case eTraceCtrlReq: {
        auto& req = static_cast<CTraceCtrlReqMsg&>(message);
        switch (req.m_Command) {
        case 0: if (m_TraceControl) m_TraceControl->ActivateOrStart(); break;
        case 1: if (m_TraceControl) m_TraceControl->Prepare(); break;
        case 2: {
            CTraceCtrlRespMsg resp(ResponseHeader(req.Header(), eTraceCtrlResp));
            resp.m_Failed = false;
            resp.m_State = m_TraceControl != nullptr ? m_TraceControl->GetState() : 0;
            Send(resp);
            break;
        }
        case 3: if (m_TraceControl) m_TraceControl->Stop(); break;
        case 4: if (m_TraceControl) m_TraceControl->Reset(); break;
        default: break;
        }
        break;
    }
    default:
        break;
    }
}

void CTraceTunnelHandler::SendError(int32_t errorId, int32_t response, int32_t severity, int32_t taskId,
                                    const char* moduleName, const char* taskName, const char* text)
{
    CComDispatcher* dispatcher = GetDispatcher();
    if (dispatcher != nullptr && dispatcher->IsConnected(CComDispatcher::kMainBoard)) {
        bool waiting = false;
        {
            CComLockGuard lock(m_BacklogLock);
            waiting = !m_Backlog.empty();
        }
        if (waiting)
            OnConnected();   // older reports first
        CErrorTextMsg msg(GetHandlerType(), errorId, response, severity, taskId, moduleName, taskName, text);
        if (dispatcher->Send(CComDispatcher::kMainBoard, msg))
            return;
    }
    // Not connected (yet): keep the report for the connection.
    auto msg = std::make_unique<CErrorTextMsg>(GetHandlerType(), errorId, response, severity, taskId, moduleName,
                                               taskName, text);
    CComLockGuard lock(m_BacklogLock);
    if (m_Backlog.size() >= kBacklog) {
        m_Backlog.pop_front();
        ++m_DroppedReports;
    }
    m_Backlog.push_back(std::move(msg));
}

void CTraceTunnelHandler::OnConnected()
{
    std::deque<std::unique_ptr<CComMessage>> waiting;
    {
        CComLockGuard lock(m_BacklogLock);
        waiting.swap(m_Backlog);
    }
    CComDispatcher* dispatcher = GetDispatcher();
    while (!waiting.empty()) {
        CComMessage& msg = *waiting.front();
        msg.Header().m_HandlerType = GetHandlerType();
        if (dispatcher == nullptr || !dispatcher->Send(CComDispatcher::kMainBoard, msg))
            break;
        waiting.pop_front();
    }
    if (waiting.empty())
        return;
    // Not sent: back in front of what arrived meanwhile, within the bound.
    CComLockGuard lock(m_BacklogLock);
    while (!m_Backlog.empty()) {
        waiting.push_back(std::move(m_Backlog.front()));
        m_Backlog.pop_front();
    }
    while (waiting.size() > kBacklog) {
        waiting.pop_front();
        ++m_DroppedReports;
    }
    m_Backlog.swap(waiting);
}

void CTraceTunnelHandler::SendTraceNotification(int32_t command)
{
    CComDispatcher* dispatcher = GetDispatcher();
    if (dispatcher == nullptr || !dispatcher->IsConnected(CComDispatcher::kMainBoard))
        return;
    CTraceCtrlReqMsg msg(GetHandlerType(), command);
    dispatcher->Send(CComDispatcher::kMainBoard, msg);
}

void CTraceTunnelHandler::SendTraceStarted() { SendTraceNotification(5); }
void CTraceTunnelHandler::SendTraceStopped() { SendTraceNotification(6); }

} // namespace ComMessages

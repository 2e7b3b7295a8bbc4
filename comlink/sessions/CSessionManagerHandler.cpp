#include "CSessionManagerHandler.h"

#include <new>

#include "CComDispatcher.h"
#include "CSessionManager.h"
#include "CallError.h"
#include "SessionMessages.h"

using ComMessages::CComLockGuard;
using ComMessages::CComMessage;

namespace SessionManager {

CSessionManagerHandler::~CSessionManagerHandler()
{
    for (CRequestOriginator& o : m_Originators) {
        delete o.m_Answer;
        o.m_Answer = nullptr;
    }
}

bool CSessionManagerHandler::AllocReqOriginators(ComMessages::CComDispatcher& dispatcher)
{
    if (!IsRunning() && !Initialize(dispatcher))
        return false;
    CComLockGuard lock(m_OriginatorLock);
    for (CRequestOriginator& o : m_Originators) {
        o.m_SessionId = 0;
        o.m_MessageId = 0;
    }
    return true;
}

bool CSessionManagerHandler::AllocReqOriginators()
{
    return AllocReqOriginators(ComMessages::CComDispatcher::GetInstance());
}

CRequestOriginator* CSessionManagerHandler::AssignRequestOriginator(uint32_t id, uint8_t messageId)
{
    CComLockGuard lock(m_OriginatorLock);
    for (CRequestOriginator& o : m_Originators) {
        if (o.m_SessionId == 0) {
            o.m_SessionId = id;
            o.m_MessageId = messageId;
            o.m_Event.Wait(0);  // drop an event left over from an earlier use
            return &o;
        }
    }
    CallError(5426, 0, 100,
              "CSessionManagerCom::AssignRequestOriginator: No free originator can be found. Access Change/Observe "
              "will fail this time");
    return nullptr;
}

void CSessionManagerHandler::ReleaseOriginator(CRequestOriginator* originator)
{
    delete TakeAnswerAndRelease(originator);
}

CComMessage* CSessionManagerHandler::TakeAnswerAndRelease(CRequestOriginator* originator)
{
    if (originator == nullptr)
        return nullptr;
    CComLockGuard lock(m_OriginatorLock);
    CComMessage* answer = originator->m_Answer;
    originator->m_Answer = nullptr;
    originator->m_SessionId = 0;
    originator->m_MessageId = 0;
    originator->m_Event.Wait(0);
    return answer;
}

CComMessage* CSessionManagerHandler::CreateMessage(const ComMessages::CComMessageHeader& header)
{
    CComMessage* m = nullptr;
    switch (header.m_MessageId) {
    case kChangeAccessServerResponse:
        m = new (std::nothrow) CChangeAccessServerResponse(GetHandlerType());
        break;
    case kObserveAccessChangeResponse:
        m = new (std::nothrow) CObserveAccessChangeResponse(GetHandlerType());
        break;
    case kSessionClosed:
        m = new (std::nothrow) CSessionIdMessage(GetHandlerType(), kSessionClosed);
        break;
    case kOpenSessionResponse:
    case kCloseSessionResponse:
        // Answers that reach this step found no request waiting for them:
        // the open or close they answer gave up at its time-out (or was
        // sent without waiting).
        m = new (std::nothrow) CByteWordByte(GetHandlerType(), header.m_MessageId);
        break;
    default:
        CallError(3873, 0, 100,
                  "CSessionManagerHandler::CreateMessage: Message with undefined header type %d received. No further "
                  "handling is possible.",
                  header.m_MessageId);
        return nullptr;
    }
    if (m == nullptr)
        CallError(3872, 0, 100,
                  "CSessionManagerHandler::CreateMessage: Session Manager Handler cannot allocate memory for the "
                  "received message");
    return m;
}

void CSessionManagerHandler::Deliver(CComMessage* answer, uint32_t sessionId)
{
    {
        CComLockGuard lock(m_OriginatorLock);
        for (CRequestOriginator& o : m_Originators) {
            if (o.m_SessionId != 0 && o.m_MessageId == answer->GetMessageId() && o.m_SessionId == sessionId &&
                o.m_Answer == nullptr) {
                o.m_Answer = answer;
                o.m_Event.Send();
                return;
            }
        }
    }
    delete answer;  // no one waits for it
}

void CSessionManagerHandler::Dispatch(CComMessage& message)
{
    switch (message.GetMessageId()) {
    case kChangeAccessServerResponse: {
        auto& in = static_cast<CChangeAccessServerResponse&>(message);
        auto* copy = new (std::nothrow) CChangeAccessServerResponse(in);
        if (copy == nullptr) {
            CallError(3870, 0, 100,
                      "CSessionManagerHandler::Dispatch: Memory cannot be allocated for the "
                      "ChangeAccessServerResponse message");
            return;
        }
        Deliver(copy, in.m_SessionId);
        return;
    }
    case kObserveAccessChangeResponse: {
        auto& in = static_cast<CObserveAccessChangeResponse&>(message);
        auto* copy = new (std::nothrow) CObserveAccessChangeResponse(in);
        if (copy == nullptr) {
            CallError(3871, 0, 100,
                      "CSessionManagerHandler::Dispatch: Memory cannot be allocated for the "
                      "ObserveAccessChangeResponse message");
            return;
        }
        Deliver(copy, in.m_SessionId);
        return;
    }
    case kSessionClosed:
        if (m_Manager != nullptr)
            m_Manager->ReleaseSession(static_cast<CSessionIdMessage&>(message).m_SessionId);
        return;
    case kOpenSessionResponse: {
        // The main board opened a session for an open the module gave up:
        // nothing holds it, so it is closed there again.
        const auto& late = static_cast<CByteWordByte&>(message);
        if (m_Manager != nullptr && late.m_First == 1)
            m_Manager->CloseAbandonedSession(late.m_Word);
        return;
    }
    case kCloseSessionResponse:
        // Nothing waits for it; the slot it names stays as its close left it.
        return;
    default:
        CallError(3874, 0, 100, "CSessionManagerHandler::Dispatch: Message dispatch error. Unknown message type %d ",
                  message.GetMessageId());
        return;
    }
}

void CSessionManagerHandler::OnConnectionLost()
{
    if (m_Manager != nullptr)
        m_Manager->ReleaseAll();
}

}  // namespace SessionManager

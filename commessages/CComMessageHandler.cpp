#include "CComMessageHandler.h"

#include <vector>

#include "CComConnection.h"
#include "CComDispatcher.h"
#include "CComMessage.h"
#include "ComReport.h"

namespace ComMessages {

CComMessageHandler::~CComMessageHandler() { Shutdown(); }

bool CComMessageHandler::Initialize(CComDispatcher& dispatcher)
{
    if (m_Running)
        return true;
    m_Dispatcher = &dispatcher;
    m_Stop = false;
    m_Running = true;
    // The handler's task object of the task table's row of its name.
    const ETaskStart started = StartTableTask(GetTaskName(), &CComMessageHandler::TaskEntry, this);
    if (started != ETaskStart::kStarted) {
        m_Running = false;
        CallError(started == ETaskStart::kInitFailed ? 3133 : 3134, 0, 100, nullptr);
        return false;
    }
    return true;
}

bool CComMessageHandler::Initialize() { return Initialize(CComDispatcher::GetInstance()); }

void CComMessageHandler::Shutdown()
{
    if (m_Running) {
        m_Stop = true;
        m_ItemReady.Send();
        m_Stopped.Wait(5000);
    }
    // A handler that outlives its dispatcher (a singleton handler used with
    // one dispatcher after another) must not reach the old one, for example
    // from an error report, before it is initialised again.
    m_Dispatcher = nullptr;
}

void CComMessageHandler::TaskEntry(void* self) { static_cast<CComMessageHandler*>(self)->Run(); }

bool CComMessageHandler::PostMessage(const CComMessageHeader& header, CComConnection& connection)
{
    if (!m_Running)
        return false;
    for (;;) {
        {
            CComLockGuard lock(m_QueueLock);
            if (!m_HasItem) {
                m_ItemHeader = header;
                m_ItemConnection = &connection;
                m_HasItem = true;
                m_ItemReady.Send();
                return true;
            }
        }
        // Depth 1: wait until the handler took the previous item.
        if (!m_ItemTaken.Wait(1000) && !m_Running)
            return false;
    }
}

void CComMessageHandler::Run()
{
    while (!m_Stop) {
        if (!m_ItemReady.Wait(-1))
            continue;
        CComMessageHeader header;
        CComConnection* connection = nullptr;
        {
            CComLockGuard lock(m_QueueLock);
            if (!m_HasItem)
                continue;
            header = m_ItemHeader;
            connection = m_ItemConnection;
            m_HasItem = false;
        }
        m_ItemTaken.Send();
        if (connection == nullptr) {
            CallError(3127, 0, 100, nullptr);
            continue;
        }
        HandleItem(header, *connection);
    }
    m_Running = false;
    m_Stopped.Send();
}

void CComMessageHandler::HandleItem(CComMessageHeader header, CComConnection& connection)
{
    const uint32_t length = header.m_BodyLength;
    std::vector<uint8_t> body;
    bool readOk = length <= CComConnection::kMaxBodyLength;
    if (readOk) {
        body.resize(length);
        readOk = connection.Read(body.data(), length);
    }

    // A reply to a waiting request, or an ordinary message.
    CComMessage* target = nullptr;
    const int8_t slot = header.m_TransactionSlot;
    bool isReply = false;
    if (slot > 0) {
        CComLockGuard lock(m_SlotLock);
        isReply = m_Slots.Match(slot, header.m_MessageId, MonotonicMs(), target) == CPendingSlots::eReply;
    } else if (slot < 0) {
        header.m_TransactionSlot = static_cast<int8_t>(-slot);
    }

    CComMessage* created = nullptr;
    bool ok = readOk;
    if (!readOk) {
        CallError(3130, 0, 100, nullptr);
    } else if (!isReply) {
        created = CreateMessage(header);
        if (created == nullptr)
            CallError(3128, 0, 100, nullptr);   // the body has been read and is dropped
        target = created;
    } else {
        target->Header() = header;
    }
    if (ok && target != nullptr) {
        CMsgReader reader(body.data(), body.size());
        ok = target->Read(reader);
        if (!ok) {
            CallError(3130, 0, 100, nullptr);
        } else if (!reader.AtEnd()) {
            CallError(3131, 0, 100, nullptr);
            ok = false;
        }
    }
    // A body that was not read, or not taken whole, leaves the stream out of
    // step: the connection is closed while it is still this task's, before
    // the dispatcher reads from it (or connects anew) again.
    if (!ok)
        connection.Close();
    if (m_Dispatcher != nullptr)
        m_Dispatcher->ReleaseConnection(connection);

    if (isReply) {
        CComLockGuard lock(m_SlotLock);
        if (auto* waiter = static_cast<CComEvent*>(m_Slots.ReplyDone(slot, ok)))
            waiter->Send();
    } else if (ok && created != nullptr) {
        Dispatch(*created);
    }
    if (created != nullptr && created->DeleteAfterDispatch())
        delete created;
}

bool CComMessageHandler::Send(CComMessage& message)
{
    return m_Dispatcher != nullptr && m_Dispatcher->Send(CComDispatcher::kMainBoard, message);
}

bool CComMessageHandler::SendAndWait(uint32_t counterPart, CComMessage& request, CComMessage& response,
                                     int timeoutMs)
{
    if (timeoutMs == 0 || m_Dispatcher == nullptr || !m_Dispatcher->IsConnected(counterPart))
        return false;
    CComEvent event;
    int slot = 0;
    for (;;) {
        {
            CComLockGuard lock(m_SlotLock);
            slot = m_Slots.Acquire(&response, &event, response.GetMessageId(), MonotonicMs());
        }
        if (slot != 0)
            break;
        if (timeoutMs > 0 && timeoutMs <= 1000)
            return false;
        if (timeoutMs > 0)
            timeoutMs -= 1000;
        DelayMs(1000);
    }
    request.Header().m_TransactionSlot = static_cast<int8_t>(-slot);
    if (!m_Dispatcher->Send(counterPart, request)) {
        // A frame that names this slot may have come in meanwhile (the peer
        // chooses the slot numbers it sends): the response is not given up
        // while the handler reads into it.
        for (;;) {
            {
                CComLockGuard lock(m_SlotLock);
                if (m_Slots.Release(slot, false, MonotonicMs()))
                    return false;
            }
            event.Wait(CComConnection::kReadTimeoutMs);
        }
    }
    int wait = timeoutMs;
    for (;;) {
        const bool arrived = event.Wait(wait);
        CComLockGuard lock(m_SlotLock);
        const bool delivered = m_Slots.Delivered(slot);
        const bool outcome = delivered && !m_Slots.Failed(slot);
        if (m_Slots.Release(slot, !arrived && !delivered, MonotonicMs()))
            return outcome;
        // The handler is reading the reply right now: wait for it to finish.
        wait = CComConnection::kReadTimeoutMs;
    }
}

} // namespace ComMessages

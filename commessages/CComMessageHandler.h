#pragma once
// Base of the ComMessages handlers. Each handler is a task of its own: the
// dispatcher posts it a received header (queue of depth 1), the handler
// reads the body from the connection, hands replies to the request waiting
// in their slot and everything else to Dispatch.
//
// SendAndWait sends a request and waits for its reply in one of 100
// pending-request slots (see CPendingSlots for how late replies are kept
// apart from the next request).
#include <cstdint>

#include "CComMessageHeader.h"
#include "CPendingSlots.h"
#include "ComOs.h"

namespace ComMessages {

class CComConnection;
class CComDispatcher;
class CComMessage;

class CComMessageHandler {
public:
    CComMessageHandler() = default;
    virtual ~CComMessageHandler();
    CComMessageHandler(const CComMessageHandler&) = delete;
    CComMessageHandler& operator=(const CComMessageHandler&) = delete;

    // Starts the handler's task (named by GetTaskName). False on failure.
    bool Initialize(CComDispatcher& dispatcher);
    // As above, with the process's dispatcher.
    bool Initialize();
    // Ends the handler's task (tests and tools; the module never stops it)
    // and forgets the dispatcher, which may go away after this.
    void Shutdown();

    // Called by the dispatcher task: waits until the handler took the
    // previous item. False when the handler is not running.
    bool PostMessage(const CComMessageHeader& header, CComConnection& connection);

    // Sends the request and waits for the response up to timeoutMs (-1 for
    // ever). True when the reply arrived and was read into response.
    bool SendAndWait(uint32_t counterPart, CComMessage& request, CComMessage& response, int timeoutMs);

    uint8_t GetHandlerType() const { return m_HandlerType; }
    void SetHandlerType(uint8_t type) { m_HandlerType = type; }
    CComDispatcher* GetDispatcher() const { return m_Dispatcher; }
    bool IsRunning() const { return m_Running; }

    virtual const char* GetTaskName() const = 0;
    // Handles a received message that is not a reply.
    virtual void Dispatch(CComMessage& message) = 0;
    virtual void OnConnectionLost() {}
    // The connection to the main board is (again) up; runs in the dispatcher task.
    virtual void OnConnected() {}
    // The message object for a received header, or null (the body is skipped).
    virtual CComMessage* CreateMessage(const CComMessageHeader& header) = 0;

protected:
    // Sends a message to the main board through the dispatcher.
    bool Send(CComMessage& message);

private:
    static void TaskEntry(void* self);
    void Run();
    void HandleItem(CComMessageHeader header, CComConnection& connection);

    uint8_t m_HandlerType = 0;
    CComDispatcher* m_Dispatcher = nullptr;

    // The queue of depth 1.
    CComMutex m_QueueLock;
    CComEvent m_ItemReady;
    CComEvent m_ItemTaken;
    bool m_HasItem = false;
    CComMessageHeader m_ItemHeader;
    CComConnection* m_ItemConnection = nullptr;

    CComMutex m_SlotLock;
    CPendingSlots m_Slots;

    volatile bool m_Running = false;
    volatile bool m_Stop = false;
    CComEvent m_Stopped;
};

// Holder of a handler type's singleton (a handler is a static object of the
// process reached through GetInstance).
template <class T>
class TComMessageHandler : public CComMessageHandler {
public:
    static T& GetInstance()
    {
        static T* instance = new T();
        return *instance;
    }
};

} // namespace ComMessages

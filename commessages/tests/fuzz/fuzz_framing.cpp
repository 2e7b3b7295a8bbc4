// Fuzz entry for the ComMessages channel as it reads the main board's bytes
// from the socket: headers, body lengths, handler types and reply slots.
//
// The module's side runs for real (dispatcher task, two handler tasks) over
// loopback; the input is the byte stream the main board sends on one
// connection, which it then closes for writing. Handler 1 answers requests
// of id 1 and takes ids 2 and 3 (id 3 reads only part of its body);
// handler 2 has a request waiting in its slots nearly all the time, whose
// reply is message id 6; no other handler type exists. Whatever arrives,
// the module reads up to the end of the stream, drops the connection and
// connects again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "CComDispatcher.h"
#include "CComMessage.h"
#include "CComMessageHandler.h"
#include "CRawMsg.h"
#include "ComOs.h"
#include "InProcessHost.h"
#include "Platform.h"

using namespace ComMessages;

namespace {

class CRequestHandler : public CComMessageHandler {
public:
    const char* GetTaskName() const override { return "tFuzzReqH"; }
    CComMessage* CreateMessage(const CComMessageHeader& h) override
    {
        if (h.m_MessageId == 1 || h.m_MessageId == 2)
            return new CRawMsg(h);
        if (h.m_MessageId == 3)
            return new CRawMsg(h, 4);
        return nullptr;
    }
    void Dispatch(CComMessage& message) override
    {
        if (message.GetMessageId() != 1)
            return;
        CComMessageHeader h(message.Header());
        h.m_MessageId = 2;
        CRawMsg reply(h);
        reply.m_Body = static_cast<CRawMsg&>(message).m_Body;
        Send(reply);
    }
};

class CWaitingHandler : public CComMessageHandler {
public:
    const char* GetTaskName() const override { return "tFuzzWaitH"; }
    CComMessage* CreateMessage(const CComMessageHeader& h) override
    {
        return h.m_MessageId < 16 ? new CRawMsg(h) : nullptr;
    }
    void Dispatch(CComMessage&) override {}
};

struct SModule {
    CComDispatcher dispatcher;
    CRequestHandler requests;
    CWaitingHandler waiting;
    CComSocket listener;
    std::string boardAddress;
};

SModule* g_Module = nullptr;
// Keeps requests of handler 2 waiting for their replies (the module's tasks
// run until the process ends).
void Waiter(void*)
{
    for (;;) {
        CRawMsg request(CComMessageHeader(2, 5));
        request.m_Body = {0x42};
        CRawMsg response(CComMessageHeader(2, 6));
        if (!g_Module->waiting.SendAndWait(CComDispatcher::kMainBoard, request, response, 50))
            DelayMs(5);
    }
}

SModule* Start()
{
    Host::BindInProcess();
    auto* m = new SModule();
    // Addresses of this process, so that runs of several trees do not meet.
    const std::string net = "127.8." + std::to_string(::getpid() % 250) + ".";
    m->boardAddress = net + "2";
    if (!m->listener.Listen(m->boardAddress.c_str(), CComDispatcher::kDefaultPort, 4))
        std::abort();
    m->dispatcher.SetPeer(m->boardAddress);
    m->dispatcher.SetLocalAddress(net + "1");
    m->dispatcher.SetLocation(0);
    m->dispatcher.RegisterHandler(m->requests);
    m->dispatcher.RegisterHandler(m->waiting);
    if (!m->dispatcher.Initialize(true) || !m->requests.Initialize(m->dispatcher) ||
        !m->waiting.Initialize(m->dispatcher))
        std::abort();
    g_Module = m;
    SpawnTask("tFuzzWaiter", &Waiter, nullptr);
    return m;
}

bool Accept(SModule& m, CComSocket& connection)
{
    bool ready = false;
    const int fd = m.listener.GetFd();
    return WaitDescriptors(&fd, 1, nullptr, 0, 5000, &ready, nullptr) > 0 && ready && m.listener.Accept(connection);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SModule* module = Start();
    CComSocket board;
    if (!Accept(*module, board))
        std::abort();   // the module did not connect again after the last input
    board.SendAll(data, size, 2000);
    Platform::shutdown(board.GetFd(), Platform::SHUT_WR);
    // The module reads to the end of the stream and drops the connection;
    // what it sends meanwhile is read and thrown away.
    const uint64_t end = MonotonicMs() + 8000;
    uint8_t scratch[4096];
    while (board.ReceiveSome(scratch, sizeof scratch, 100) >= 0) {
        if (MonotonicMs() > end)
            std::abort();   // the module kept the connection after the stream ended
    }
    board.Close();
    return 0;
}

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "CComDispatcher.h"
#include "CallError.h"
#include "CComMessage.h"
#include "CComMessageHandler.h"
#include "CRawMsg.h"
#include "ComOs.h"
#include "CTask.h"
#include "CTaskController.h"
#include "TestHost.h"

using namespace ComMessages;

namespace {

// Answers every request of id 1 with id 2 and the same body; records the rest.
class CEchoHandler : public CComMessageHandler {
public:
    const char* GetTaskName() const override { return "tEchoH"; }
    CComMessage* CreateMessage(const CComMessageHeader& h) override { return new CRawMsg(h); }
    void Dispatch(CComMessage& message) override
    {
        auto& raw = static_cast<CRawMsg&>(message);
        if (raw.GetMessageId() == 1) {
            CComMessageHeader h(raw.Header());
            h.m_MessageId = 2;
            CRawMsg reply(h);
            reply.m_Body = raw.m_Body;
            Send(reply);
        } else {
            ordinary.push_back(raw.GetMessageId());
        }
    }
    void OnConnectionLost() override { ++lost; }
    std::vector<uint8_t> ordinary;
    std::atomic<int> lost{0};
};

// The peer: accepts the module's connection and exchanges raw frames.
class CPeer {
public:
    bool Listen(const char* address) { return m_Listener.Listen(address, CComDispatcher::kDefaultPort, 1); }
    bool Accept(int timeoutMs)
    {
        bool ready = false;
        const int fd = m_Listener.GetFd();
        return WaitDescriptors(&fd, 1, nullptr, 0, timeoutMs, &ready, nullptr) > 0 && ready &&
               m_Listener.Accept(m_Connection);
    }
    bool SendFrame(uint8_t type, uint8_t id, int8_t slot, const std::vector<uint8_t>& body)
    {
        CComMessageHeader h(type, id);
        h.m_TransactionSlot = slot;
        h.m_BodyLength = static_cast<uint32_t>(body.size());
        CMsgWriter w;
        h.Write(w);
        for (uint8_t b : body)
            w.WriteU8(b);
        return m_Connection.SendAll(w.Bytes().data(), w.Size(), 2000);
    }
    bool ReadFrame(CComMessageHeader& h, std::vector<uint8_t>& body, int timeoutMs)
    {
        uint8_t bytes[CComMessageHeader::kSize];
        if (!m_Connection.ReceiveAll(bytes, sizeof bytes, timeoutMs) || !h.Decode(bytes, sizeof bytes))
            return false;
        body.resize(h.m_BodyLength);
        return m_Connection.ReceiveAll(body.data(), body.size(), timeoutMs);
    }
    void Drop() { m_Connection.Close(); }
    void Close()
    {
        m_Connection.Close();
        m_Listener.Close();
    }

private:
    CComSocket m_Listener;
    CComSocket m_Connection;
};

struct CModule {
    explicit CModule(const char* peer, const char* local)
    {
        dispatcher.SetPeer(peer);
        dispatcher.SetLocalAddress(local);
        dispatcher.SetLocation(0);
        dispatcher.RegisterHandler(echo);
    }
    ~CModule()
    {
        echo.Shutdown();
        dispatcher.Shutdown();
    }
    bool Start(bool wait) { return dispatcher.Initialize(wait) && echo.Initialize(dispatcher); }
    CComDispatcher dispatcher;
    CEchoHandler echo;
};

// Collects the error reports made while it exists.
class CErrorLog : public General::IErrorSink {
public:
    CErrorLog() { General::SetErrorSink(this); }
    ~CErrorLog() override { General::SetErrorSink(nullptr); }
    void ReportError(int errorId, int, int, int, const char*, const char*, const char* message) override
    {
        CComLockGuard lock(m_Lock);
        m_Reports.emplace_back(errorId, message != nullptr ? message : "");
    }
    std::vector<std::string> Texts(int errorId)
    {
        CComLockGuard lock(m_Lock);
        std::vector<std::string> out;
        for (const auto& r : m_Reports)
            if (r.first == errorId)
                out.push_back(r.second);
        return out;
    }

private:
    CComMutex m_Lock;
    std::vector<std::pair<int, std::string>> m_Reports;
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    while (!condition()) {
        if (MonotonicMs() > end)
            return false;
        DelayMs(10);
    }
    return true;
}

} // namespace

class Dispatcher : public ::testing::Test {
protected:
    CTestHost host;
};

TEST_F(Dispatcher, ConnectsByItselfOnceTheMainBoardListens)
{
    CModule module(TestAddress(1, 2).c_str(), TestAddress(1, 1).c_str());
    EXPECT_FALSE(module.Start(true));   // nobody listens yet: first attempt fails
    EXPECT_FALSE(module.dispatcher.IsConnected(4));
    DelayMs(300);
    CPeer peer;
    ASSERT_TRUE(peer.Listen(TestAddress(1, 2).c_str()));
    ASSERT_TRUE(peer.Accept(8000));
    EXPECT_TRUE(WaitFor([&] { return module.dispatcher.IsConnected(4); }, 3000));
    peer.Close();
}

TEST_F(Dispatcher, ReconnectsAfterThePeerDropsTheConnection)
{
    CPeer peer;
    ASSERT_TRUE(peer.Listen(TestAddress(2, 2).c_str()));
    CModule module(TestAddress(2, 2).c_str(), TestAddress(2, 1).c_str());
    ASSERT_TRUE(module.Start(true));
    ASSERT_TRUE(peer.Accept(2000));
    peer.Drop();
    ASSERT_TRUE(peer.Accept(8000));
    EXPECT_TRUE(WaitFor([&] { return module.dispatcher.GetConnectCount() >= 2u; }, 2000));
    EXPECT_TRUE(WaitFor([&] { return module.echo.lost.load() >= 1; }, 2000));
    peer.Close();
}

TEST_F(Dispatcher, SkipsMessagesForUnknownHandlersReportsThemAndKeepsTheConnection)
{
    CErrorLog errors;
    CPeer peer;
    ASSERT_TRUE(peer.Listen(TestAddress(3, 2).c_str()));
    CModule module(TestAddress(3, 2).c_str(), TestAddress(3, 1).c_str());
    ASSERT_TRUE(module.Start(true));
    ASSERT_TRUE(peer.Accept(2000));
    ASSERT_TRUE(peer.SendFrame(9, 1, 0, std::vector<uint8_t>(300, 0xAB)));   // nobody has type 9
    // Type 4 has no handler here either: an unsolicited message and a reply
    // for which no request waits.
    ASSERT_TRUE(peer.SendFrame(4, 2, 0, {7, 7}));
    ASSERT_TRUE(peer.SendFrame(4, 6, 5, {}));
    ASSERT_TRUE(peer.SendFrame(1, 1, -7, {1, 2, 3}));
    CComMessageHeader h;
    std::vector<uint8_t> body;
    ASSERT_TRUE(peer.ReadFrame(h, body, 3000));
    EXPECT_EQ(h.m_HandlerType, 1);
    EXPECT_EQ(h.m_MessageId, 2);
    EXPECT_EQ(h.m_TransactionSlot, 7);   // the request's slot, made positive
    EXPECT_EQ(h.m_SenderLocation, 0u);
    EXPECT_EQ(body, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(errors.Texts(3128), (std::vector<std::string>{"handlerType=9 messageId=1", "handlerType=4 messageId=2",
                                                             "handlerType=4 messageId=6"}));
    peer.Close();
}

TEST_F(Dispatcher, SendAndWaitMatchesRepliesAndKeepsLateOnesApart)
{
    CPeer peer;
    ASSERT_TRUE(peer.Listen(TestAddress(4, 2).c_str()));
    CModule module(TestAddress(4, 2).c_str(), TestAddress(4, 1).c_str());
    ASSERT_TRUE(module.Start(true));
    ASSERT_TRUE(peer.Accept(2000));

    // First request: the peer answers too late.
    CRawMsg request(1, 5, {42});
    CRawMsg response(CComMessageHeader(1, 6));
    EXPECT_FALSE(module.echo.SendAndWait(4, request, response, 200));
    CComMessageHeader h;
    std::vector<uint8_t> body;
    ASSERT_TRUE(peer.ReadFrame(h, body, 2000));
    ASSERT_LT(h.m_TransactionSlot, 0);
    const int8_t lateSlot = static_cast<int8_t>(-h.m_TransactionSlot);

    // Second request, answered in time; the late reply arrives first.
    std::atomic<bool> done{false};
    bool ok = false;
    CRawMsg request2(1, 5, {43});
    CRawMsg response2(CComMessageHeader(1, 6));
    ComMessages::SpawnTask("tWaiter", [](void* arg) {
        auto* ctx = static_cast<std::tuple<CEchoHandler*, CRawMsg*, CRawMsg*, bool*, std::atomic<bool>*>*>(arg);
        *std::get<3>(*ctx) = std::get<0>(*ctx)->SendAndWait(4, *std::get<1>(*ctx), *std::get<2>(*ctx), 3000);
        std::get<4>(*ctx)->store(true);
        delete ctx;
    }, new std::tuple<CEchoHandler*, CRawMsg*, CRawMsg*, bool*, std::atomic<bool>*>(&module.echo, &request2, &response2, &ok, &done));
    ASSERT_TRUE(peer.ReadFrame(h, body, 2000));
    const int8_t slot2 = static_cast<int8_t>(-h.m_TransactionSlot);
    EXPECT_NE(slot2, lateSlot);
    ASSERT_TRUE(peer.SendFrame(1, 6, lateSlot, {0xEE}));   // late reply of the first request
    ASSERT_TRUE(peer.SendFrame(1, 6, slot2, {0x43}));
    ASSERT_TRUE(WaitFor([&] { return done.load(); }, 4000));
    EXPECT_TRUE(ok);
    EXPECT_EQ(response2.m_Body, (std::vector<uint8_t>{0x43}));
    // The late reply went to Dispatch as an ordinary message.
    EXPECT_TRUE(WaitFor([&] { return module.echo.ordinary.size() == 1; }, 2000));
    peer.Close();
}

TEST_F(Dispatcher, SendIsRefusedBeforeInitialiseAndForOtherCounterParts)
{
    CComDispatcher dispatcher;
    CRawMsg msg(1, 1, {});
    EXPECT_FALSE(dispatcher.Send(4, msg));
    EXPECT_FALSE(dispatcher.Send(4, msg));
    dispatcher.SetPeer(TestAddress(5, 2).c_str());
    dispatcher.SetLocalAddress(TestAddress(5, 1).c_str());
    dispatcher.Initialize(false);
    EXPECT_FALSE(dispatcher.Send(5, msg));
    EXPECT_FALSE(dispatcher.Send(2, msg));
    EXPECT_FALSE(dispatcher.IsConnected(3));
    dispatcher.Shutdown();
}

TEST_F(Dispatcher, HandlerTypesFollowTheOrderOfRegistration)
{
    CComDispatcher dispatcher;
    CEchoHandler a, b, c;
    dispatcher.RegisterHandler(a);
    dispatcher.RegisterHandler(b);
    dispatcher.RegisterHandler(c);
    EXPECT_EQ(a.GetHandlerType(), 1);
    EXPECT_EQ(b.GetHandlerType(), 2);
    EXPECT_EQ(c.GetHandlerType(), 3);
    EXPECT_EQ(dispatcher.FindHandler(2), &b);
    EXPECT_EQ(dispatcher.FindHandler(4), nullptr);
}

TEST_F(Dispatcher, ReservedTypeTakesItsHandlerLaterAndNoOtherType)
{
    CComDispatcher dispatcher;
    CEchoHandler late, tunnel, third, stray;
    EXPECT_EQ(dispatcher.ReserveHandlerType(), 1);
    dispatcher.RegisterHandler(tunnel);
    EXPECT_FALSE(dispatcher.RegisterReservedHandler(stray, 2));   // held by the tunnel
    EXPECT_FALSE(dispatcher.RegisterReservedHandler(stray, 3));   // not reserved yet
    EXPECT_FALSE(dispatcher.RegisterReservedHandler(stray, 0));
    EXPECT_TRUE(dispatcher.RegisterReservedHandler(late, 1));
    EXPECT_TRUE(dispatcher.RegisterReservedHandler(late, 1));     // again: the same handler, the same type
    EXPECT_FALSE(dispatcher.RegisterReservedHandler(stray, 1));
    dispatcher.RegisterHandler(third);
    EXPECT_EQ(late.GetHandlerType(), 1);
    EXPECT_EQ(tunnel.GetHandlerType(), 2);
    EXPECT_EQ(third.GetHandlerType(), 3);
    EXPECT_EQ(stray.GetHandlerType(), 0);
    EXPECT_EQ(dispatcher.FindHandler(1), &late);
}

namespace {
class CTableNamedHandler : public CEchoHandler {
public:
    const char* GetTaskName() const override { return "stringIdH"; }
};
} // namespace

// With the task table in use, the dispatcher and a handler are task objects
// of the rows of their names, with the rows' priorities.
TEST_F(Dispatcher, DispatcherAndHandlersAreTaskObjectsOfTheTaskTable)
{
    General::CTaskController& controller = *General::CTaskController::GetInstance();
    ASSERT_EQ(controller.Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000), 0);
    UseTaskTable(true);
    {
        CComDispatcher dispatcher;
        dispatcher.SetPeer(TestAddress(9, 2));
        dispatcher.SetLocalAddress(TestAddress(9, 1));
        CTableNamedHandler handler;
        ASSERT_TRUE(dispatcher.RegisterHandler(handler));
        ASSERT_TRUE(dispatcher.Initialize(false));
        ASSERT_TRUE(handler.Initialize(dispatcher));
        const std::pair<const char*, int> rows[] = {{"comTunnel", 79}, {"stringIdH", 80}};
        for (const auto& [name, priority] : rows) {
            General::TList<General::CTask*> found(General::TAllocator<General::CTask*>(173, 1));
            ASSERT_EQ(controller.FindTasksByName(found, name), 1) << name;
            EXPECT_EQ((**found.begin())->GetPriority(), priority) << name;
        }
        handler.Shutdown();
        dispatcher.Shutdown();
    }
    UseTaskTable(false);
}

// The trace tunnel's frames byte for byte: the main board's side is played
// by a plain socket that sends requests and expects answers written by hand
// from the message layouts (11-byte header: handler type, message id, sender
// location u32, transaction slot i8, body length u32; bodies little-endian,
// a string is a u16 character count and the characters). So a layout fault
// cannot hide behind the same classes on both ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CComDispatcher.h"
#include "CTraceTunnelHandler.h"
#include "CWatchAgent.h"
#include "CallError.h"
#include "ComOs.h"
#include "Platform.h"
#include "TestHost.h"
#include "TraceTunnelMessages.h"
#include "WatchVars.h"

using namespace ComMessages;
using namespace ServiceSystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Characters of a text, for the hand-written strings (count written beside).
Bytes Chars(const char* text) { return Bytes(text, text + std::string(text).size()); }

Bytes Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::string Address(int host) { return TestAddress(40, host); }

class CPlaceholderHandler : public CComMessageHandler {
public:
    const char* GetTaskName() const override { return "tPlaceH"; }
    void Dispatch(CComMessage&) override {}
    CComMessage* CreateMessage(const CComMessageHeader&) override { return nullptr; }
};

class CFixedTraceState : public ITraceControl {
public:
    void ActivateOrStart() override {}
    void Prepare() override {}
    int32_t GetState() override { return 3; }
    void Stop() override {}
    void Reset() override {}
};

class TunnelBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Listener.Listen(Address(2).c_str(), CComDispatcher::kDefaultPort, 1));
        dispatcher.SetPeer(Address(2));
        dispatcher.SetLocalAddress(Address(1));
        dispatcher.SetLocation(0);
        dispatcher.RegisterHandler(placeholder);
        CTraceTunnelHandler& tunnel = CTraceTunnelHandler::GetInstance();
        dispatcher.RegisterHandler(tunnel);
        tunnel.SetTraceControl(&traceState);
        ASSERT_TRUE(dispatcher.Initialize(true));
        ASSERT_TRUE(tunnel.Initialize(dispatcher));
        bool ready = false;
        const int fd = m_Listener.GetFd();
        ASSERT_TRUE(WaitDescriptors(&fd, 1, nullptr, 0, 3000, &ready, nullptr) > 0 && ready);
        ASSERT_TRUE(m_Listener.Accept(m_Board));
        General::SetErrorSink(&tunnel);
    }
    void TearDown() override
    {
        General::SetErrorSink(nullptr);
        CTraceTunnelHandler::GetInstance().SetTraceControl(nullptr);
        CTraceTunnelHandler::GetInstance().Shutdown();
        dispatcher.Shutdown();
        m_Board.Close();
        m_Listener.Close();
    }

    // The next whole frame from the module; error reports (message 20) are
    // passed over unless wanted.
    Bytes NextFrame(bool errorReports = false)
    {
        for (;;) {
            Bytes frame(11);
            if (!m_Board.ReceiveAll(frame.data(), frame.size(), 3000))
                return {};
            const uint32_t length = frame[7] | (frame[8] << 8) | (frame[9] << 16) | (static_cast<uint32_t>(frame[10]) << 24);
            if (length > 4096)
                return frame;
            frame.resize(11 + length);
            if (!m_Board.ReceiveAll(frame.data() + 11, length, 3000))
                return {};
            if (frame[1] != 20 || errorReports)
                return frame;
        }
    }
    Bytes Exchange(const Bytes& request)
    {
        if (!m_Board.SendAll(request.data(), request.size(), 3000))
            return {};
        return NextFrame();
    }

    CTestHost host;
    CComDispatcher dispatcher;
    CPlaceholderHandler placeholder;
    CFixedTraceState traceState;
    CComSocket m_Listener;
    CComSocket m_Board;
};

} // namespace

TEST_F(TunnelBytes, EveryRequestAndAnswerHasItsLayout)
{
    CWatchAgent* gold = GetRootFolder()->GetFolder("Gold", true);
    CDiagVarUInt sent(gold, "Sent", 0x00010002, 0x00030004, 17);
    CWatchUInt limit(gold, "Limit", "frames", "per second", CBaseVar::eAccessWritable, 10);
    ASSERT_NE(GetRootFolder()->GetFolderWithOwner("Gold.Sub", 0x00050007, true), nullptr);

    struct SCase {
        const char* what;
        Bytes request;
        Bytes answer;
    };
    const SCase cases[] = {
        {"1 node request -> 2 (failed, variable count, node count)",
         Cat({{2, 1, 4, 0, 0, 0, 0xFF, 12, 0, 0, 0}, {9, 0}, Chars("DARU.Gold"), {0}}),
         {2, 2, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}},
        {"3 subnode -> 4 (failed, name, subnodes, variables, parameter first, second)",
         {2, 3, 4, 0, 0, 0, 0xFE, 0, 0, 0, 0},
         Cat({{2, 4, 0, 0, 0, 0, 2, 14, 0, 0, 0, 0, 3, 0}, Chars("Sub"), {0, 0, 0, 0, 7, 0, 5, 0}})},
        {"5 variable -> 6 (diagnosis variable with its parameter halves)",
         {2, 5, 4, 0, 0, 0, 0xFD, 0, 0, 0, 0},
         Cat({{2, 6, 0, 0, 0, 0, 3, 31, 0, 0, 0, 0, 4, 0},
              Chars("Sent"),
              {2, 0},
              Chars("17"),
              {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 4, 0, 3, 0}})},
        {"5 variable -> 6 (texts, writable, no parameters)",
         {2, 5, 4, 0, 0, 0, 0xFC, 0, 0, 0, 0},
         Cat({{2, 6, 0, 0, 0, 0, 4, 48, 0, 0, 0, 0, 5, 0},
              Chars("Limit"),
              {2, 0},
              Chars("10"),
              {2, 0, 0, 0, 2, 0, 0, 0, 6, 0},
              Chars("frames"),
              {10, 0},
              Chars("per second"),
              {0, 0, 0, 0, 0, 0, 0, 0}})},
        {"5 past the last variable -> 6 failed, empty texts",
         {2, 5, 4, 0, 0, 0, 0xFB, 0, 0, 0, 0},
         Cat({{2, 6, 0, 0, 0, 0, 5, 25, 0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0},
              {0, 0, 0, 0, 0, 0, 0, 0}})},
        {"7 one variable -> 8 (failed, count, values)",
         Cat({{2, 7, 4, 0, 0, 0, 0xFA, 20, 0, 0, 0, 0, 0, 9, 0}, Chars("DARU.Gold"), {5, 0}, Chars("Limit")}),
         Cat({{2, 8, 0, 0, 0, 0, 6, 9, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0}, Chars("10")})},
        {"7 node values (no name follows) -> 8",
         Cat({{2, 7, 4, 0, 0, 0, 0xF9, 13, 0, 0, 0, 1, 0, 9, 0}, Chars("DARU.Gold")}),
         Cat({{2, 8, 0, 0, 0, 0, 7, 13, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0}, Chars("17"), {2, 0}, Chars("10")})},
        {"9 write -> 10 (failed)",
         Cat({{2, 9, 4, 0, 0, 0, 0xF8, 22, 0, 0, 0, 9, 0}, Chars("DARU.Gold"), {5, 0}, Chars("Limit"), {2, 0},
              Chars("42")}),
         {2, 10, 0, 0, 0, 0, 8, 1, 0, 0, 0, 0}},
        {"9 write refused -> 10 failed",
         Cat({{2, 9, 4, 0, 0, 0, 0xF7, 20, 0, 0, 0, 9, 0}, Chars("DARU.Gold"), {4, 0}, Chars("Sent"), {1, 0},
              Chars("5")}),
         {2, 10, 0, 0, 0, 0, 9, 1, 0, 0, 0, 1}},
        {"31 command 2 -> 32 (failed, state)",
         {2, 31, 4, 0, 0, 0, 0xF6, 4, 0, 0, 0, 2, 0, 0, 0},
         {2, 32, 0, 0, 0, 0, 10, 5, 0, 0, 0, 0, 3, 0, 0, 0}},
        {"1 empty path -> 2 (the virtual top: no variables, two nodes)",
         {2, 1, 4, 0, 0, 0, 0x9C, 3, 0, 0, 0, 0, 0, 1},
         {2, 2, 0, 0, 0, 0, 100, 9, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Exchange(c.request), c.answer) << c.what;
    EXPECT_EQ(limit.Value(), 42u);

    // The main board's request classes write what the module reads.
    for (const SCase& c : cases) {
        const CComMessageHeader header(2, c.request[1]);
        CComMessage* message = CTraceTunnelHandler::GetInstance().CreateMessage(header);
        ASSERT_NE(message, nullptr) << c.what;
        const Bytes body(c.request.begin() + 11, c.request.end());
        CMsgReader reader(body.data(), body.size());
        EXPECT_TRUE(message->Read(reader) && reader.AtEnd()) << c.what;
        CMsgWriter writer;
        message->Write(writer);
        EXPECT_EQ(writer.Bytes(), body) << c.what;
        EXPECT_EQ(message->GetSize(), body.size()) << c.what;
        delete message;
    }
}

TEST_F(TunnelBytes, UnsolicitedMessagesHaveTheirLayout)
{
    // 20: error id, response, severity, task id, module name, task name, text.
    CallError(4242, 1, 200, "disk %d", 3);
    char taskName[32] = {};
    Platform::taskNameGet(0, taskName, sizeof taskName);
    const std::string task = taskName;
    const Bytes body = Cat({Le32(4242), Le32(1), Le32(200), Le32(static_cast<uint32_t>(Platform::taskIdSelf())),
                            {4, 0}, Chars("DARU"), {static_cast<uint8_t>(task.size()), 0}, Chars(task.c_str()),
                            {6, 0}, Chars("disk 3")});
    EXPECT_EQ(NextFrame(true), Cat({{2, 20, 0, 0, 0, 0, 0}, Le32(static_cast<uint32_t>(body.size())), body}));

    // 31 with command 5 and 6: the session started and stopped.
    CTraceTunnelHandler::GetInstance().SendTraceStarted();
    EXPECT_EQ(NextFrame(), (Bytes{2, 31, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}));
    CTraceTunnelHandler::GetInstance().SendTraceStopped();
    EXPECT_EQ(NextFrame(), (Bytes{2, 31, 0, 0, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0}));
}

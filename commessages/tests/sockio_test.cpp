#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CSocket.h"
#include "CSocketReader.h"
#include "CSocketWriter.h"
#include "CallError.h"
#include "ComOs.h"
#include "Socket.h"
#include "TestHost.h"

using namespace ComMessages;

namespace {

constexpr uint16_t kPort = 11222;

uint32_t Loopback(uint8_t c, uint8_t d) { return (127u << 24) | (13u << 16) | (uint32_t(c) << 8) | d; }

// Records the ids of the error reports made while it is installed.
class CErrorLog : public General::IErrorSink {
public:
    CErrorLog() : m_Previous(General::GetErrorSink()) { General::SetErrorSink(this); }
    ~CErrorLog() override { General::SetErrorSink(m_Previous); }
    void ReportError(int errorId, int, int severity, int, const char*, const char*, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Ids.push_back(errorId);
        m_Severities.push_back(severity);
        m_Messages.push_back(message != nullptr ? message : "");
    }
    int Count(int errorId)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        int n = 0;
        for (int id : m_Ids)
            n += id == errorId ? 1 : 0;
        return n;
    }
    std::string LastMessage(int errorId)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (size_t i = m_Ids.size(); i-- > 0;)
            if (m_Ids[i] == errorId)
                return m_Messages[i];
        return {};
    }
    int LastSeverity(int errorId)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (size_t i = m_Ids.size(); i-- > 0;)
            if (m_Ids[i] == errorId)
                return m_Severities[i];
        return -1;
    }

private:
    General::IErrorSink* m_Previous;
    std::mutex m_Lock;
    std::vector<int> m_Ids;
    std::vector<int> m_Severities;
    std::vector<std::string> m_Messages;
};

// A connected TCP pair on its own loopback address: the module's end and the peer.
struct SPair {
    General::CSocket listener, module, peer;
    explicit SPair(uint32_t address)
    {
        EXPECT_TRUE(listener.Listen(kPort, 1, address));
        EXPECT_TRUE(peer.Connect(address, kPort));
        EXPECT_TRUE(listener.Accept(module, nullptr));
        peer.SetNoDelay(true);
    }
};

// The peer's side of a test, run as a task of its own: sends the pieces with
// a pause between them (so they arrive as separate segments), then closes
// when asked.
struct SSender {
    General::CSocket* socket = nullptr;
    std::vector<std::string> pieces;
    int pauseMs = 30;
    bool closeAfter = false;
    CComEvent done;

    static void Entry(void* argument)
    {
        auto* self = static_cast<SSender*>(argument);
        for (const auto& piece : self->pieces) {
            self->socket->Send(piece.data(), static_cast<uint32_t>(piece.size()));
            DelayMs(self->pauseMs);
        }
        if (self->closeAfter)
            self->socket->Close();
        self->done.Send();
    }
    bool Start() { return SpawnTask("tPeerSend", &SSender::Entry, this) != 0; }
    bool Wait() { return done.Wait(5000); }
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 1);
    return s;
}

} // namespace

class SocketIo : public ::testing::Test {
protected:
    CTestHost host;
};

TEST_F(SocketIo, ReaderStatesAndMisuse)
{
    CErrorLog log;
    CSocketReader unattached;
    EXPECT_EQ(unattached.GetState(), Streams::kNoChannel);
    EXPECT_FALSE(unattached.IntendToRead(4));
    EXPECT_EQ(unattached.GetState(), Streams::kFailed);
    EXPECT_EQ(log.Count(3135), 1);
    EXPECT_EQ(log.LastMessage(3135), "m_State=0");

    SPair pair(Loopback(1, 1));
    CSocketReader reader(&pair.module);
    EXPECT_EQ(reader.GetState(), Streams::kReady);
    // Nothing announced: still idle.
    EXPECT_TRUE(reader.IntendToRead(0));
    EXPECT_EQ(reader.GetState(), Streams::kReady);

    struct SCase {
        const char* what;
        int errorId;
        bool (*misuse)(CSocketReader&);
    };
    const SCase cases[] = {
        {"read while idle", 3135, [](CSocketReader& r) { char b[2]; return r.ReadBytes(b, 2); }},
        {"announce while reading", 3135, [](CSocketReader& r) { return r.IntendToRead(4) && r.IntendToRead(4); }},
        {"read beyond the announced count", 3136,
         [](CSocketReader& r) { char b[8]; return r.IntendToRead(4) && r.ReadBytes(b, 5); }},
        {"announce after a failure", 3135,
         [](CSocketReader& r) { char b[8]; r.IntendToRead(1); r.ReadBytes(b, 2); return r.IntendToRead(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Attach(&pair.module);
        const int before = log.Count(c.errorId);
        EXPECT_FALSE(c.misuse(reader));
        EXPECT_EQ(reader.GetState(), Streams::kFailed);
        EXPECT_GE(log.Count(c.errorId), before + 1);
    }
    reader.Attach(nullptr);
    EXPECT_EQ(reader.GetState(), Streams::kNoChannel);
}

// A header and a body that the peer sends in small pieces are read exactly,
// field by field and as one block, on a blocking and a non-blocking socket.
TEST_F(SocketIo, ReaderTakesExactCountsAcrossSegments)
{
    for (int nonBlocking = 0; nonBlocking < 2; ++nonBlocking) {
        SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
        CErrorLog log;
        SPair pair(Loopback(2, uint8_t(1 + nonBlocking)));
        ASSERT_TRUE(pair.module.SetNonBlocking(nonBlocking != 0));
        const std::string header("\x02\x05\xfd" "abcd" "\xd0\x07\x00\x00", 11);
        const std::string body = Pattern(2000);
        SSender sender;
        sender.socket = &pair.peer;
        sender.pieces = {header.substr(0, 3), header.substr(3, 5), header.substr(8) + body.substr(0, 100),
                         body.substr(100, 1500), body.substr(1600)};
        ASSERT_TRUE(sender.Start());

        CSocketReader reader(&pair.module);
        ASSERT_TRUE(reader.IntendToRead(11));
        EXPECT_EQ(reader.GetState(), Streams::kReading);
        uint8_t type = 0, id = 0;
        int8_t slot = 0;
        char text[4] = {};
        uint32_t length = 0;
        EXPECT_TRUE(Streams::Read8(reader, type));
        EXPECT_TRUE(Streams::Read8(reader, id));
        EXPECT_TRUE(Streams::Read8(reader, slot));
        EXPECT_TRUE(reader.ReadBytes(text, 4));
        EXPECT_EQ(reader.GetRest(), 4u);
        EXPECT_TRUE(Streams::Read32(reader, length));
        EXPECT_EQ(reader.GetState(), Streams::kReady);
        EXPECT_EQ(type, 2);
        EXPECT_EQ(id, 5);
        EXPECT_EQ(slot, -3);
        EXPECT_EQ(std::string(text, 4), "abcd");
        ASSERT_EQ(length, 2000u);

        std::string got(length, '\0');
        ASSERT_TRUE(reader.IntendToRead(length));
        ASSERT_TRUE(reader.ReadBytes(got.data(), length));
        EXPECT_EQ(reader.GetState(), Streams::kReady);
        EXPECT_EQ(got, body);
        EXPECT_TRUE(sender.Wait());
        EXPECT_EQ(log.Count(3137), 0);
    }
}

TEST_F(SocketIo, ReaderReportsPeerCloseAndStall)
{
    CErrorLog log;
    {
        SPair pair(Loopback(3, 1));
        SSender sender;
        sender.socket = &pair.peer;
        sender.pieces = {"0123"};
        sender.closeAfter = true;
        ASSERT_TRUE(sender.Start());
        CSocketReader reader(&pair.module);
        char buffer[10];
        ASSERT_TRUE(reader.IntendToRead(10));
        EXPECT_FALSE(reader.ReadBytes(buffer, 10));
        EXPECT_EQ(reader.GetState(), Streams::kFailed);
        EXPECT_EQ(log.Count(3137), 1);
        EXPECT_EQ(log.LastMessage(3137), "received=4 of 10");
        EXPECT_TRUE(sender.Wait());
    }
    {
        // The peer sends part of a block and then nothing: the read gives up
        // after the time-out instead of holding the connection for ever.
        SPair pair(Loopback(3, 2));
        ASSERT_TRUE(pair.peer.Send("01", 2));
        CSocketReader reader(&pair.module);
        reader.SetTimeoutMs(200);
        char buffer[6];
        const uint64_t start = MonotonicMs();
        ASSERT_TRUE(reader.IntendToRead(6));
        EXPECT_FALSE(reader.ReadBytes(buffer, 6));
        EXPECT_LT(MonotonicMs() - start, 3000u);
        EXPECT_EQ(reader.GetState(), Streams::kFailed);
        EXPECT_EQ(log.Count(3137), 2);
        EXPECT_EQ(log.LastMessage(3137), "received=2 of 6");
    }
}

TEST_F(SocketIo, WriterRefusesWithoutSocketOrWhenTheSendFails)
{
    CErrorLog log;
    CSocketWriter unattached;
    EXPECT_EQ(unattached.GetState(), Streams::kReady);
    ASSERT_TRUE(unattached.IntendToWrite(2));
    EXPECT_FALSE(Streams::Write16(unattached, uint16_t(7)));
    EXPECT_EQ(unattached.GetState(), Streams::kFailed);
    EXPECT_EQ(log.Count(3138), 1);
    EXPECT_EQ(log.LastSeverity(3138), 100);

    SPair pair(Loopback(4, 1));
    CSocketWriter writer(&pair.module);
    pair.module.Close();
    ASSERT_TRUE(writer.IntendToWrite(4));
    EXPECT_FALSE(Streams::Write32(writer, uint32_t(1)));
    EXPECT_EQ(writer.GetState(), Streams::kFailed);
    EXPECT_EQ(log.Count(3139), 1);
    EXPECT_EQ(log.LastSeverity(3139), 100);
    // A fresh attach makes the writer usable again.
    writer.Attach(&pair.peer);
    EXPECT_EQ(writer.GetState(), Streams::kReady);
}

// Header and body written through the writer arrive unchanged and in order
// at a reader on the other end, including a body larger than the socket
// takes at once (the rest is queued and finished by ContinueSendAsync).
TEST_F(SocketIo, WriterToReaderRoundTrip)
{
    CErrorLog log;
    SPair pair(Loopback(5, 1));
    // Small socket buffers, so that the body cannot leave at once.
    const int small = 16384;
    ASSERT_EQ(Platform::setsockopt(pair.module.GetDescriptor(), Platform::SOL_SOCKET, Platform::SO_SNDBUF, &small,
                                   sizeof small), Platform::OK);
    ASSERT_EQ(Platform::setsockopt(pair.peer.GetDescriptor(), Platform::SOL_SOCKET, Platform::SO_RCVBUF, &small,
                                   sizeof small), Platform::OK);
    ASSERT_TRUE(pair.module.SetNonBlocking(true));
    CSocketWriter writer(&pair.module);
    CSocketReader reader(&pair.peer);

    const std::string body = Pattern(1u << 20);
    ASSERT_TRUE(writer.IntendToWrite(11));
    EXPECT_TRUE(Streams::Write8(writer, uint8_t(2)));
    EXPECT_TRUE(Streams::Write8(writer, uint8_t(20)));
    EXPECT_TRUE(Streams::Write8(writer, int8_t(0)));
    EXPECT_TRUE(Streams::Write32(writer, uint32_t(0x01020304)));
    EXPECT_EQ(writer.GetState(), Streams::kWriting);
    EXPECT_TRUE(Streams::Write32(writer, static_cast<uint32_t>(body.size())));
    EXPECT_EQ(writer.GetState(), Streams::kReady);
    ASSERT_TRUE(writer.IntendToWrite(static_cast<uint32_t>(body.size())));
    ASSERT_TRUE(writer.WriteBytes(body.data(), static_cast<uint32_t>(body.size())));
    EXPECT_EQ(writer.GetState(), Streams::kReady);

    char header[11];
    ASSERT_TRUE(reader.IntendToRead(11));
    ASSERT_TRUE(reader.ReadBytes(header, 11));
    uint32_t location = 0, length = 0;
    std::memcpy(&location, header + 3, 4);
    std::memcpy(&length, header + 7, 4);
    EXPECT_EQ(header[1], 20);
    EXPECT_EQ(location, 0x01020304u);
    ASSERT_EQ(length, body.size());

    // The module's end finishes the queued send in a task of its own while
    // the reader here waits for the whole body.
    struct SPump {
        General::CSocket* socket;
        CComEvent done;
        static void Entry(void* argument)
        {
            auto* self = static_cast<SPump*>(argument);
            for (int round = 0; round < 5000 && self->socket->HasPendingSend(); ++round) {
                General::CSelector selector(50);
                selector.AddWrite(*self->socket);
                if (selector.Wait() && selector.IsWritable(*self->socket) && !self->socket->ContinueSendAsync())
                    break;
            }
            self->done.Send();
        }
    } pump{&pair.module, {}};
    EXPECT_TRUE(pair.module.HasPendingSend());
    ASSERT_NE(SpawnTask("tPeerPump", &SPump::Entry, &pump), 0);

    std::string got(length, '\0');
    ASSERT_TRUE(reader.IntendToRead(length));
    EXPECT_TRUE(reader.ReadBytes(got.data(), length));
    EXPECT_EQ(reader.GetState(), Streams::kReady);
    EXPECT_TRUE(got == body);
    EXPECT_TRUE(pump.done.Wait(5000));
    EXPECT_FALSE(pair.module.HasPendingSend());
    EXPECT_EQ(log.Count(3139), 0);
}

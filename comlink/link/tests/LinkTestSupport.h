#pragma once
// Shared pieces of the ComLink tests: the in-process host, a loopback
// address and port of this build tree and process, a main-board ACSI
// server and a client configured for it.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "CAcsiServer.h"
#include "Clink_SCSM.h"
#include "InProcessHost.h"
#include "MsgQ.h"

namespace LinkTest {

inline uint32_t Hash()
{
    unsigned h = 2166136261u;
    for (const char* p = LINK_TEST_TREE; *p != 0; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
}

inline std::string Address(unsigned last)
{
    const uint32_t h = Hash();
    return "127.19." + std::to_string(1 + h % 250) + "." + std::to_string(last);
}

inline uint16_t Port() { return static_cast<uint16_t>(20000 + (Hash() >> 8) % 30000); }

// The answer body as received, and the failure the link set.
class CBytesResponse : public KOR_COM::SCSM::IBodyReader {
public:
    int Read(const uint8_t* buffer, uint32_t length, uint32_t& position) override
    {
        m_Bytes.assign(buffer + position, buffer + length);
        position = length;
        return m_FailRead ? -1 : 0;
    }
    void SetFailure(int32_t serviceError) override { m_Failure = serviceError; }
    std::vector<uint8_t> m_Bytes;
    int32_t m_Failure = 0;
    bool m_FailRead = false;
};

class CBytesBody : public KOR_COM::SCSM::IBodyWriter {
public:
    explicit CBytesBody(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_Bytes.size()); }
    int Write(uint8_t* buffer, uint32_t& position) const override
    {
        std::memcpy(buffer + position, m_Bytes.data(), m_Bytes.size());
        position += GetSize();
        return 0;
    }
    std::vector<uint8_t> m_Bytes;
};

class CLinkFixture {
public:
    CLinkFixture() : m_Kernel(Host::BindInProcess()) {}

    // A handler that answers SETDATAVALUES (8) with the request body echoed.
    void EchoValues()
    {
        m_Server.SetHandler(8, [](const MainBoard::CAcsiServer::SRequest& r, uint16_t&, std::vector<uint8_t>& body,
                                  uint8_t&) {
            body.assign(r.telegram.begin() + 30, r.telegram.end());
            return true;
        });
    }

    KOR_COM::SCSM::Clink_SCSM::SSettings Settings()
    {
        KOR_COM::SCSM::Clink_SCSM::SSettings s;
        s.serverAddress = Address(2);
        s.serverPort = Port();
        s.localAddress = Address(1);
        s.handshakeTimeoutMs = 2000;
        s.minRetryMs = 20;
        s.maxRetryMs = 200;
        s.fileCallTimeoutMs = 2000;
        return s;
    }

    bool StartServer() { return m_Server.Start(Address(2), Port()); }

    bool StartBoth(const KOR_COM::SCSM::Clink_SCSM::SSettings& settings)
    {
        if (!StartServer())
            return false;
        m_Client.Configure(settings);
        return m_Client.Start() == 0;
    }
    bool StartBoth() { return StartBoth(Settings()); }

    Host::CKernel& m_Kernel;
    // The client's write queue "QClWrite" is named and outlives its client
    // (the module has one client for its life): it is deleted when the
    // fixture ends, after the client, so the next fixture's client creates
    // it anew.
    struct SWriteQueueRelease {
        ~SWriteQueueRelease()
        {
            const Platform::MSG_Q_ID queue = Platform::msgQOpen("QClWrite", 1, 4, 0, 0, nullptr);
            if (queue != 0)
                Platform::msgQDelete(queue);
        }
    } m_WriteQueueRelease;
    MainBoard::CAcsiServer m_Server;
    KOR_COM::SCSM::Clink_SCSM m_Client;
};

}  // namespace LinkTest

#pragma once
// The main board's end of the HTTPS tunnel (ComMessages handler type 1): for
// each connection the module announces, the relay opens a TCP connection to
// the main board's web server (a TLS server) and carries the bytes of both
// directions unchanged: the module's data messages to the server, what the
// server sends back as data messages, a close on either side as a stop.
//
// Messages arrive on the ComMessages receive task and are queued for the
// relay's own task "tMbHttpRelay", which connects, writes and reads without
// ever holding up the receive task. Output for a server that does not take
// it is queued without limit on this side (the module limits its clients).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CMainBoardComServer.h"
#include "ComOs.h"

namespace MainBoard {

class CHttpRelay : public IMainBoardHandler {
public:
    CHttpRelay(std::string serverAddress, uint16_t serverPort);
    ~CHttpRelay() override;

    bool Start(CMainBoardComServer& server, uint8_t handlerType = 1);
    void Stop();

    void OnMessage(CMainBoardComServer& server, const ComMessages::CComMessageHeader& header,
                   const std::vector<uint8_t>& body) override;
    void OnDisconnected() override;

    // Counters of what the relay did (tests and the console).
    uint32_t GetOpened() const { return m_Opened; }
    uint32_t GetStopsFromModule() const { return m_StopsFromModule; }
    size_t GetOpenCount();

private:
    struct SItem {
        uint8_t messageId;
        uint32_t connectionId;
        std::vector<uint8_t> data;
    };
    struct SUpstream {
        ComMessages::CComSocket socket;
        std::vector<uint8_t> output;
    };

    static void TaskEntry(void* self);
    void Run();
    void Handle(SItem& item);
    void SendToModule(uint8_t messageId, uint32_t connectionId, const uint8_t* data, size_t size);
    void CloseAll();

    std::string m_ServerAddress;
    uint16_t m_ServerPort;
    CMainBoardComServer* m_Server = nullptr;
    uint8_t m_HandlerType = 1;
    ComMessages::CComMutex m_Lock;   // the inbox
    std::deque<SItem> m_Inbox;
    bool m_Disconnected = false;
    ComMessages::CComPipe m_Pipe;
    ComMessages::CComEvent m_Stopped;
    std::map<uint32_t, std::unique_ptr<SUpstream>> m_Upstreams;   // relay task only
    volatile bool m_Stop = false;
    volatile bool m_Running = false;
    uint32_t m_Opened = 0;
    uint32_t m_StopsFromModule = 0;
    size_t m_OpenCount = 0;
};

} // namespace MainBoard

#include "CHttpRelay.h"

#include <cstdio>

#include "CHttpProxyMessages.h"
#include "CMsgReader.h"
#include "CMsgWriter.h"

using namespace ComMessages;

namespace MainBoard {

CHttpRelay::CHttpRelay(std::string serverAddress, uint16_t serverPort)
    : m_ServerAddress(std::move(serverAddress)), m_ServerPort(serverPort)
{
}

CHttpRelay::~CHttpRelay() { Stop(); }

bool CHttpRelay::Start(CMainBoardComServer& server, uint8_t handlerType)
{
    if (m_Running)
        return true;
    if (!m_Pipe.Create("/pipe/MbHttpRelay"))
        return false;
    m_Server = &server;
    m_HandlerType = handlerType;
    m_Stop = false;
    m_Running = true;
    if (SpawnTask("tMbHttpRelay", &CHttpRelay::TaskEntry, this) == 0) {
        m_Running = false;
        return false;
    }
    server.SetHandler(handlerType, this);
    return true;
}

void CHttpRelay::Stop()
{
    if (m_Server != nullptr)
        m_Server->SetHandler(m_HandlerType, nullptr);
    if (m_Running) {
        m_Stop = true;
        m_Pipe.Signal();
        m_Stopped.Wait(5000);
    }
    m_Server = nullptr;
}

size_t CHttpRelay::GetOpenCount()
{
    CComLockGuard lock(m_Lock);
    return m_OpenCount;
}

void CHttpRelay::OnMessage(CMainBoardComServer&, const CComMessageHeader& header, const std::vector<uint8_t>& body)
{
    CMsgReader reader(body.data(), body.size());
    SItem item{header.m_MessageId, 0, {}};
    if (!reader.ReadU32(item.connectionId) || header.m_MessageId < eHttpConnect || header.m_MessageId > eHttpStop) {
        std::printf("http relay: message %u of %zu bytes dropped\n", static_cast<unsigned>(header.m_MessageId),
                    body.size());
        return;
    }
    if (header.m_MessageId == eHttpData)
        item.data.assign(body.begin() + 4, body.end());
    {
        CComLockGuard lock(m_Lock);
        m_Inbox.push_back(std::move(item));
    }
    m_Pipe.Signal();
}

void CHttpRelay::OnDisconnected()
{
    {
        CComLockGuard lock(m_Lock);
        m_Disconnected = true;
        m_Inbox.clear();
    }
    m_Pipe.Signal();
}

void CHttpRelay::SendToModule(uint8_t messageId, uint32_t connectionId, const uint8_t* data, size_t size)
{
    CMsgWriter body;
    body.WriteU32(connectionId);
    for (size_t i = 0; i < size; ++i)
        body.WriteU8(data[i]);
    if (m_Server != nullptr)
        m_Server->SendRaw(m_HandlerType, messageId, 0, body.Bytes());
}

void CHttpRelay::CloseAll()
{
    m_Upstreams.clear();
    CComLockGuard lock(m_Lock);
    m_OpenCount = 0;
}

void CHttpRelay::Handle(SItem& item)
{
    auto it = m_Upstreams.find(item.connectionId);
    switch (item.messageId) {
    case eHttpConnect: {
        auto upstream = std::make_unique<SUpstream>();
        if (!upstream->socket.Connect(m_ServerAddress.c_str(), m_ServerPort)) {
            std::printf("http relay: web server %s:%u refuses connection %u\n", m_ServerAddress.c_str(),
                        static_cast<unsigned>(m_ServerPort), static_cast<unsigned>(item.connectionId));
            SendToModule(eHttpStop, item.connectionId, nullptr, 0);
            return;
        }
        ++m_Opened;
        m_Upstreams[item.connectionId] = std::move(upstream);
        break;
    }
    case eHttpData:
        if (it == m_Upstreams.end()) {
            SendToModule(eHttpStop, item.connectionId, nullptr, 0);
            return;
        }
        it->second->output.insert(it->second->output.end(), item.data.begin(), item.data.end());
        break;
    case eHttpStop:
        ++m_StopsFromModule;
        if (it != m_Upstreams.end())
            m_Upstreams.erase(it);
        break;
    default:
        break;
    }
}

void CHttpRelay::TaskEntry(void* self) { static_cast<CHttpRelay*>(self)->Run(); }

void CHttpRelay::Run()
{
    std::vector<int> readFds, writeFds;
    std::vector<uint32_t> readIds, writeIds;
    std::vector<uint8_t> buffer(CHttpDataMsg::kMaxData);
    while (!m_Stop) {
        std::deque<SItem> items;
        bool disconnected = false;
        {
            CComLockGuard lock(m_Lock);
            items.swap(m_Inbox);
            disconnected = m_Disconnected;
            m_Disconnected = false;
        }
        if (disconnected)
            CloseAll();
        for (SItem& item : items)
            Handle(item);
        {
            CComLockGuard lock(m_Lock);
            m_OpenCount = m_Upstreams.size();
        }

        readFds.assign(1, m_Pipe.GetFd());
        readIds.assign(1, 0);
        writeFds.clear();
        writeIds.clear();
        for (auto& [id, upstream] : m_Upstreams) {
            readFds.push_back(upstream->socket.GetFd());
            readIds.push_back(id);
            if (!upstream->output.empty()) {
                writeFds.push_back(upstream->socket.GetFd());
                writeIds.push_back(id);
            }
        }
        std::unique_ptr<bool[]> readReady(new bool[readFds.size()]());
        std::unique_ptr<bool[]> writeReady(new bool[writeFds.size() + 1]());
        const int ready = WaitDescriptors(readFds.data(), static_cast<int>(readFds.size()), writeFds.data(),
                                          static_cast<int>(writeFds.size()), 1000, readReady.get(), writeReady.get());
        if (m_Stop || ready <= 0)
            continue;
        if (readReady[0])
            m_Pipe.Clear();
        for (size_t i = 0; i < writeIds.size(); ++i) {
            auto it = m_Upstreams.find(writeIds[i]);
            if (!writeReady[i] || it == m_Upstreams.end())
                continue;
            const long sent = it->second->socket.SendSome(it->second->output.data(), it->second->output.size());
            if (sent < 0) {
                SendToModule(eHttpStop, it->first, nullptr, 0);
                m_Upstreams.erase(it);
                continue;
            }
            it->second->output.erase(it->second->output.begin(), it->second->output.begin() + sent);
        }
        for (size_t i = 1; i < readIds.size(); ++i) {
            auto it = m_Upstreams.find(readIds[i]);
            if (!readReady[i] || it == m_Upstreams.end())
                continue;
            const long n = it->second->socket.ReceiveSome(buffer.data(), buffer.size(), 0);
            if (n > 0) {
                SendToModule(eHttpData, it->first, buffer.data(), static_cast<size_t>(n));
            } else if (n < 0) {
                SendToModule(eHttpStop, it->first, nullptr, 0);
                m_Upstreams.erase(it);
            }
        }
    }
    m_Upstreams.clear();
    m_Running = false;
    m_Stopped.Send();
}

} // namespace MainBoard

#include "CAcsiServer.h"

#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

using namespace ComMessages;
using namespace KOR_COM::SCSM;

namespace MainBoard {

namespace {
constexpr int kPollMs = 100;
constexpr int kSendMs = 3000;
constexpr int kBodyMs = 5000;
constexpr int kFileCreateMs = 20;  // the creation result follows the immediate reply
}  // namespace

CAcsiServer::~CAcsiServer() { Stop(); }

bool CAcsiServer::Start(const std::string& address, uint16_t port)
{
    if (m_Running)
        return true;
    if (!m_Listener.Listen(address.c_str(), port, 2))
        return false;
    m_Stop = false;
    m_Running = true;
    if (SpawnTask("tMbAcsiSrv", &CAcsiServer::ServeEntry, this) == 0) {
        m_Running = false;
        m_Listener.Close();
        return false;
    }
    if (SpawnTask("tMbAcsiLate", &CAcsiServer::LateEntry, this) == 0) {
        m_Stop = true;
        m_ServeStopped.Wait(-1);
        m_Running = false;
        m_Listener.Close();
        return false;
    }
    return true;
}

void CAcsiServer::Stop()
{
    if (!m_Running)
        return;
    m_Stop = true;
    m_ServeStopped.Wait(-1);
    m_LateStopped.Wait(-1);
    m_Listener.Close();
    m_Running = false;
}

void CAcsiServer::SetHandler(uint16_t serviceCode, THandler handler)
{
    CComLockGuard lock(m_Lock);
    m_Handlers[serviceCode] = std::move(handler);
}

void CAcsiServer::SetFault(const SFault& fault)
{
    CComLockGuard lock(m_Lock);
    m_Fault = fault;
}

bool CAcsiServer::TakeFault(SFault& out)
{
    CComLockGuard lock(m_Lock);
    if (m_Fault.kind == eNone || m_Fault.count == 0)
        return false;
    out = m_Fault;
    if (m_Fault.count > 0 && --m_Fault.count == 0)
        m_Fault = SFault{};
    return true;
}

bool CAcsiServer::ApplyCommand(const std::string& line, std::string& reply)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    auto number = [&in](long& out, bool required) {
        long v = 0;
        if (in >> v) {
            out = v;
            return v >= 0 || !required;
        }
        return !required;
    };
    reply = "ok";
    if (word == "fault") {
        std::string kind;
        in >> kind;
        SFault f;
        long ms = 0, error = 0, count = -1;
        bool ok = true;
        if (kind == "none") {
            f.kind = eNone;
        } else if (kind == "delay" || kind == "late") {
            f.kind = kind == "delay" ? eDelay : eLate;
            ok = number(ms, true) && number(count, false);
        } else if (kind == "refuse") {
            f.kind = eRefuse;
            ok = number(error, true) && error <= 255 && number(count, false);
        } else if (kind == "drop" || kind == "wrongtime" || kind == "close") {
            f.kind = kind == "drop" ? eDrop : kind == "close" ? eClose : eWrongTimeStamp;
            ok = number(count, false);
        } else {
            ok = false;
        }
        if (!ok) {
            reply = "usage: fault none|delay <ms>|drop|refuse <error>|late <ms>|wrongtime|close [count]";
            return false;
        }
        f.ms = static_cast<int>(ms);
        f.error = static_cast<uint8_t>(error);
        f.count = static_cast<int>(count);
        SetFault(f);
        return true;
    }
    long v = 0;
    if (word == "close") {
        CloseConnection();
        return true;
    }
    if (word == "stall" && number(v, true)) {
        Stall(static_cast<int>(v));
        return true;
    }
    if (word == "error" && number(v, true) && v <= 255) {
        SetDefaultError(static_cast<uint8_t>(v));
        return true;
    }
    if (word == "handshake") {
        std::string mode;
        in >> mode;
        if (mode == "normal" || mode == "silent" || mode == "wrongkey") {
            SetHandshakeSilent(mode == "silent");
            SetHandshakeWrongKey(mode == "wrongkey");
            return true;
        }
    }
    reply = "unknown command: " + line;
    return false;
}

bool CAcsiServer::IsConnected()
{
    CComLockGuard lock(m_Lock);
    return m_Connection != nullptr;
}

bool CAcsiServer::WaitConnected(int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        {
            CComLockGuard lock(m_Lock);
            if (m_Connection != nullptr && m_Handshakes > 0)
                return true;
        }
        if (MonotonicMs() >= end)
            return false;
        DelayMs(10);
    }
}

uint32_t CAcsiServer::GetReceivedCount()
{
    CComLockGuard lock(m_Lock);
    return m_ReceivedCount;
}

uint32_t CAcsiServer::GetHandshakeCount()
{
    CComLockGuard lock(m_Lock);
    return m_Handshakes;
}

void CAcsiServer::CloseConnection() { m_CloseRequested = true; }

bool CAcsiServer::SendRaw(const std::vector<uint8_t>& telegram)
{
    CComLockGuard sendLock(m_SendLock);
    CComSocket* connection = nullptr;
    {
        CComLockGuard lock(m_Lock);
        connection = m_Connection;
    }
    // The serve task clears the pointer only under the send lock.
    return connection != nullptr && connection->SendAll(telegram.data(), telegram.size(), kSendMs);
}

bool CAcsiServer::SendReport(uint16_t serviceCode, uint16_t optionFields, const std::vector<uint8_t>& rcbReference,
                             const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> t;
    BuildReportTelegram(serviceCode, optionFields, rcbReference, body, t);
    return SendRaw(t);
}

namespace {
std::vector<uint8_t> CommandTerminationTelegram(uint16_t serviceCode, const std::vector<uint8_t>& body)
{
    SLinkHeader h;
    h.type = kTypeCmdTerm;
    h.serviceCode = serviceCode;
    std::vector<uint8_t> t;
    BuildLinkTelegram(h, body, t);
    return t;
}
}  // namespace

bool CAcsiServer::SendCommandTermination(uint16_t serviceCode, const std::vector<uint8_t>& body)
{
    return SendRaw(CommandTerminationTelegram(serviceCode, body));
}

void CAcsiServer::SendCommandTerminationAfterAnswer(uint16_t serviceCode, const std::vector<uint8_t>& body)
{
    m_AfterAnswer.push_back(CommandTerminationTelegram(serviceCode, body));
}

bool CAcsiServer::WaitTelegram(uint16_t type, std::vector<uint8_t>& out, int timeoutMs)
{
    const uint64_t end = MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        {
            CComLockGuard lock(m_Lock);
            for (auto it = m_Received.begin(); it != m_Received.end(); ++it) {
                SLinkHeader h;
                if (DecodeLinkHeader(it->data(), static_cast<uint32_t>(it->size()), h) && h.type == type) {
                    out = std::move(*it);
                    m_Received.erase(it);
                    return true;
                }
            }
        }
        const uint64_t now = MonotonicMs();
        if (now >= end)
            return false;
        m_Arrived.Wait(static_cast<int>(std::min<uint64_t>(end - now, kPollMs)));
    }
}

void CAcsiServer::SetFileDirectories(const std::string& sourceDir, const std::string& publishDir,
                                     const std::string& publishPrefix)
{
    CComLockGuard lock(m_Lock);
    m_SourceDir = sourceDir;
    m_PublishDir = publishDir;
    m_PublishPrefix = publishPrefix;
}

void CAcsiServer::Defer(int ms, std::vector<uint8_t> telegram)
{
    CComLockGuard lock(m_Lock);
    m_Deferred.push_back(SDeferred{MonotonicMs() + static_cast<uint64_t>(ms), std::move(telegram)});
}

// ---------------------------------------------------------------- tasks

void CAcsiServer::LateEntry(void* self) { static_cast<CAcsiServer*>(self)->LateLoop(); }

void CAcsiServer::LateLoop()
{
    while (!m_Stop) {
        std::vector<std::vector<uint8_t>> due;
        {
            CComLockGuard lock(m_Lock);
            const uint64_t now = MonotonicMs();
            for (auto it = m_Deferred.begin(); it != m_Deferred.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(it->telegram));
                    it = m_Deferred.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& t : due)
            SendRaw(t);
        DelayMs(5);
    }
    m_LateStopped.Send();
}

void CAcsiServer::ServeEntry(void* self) { static_cast<CAcsiServer*>(self)->ServeLoop(); }

void CAcsiServer::ServeLoop()
{
    while (!m_Stop) {
        bool readable = false;
        const int fd = m_Listener.GetFd();
        if (WaitDescriptors(&fd, 1, nullptr, 0, kPollMs, &readable, nullptr) <= 0 || !readable)
            continue;
        CComSocket connection;
        if (!m_Listener.Accept(connection))
            continue;
        connection.SetNoDelay(true);
        m_Unread.Clear();
        m_CloseRequested = false;
        Serve(connection);
        {
            CComLockGuard sendLock(m_SendLock);
            CComLockGuard lock(m_Lock);
            m_Connection = nullptr;
            m_Deferred.clear();
        }
        connection.Close();
    }
    m_ServeStopped.Send();
}

bool CAcsiServer::ReceiveExact(CComSocket& connection, uint8_t* buffer, size_t length)
{
    size_t got = 0;
    uint64_t last = MonotonicMs();
    while (got < length) {
        if (m_Stop || m_CloseRequested)
            return false;
        if (MonotonicMs() < m_StallUntil.load()) {
            DelayMs(10);
            last = MonotonicMs();
            continue;
        }
        const uint32_t need = static_cast<uint32_t>(length - got);
        // What an earlier receive brought comes first (a stall leaves it unread, too).
        if (const uint32_t buffered = m_Unread.Take(buffer + got, need); buffered != 0) {
            got += buffered;
            last = MonotonicMs();
            continue;
        }
        const bool direct = CReceiveBuffer::Direct(need);
        const long n = direct ? connection.ReceiveSome(buffer + got, need, kPollMs)
                              : connection.ReceiveSome(m_Unread.Space(), m_Unread.Size(), kPollMs);
        if (n < 0)
            return false;
        if (n == 0) {
            // Between telegrams the module may be idle; inside one it may not.
            if (got > 0 && MonotonicMs() - last > static_cast<uint64_t>(kBodyMs))
                return false;
            continue;
        }
        if (direct) {
            got += static_cast<size_t>(n);
        } else {
            m_Unread.Filled(static_cast<uint32_t>(n));
            got += m_Unread.Take(buffer + got, need);
        }
        last = MonotonicMs();
    }
    return true;
}

void CAcsiServer::Serve(CComSocket& connection)
{
    for (;;) {
        uint8_t head[kLinkHeaderSize];
        SLinkHeader h;
        if (!ReceiveExact(connection, head, sizeof head) || !DecodeLinkHeader(head, sizeof head, h) ||
            h.length < kLinkHeaderSize || h.length > kMaxTelegramSize)
            return;
        std::vector<uint8_t> telegram(h.length, 0);
        std::memcpy(telegram.data(), head, sizeof head);
        if (!ReceiveExact(connection, telegram.data() + kLinkHeaderSize, h.length - kLinkHeaderSize))
            return;
        {
            CComLockGuard lock(m_Lock);
            m_Received.push_back(telegram);
            ++m_ReceivedCount;
        }
        m_Arrived.Send();
        if (h.type == kTypeConnectRequest) {
            if (m_HandshakeSilent)
                continue;
            SLinkHeader reply = h;
            if (m_HandshakeWrongKey)
                reply.key ^= 1;
            std::vector<uint8_t> t;
            uint16_t handle = 0;
            {
                CComLockGuard lock(m_Lock);
                handle = m_NextHandle++;
            }
            BuildConnectReply(reply, handle, t);
            {
                // The connection is the senders' before the module can see
                // the reply (a report sent right after the handshake has
                // somewhere to go), and what they send waits for the reply
                // to go out first.
                CComLockGuard sendLock(m_SendLock);
                {
                    CComLockGuard lock(m_Lock);
                    m_Connection = &connection;
                }
                if (!connection.SendAll(t.data(), t.size(), kSendMs))
                    return;
            }
            CComLockGuard lock(m_Lock);
            ++m_Handshakes;
            continue;
        }
        if (!HandleTelegram(telegram))
            return;
    }
}

bool CAcsiServer::HandleTelegram(const std::vector<uint8_t>& telegram)
{
    SLinkHeader h;
    DecodeLinkHeader(telegram.data(), static_cast<uint32_t>(telegram.size()), h);
    if (h.type == kTypeGetFileStart) {
        HandleGetFileStart(telegram);
        return true;
    }
    if (h.type == kTypeGetFileEnd) {
        HandleGetFileEnd(telegram);
        return true;
    }
    return HandleRequest(telegram);
}

bool CAcsiServer::HandleRequest(const std::vector<uint8_t>& telegram)
{
    SRequest request;
    CMsgReader r(telegram.data(), telegram.size());
    if (!request.header.Read(r))
        return true;  // too short for a request: dropped
    request.telegram = telegram;
    SFault fault;
    const bool faulty = TakeFault(fault);
    if (faulty && fault.kind == eClose)
        return false;
    if (faulty && fault.kind == eDrop)
        return true;
    THandler handler;
    {
        CComLockGuard lock(m_Lock);
        auto it = m_Handlers.find(request.header.link.serviceCode);
        if (it != m_Handlers.end())
            handler = it->second;
    }
    uint16_t answerType = AnswerTypeOf(request.header.link.serviceCode);
    std::vector<uint8_t> body;
    uint8_t error = m_DefaultError;
    std::vector<uint8_t> answer;
    if (faulty && fault.kind == eRefuse) {
        BuildResultOnly(request.header, fault.error, answer);
    } else if (handler && handler(request, answerType, body, error)) {
        SAcsiHeader echoed = request.header;
        if (faulty && fault.kind == eWrongTimeStamp)
            echoed.link.timeLow ^= 0x100;
        BuildAnswerTelegram(echoed, answerType, body, answer);
    } else {
        BuildResultOnly(request.header, error, answer);
    }
    // What the handler asked to follow its answer goes out after it, also
    // after a late answer.
    std::vector<std::vector<uint8_t>> after;
    after.swap(m_AfterAnswer);
    if (faulty && fault.kind == eLate) {
        Defer(fault.ms, std::move(answer));
        for (auto& t : after)
            Defer(fault.ms, std::move(t));
        return true;
    }
    if (faulty && fault.kind == eDelay)
        DelayMs(fault.ms);
    SendRaw(answer);
    for (const auto& t : after)
        SendRaw(t);
    return true;
}

std::string CAcsiServer::RecordName(uint16_t number)
{
    char name[16];
    std::snprintf(name, sizeof name, "rec%05u", static_cast<unsigned>(number));
    return name;
}

void CAcsiServer::HandleGetFileStart(const std::vector<uint8_t>& telegram)
{
    SGetFileStart request;
    if (!ParseGetFileStart(telegram.data(), static_cast<uint32_t>(telegram.size()), request) || !m_FileReplies)
        return;
    std::vector<uint8_t> reply;
    BuildFileStartReply(kSvcGetFileStart, 2, request.contextToken, reply);
    SendRaw(reply);

    std::string source, publish, prefix;
    {
        CComLockGuard lock(m_Lock);
        source = m_SourceDir;
        publish = m_PublishDir;
        prefix = m_PublishPrefix;
    }
    SFileCreated created;
    created.serviceCode = kSvcGetFileStart;
    created.sessionId = request.sessionId;
    created.callbackToken = request.callbackToken;
    created.sequence = request.sequence;
    created.result = 1;
    const std::string base = "rec" + std::to_string(request.record);
    const std::string name = RecordName(request.record);
    std::error_code ec;
    for (const char* ext : {".cfg", ".dat"}) {
        std::filesystem::copy_file(source + "/" + base + ext, publish + "/" + name + ext,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec || source.empty())
            created.result = 3;
    }
    if (created.result == 1) {
        created.first = prefix + "/" + name + ".cfg";
        created.second = prefix + "/" + name + ".dat";
    }
    std::vector<uint8_t> result;
    BuildFileCreated(created, result);
    Defer(kFileCreateMs, std::move(result));
}

void CAcsiServer::HandleGetFileEnd(const std::vector<uint8_t>& telegram)
{
    SGetFileEnd request;
    if (!ParseGetFileEnd(telegram.data(), static_cast<uint32_t>(telegram.size()), request) || !m_FileReplies)
        return;
    std::string publish;
    {
        CComLockGuard lock(m_Lock);
        publish = m_PublishDir;
    }
    if (!publish.empty()) {
        std::error_code ec;
        const std::string base = publish + "/" + RecordName(request.record);
        std::filesystem::remove(base + ".cfg", ec);
        std::filesystem::remove(base + ".dat", ec);
    }
    std::vector<uint8_t> reply;
    BuildFileEndReply(kSvcGetFileEnd, request.contextToken, 1, reply);
    SendRaw(reply);
}

}  // namespace MainBoard

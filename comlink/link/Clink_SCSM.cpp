#include "Clink_SCSM.h"

#include <algorithm>
#include <cstring>

#include "CIpConfigUtils.h"
#include "CUtcTimeStamp.h"
#include "CallError.h"
#include "Tick.h"

using ComMessages::CComLockGuard;

namespace KOR_COM::SCSM {

namespace {
constexpr int kPollMs = 200;
constexpr int kQueueTicks = 12;  // the write task looks at its stop flag this often
constexpr uint32_t kQueueDepth = 50;
}  // namespace

Clink_SCSM::Clink_SCSM() : CObserverBase("SCSM", kRegistrationId) {}

Clink_SCSM::~Clink_SCSM() { Stop(); }

Clink_SCSM& Clink_SCSM::GetInstance()
{
    static Clink_SCSM* instance = [] {
        auto* scsm = new Clink_SCSM();
        scsm->m_ModuleInstance = true;
        return scsm;
    }();
    return *instance;
}

int Clink_SCSM::Start()
{
    if (m_Running.load()) {
        TracePrintf("ComLink SCSM is already initialized");
        return IsConnected() ? 0 : -1;
    }
    // Once: the ComBase tells the SCSM when the dispatcher is there (at
    // once when it registered first).
    if (m_ModuleInstance && !m_Registered.load() && ComBase::RegisterObserver(this, kPartnerId, 0) == 0)
        m_Registered = true;
    if (!m_Queue.IsOpen() && m_Queue.Open("QClWrite", 4, kQueueDepth, 1, 0x30000000) != 0) {
        CallError(2191, 1, 100, "Initialization of ComLink client write task's message queue failed");
        TracePrintf("ComLink SCSM write task couldn't be initialized");
        return -1;
    }
    {
        CComLockGuard lock(m_TableLock);
        m_Slots.assign(m_Settings.maxInFlight, SSlot{});
    }
    {
        CComLockGuard lock(m_FileLock);
        m_FileWaits.assign(m_Settings.fileSlots, SFileWait{});
        m_Callbacks.assign(m_Settings.fileSlots, SCallbackEntry{});
    }
    TracePrintf("Starting the comlink SCSM tasks!");
    m_Stop = false;
    m_Running = true;
    m_ConnectFailureShown = false;
    if (ComMessages::SpawnTask("tCliWrite", &Clink_SCSM::WriteEntry, this) == 0) {
        m_Running = false;
        TracePrintf("ComLink SCSM write task couldn't be initialized");
        return -1;
    }
    TracePrintf("Comlink SCSM client write task started");
    if (ComMessages::SpawnTask("tCliRead", &Clink_SCSM::ReadEntry, this) == 0) {
        m_Stop = true;
        m_WriteStopped.Wait(-1);
        m_Running = false;
        TracePrintf("ComLink SCSM client read task couldn't be initialized");
        return -1;
    }
    TracePrintf("Comlink SCSM client read task started");
    return WaitConnected(m_Settings.handshakeTimeoutMs) ? 0 : -1;
}

void Clink_SCSM::Stop()
{
    if (!m_Running.load())
        return;
    m_Stop = true;
    BreakLink();
    m_WriteStopped.Wait(-1);
    m_ReadStopped.Wait(-1);
    m_Running = false;
    FailAll(12);
    // A later Start (of this or another client) opens "QClWrite" afresh.
    m_Queue.Close();
}

bool Clink_SCSM::WaitConnected(int timeoutMs)
{
    const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    while (!m_Connected.load()) {
        const uint64_t now = ComMessages::MonotonicMs();
        if (now >= end)
            return false;
        m_ConnectedEvent.Wait(static_cast<int>(std::min<uint64_t>(end - now, kPollMs)));
    }
    return true;
}

uint32_t Clink_SCSM::GetInFlightCount()
{
    CComLockGuard lock(m_TableLock);
    return static_cast<uint32_t>(std::count_if(m_Slots.begin(), m_Slots.end(),
                                               [](const SSlot& s) { return s.state != eFree; }));
}

// ---------------------------------------------------------------- calls

int Clink_SCSM::Submit(CComLinkCall& call)
{
    call.m_ServiceError = 0;
    call.m_Negative = 0;
    call.m_AnswerType = 0;
    if (!m_Running.load() || m_Stop.load()) {
        SetFailure(call, 11);
        return 1;
    }
    uint32_t id = m_NextRequestId.fetch_add(1);
    if (id == 0)
        id = m_NextRequestId.fetch_add(1);
    {
        CComLockGuard lock(m_TableLock);
        auto slot = std::find_if(m_Slots.begin(), m_Slots.end(), [](const SSlot& s) { return s.state == eFree; });
        if (slot == m_Slots.end()) {
            // No room to pair the answer: refuse before anything is sent.
            SetFailure(call, 13);
            return 1;
        }
        call.m_RequestId = id;
        *slot = SSlot{eQueued, id, &call, 0, 0, 0};
    }
    // A full queue makes the submitting task wait for room, within a bound.
    const int ticks = m_QueueStuck.load()
                          ? 0
                          : static_cast<int>((static_cast<long>(std::max(m_Settings.postTimeoutMs, 0)) *
                                                  Platform::sysClkRateGet() + 999) / 1000);
    const bool posted = m_Queue.Send(&id, 4, ticks, false) == 0;
    m_QueueStuck = !posted;
    if (!posted) {
        TracePrintf("Error sending Message into queue QClWrite");
        if (Cancel(call)) {
            SetFailure(call, 11);
            return 1;
        }
        // Already finished by the link; the sink has been told.
    }
    return 0;
}

void Clink_SCSM::OnPartnerRegistered() { m_DispatcherAccess = ComBase::GetDispatcherObserver(); }

namespace {
// A negative call never answers 0, also when its service error is 0.
int CallResult(const CComLinkCall& call)
{
    if (call.m_Negative == 0 && call.m_ServiceError == 0)
        return 0;
    return call.m_ServiceError != 0 ? call.m_ServiceError : -1;
}
}  // namespace

int Clink_SCSM::Call(CComLinkCall& call, int timeoutMs)
{
    IComLinkSink* const sink = call.m_Sink;
    call.m_Sink = nullptr;
    if (Submit(call) != 0) {
        call.m_Sink = sink;
        return CallResult(call);
    }
    if (!call.m_Done.Wait(timeoutMs)) {
        if (Cancel(call)) {
            SetFailure(call, 12);
        } else {
            // The answer is being read into the response right now: wait
            // for the reader to finish with it.
            call.m_Done.Wait(-1);
        }
    }
    call.m_Sink = sink;
    return CallResult(call);
}

bool Clink_SCSM::Cancel(CComLinkCall& call)
{
    CComLockGuard lock(m_TableLock);
    for (SSlot& slot : m_Slots) {
        if (slot.state != eFree && slot.call == &call) {
            TakeSlot(slot);
            return true;
        }
    }
    return false;
}

CComLinkCall* Clink_SCSM::TakeSlot(SSlot& slot)
{
    CComLinkCall* call = slot.call;
    slot = SSlot{};
    return call;
}

void Clink_SCSM::SetFailure(CComLinkCall& call, int32_t serviceError)
{
    call.m_ServiceError = serviceError;
    call.m_Negative = 1;
    if (call.m_Response != nullptr)
        call.m_Response->SetFailure(serviceError);
}

void Clink_SCSM::Finish(CComLinkCall& call, int32_t serviceError)
{
    if (serviceError != 0)
        SetFailure(call, serviceError);
    if (call.m_Sink != nullptr)
        call.m_Sink->OnCallDone(call);
    else
        call.m_Done.Send();
}

void Clink_SCSM::FailAll(int32_t serviceError)
{
    std::vector<CComLinkCall*> failed;
    {
        CComLockGuard lock(m_TableLock);
        for (SSlot& slot : m_Slots)
            if (slot.state != eFree)
                failed.push_back(TakeSlot(slot));
    }
    for (CComLinkCall* call : failed)
        Finish(*call, serviceError);
    // File calls waiting for a reply end as well.
    CComLockGuard lock(m_FileLock);
    for (SFileWait& w : m_FileWaits) {
        if (w.handle != 0 && w.event != nullptr) {
            w.result = 12;
            w.event->Send();
            w.event = nullptr;
        }
    }
}

// ---------------------------------------------------------------- write task

void Clink_SCSM::WriteEntry(void* self) { static_cast<Clink_SCSM*>(self)->WriteLoop(); }

void Clink_SCSM::WriteLoop()
{
    while (!m_Stop.load()) {
        uint32_t id = 0;
        if (m_Queue.Receive(&id, sizeof id, kQueueTicks) != static_cast<int>(sizeof id))
            continue;
        std::vector<uint8_t> telegram;
        CComLinkCall* unbuilt = nullptr;
        {
            CComLockGuard lock(m_TableLock);
            auto slot = std::find_if(m_Slots.begin(), m_Slots.end(),
                                     [id](const SSlot& s) { return s.state == eQueued && s.id == id; });
            if (slot == m_Slots.end())
                continue;  // taken back by its caller meanwhile
            // The request body is written while the slot is held, so that a
            // caller giving up cannot free it under the writer.
            SAcsiHeader header;
            const CUtcTimeStamp now = CUtcTimeStamp::Now();
            header.link.handle = m_ConnectionHandle.load();
            header.link.timeLow = now.GetLow();
            header.link.timeHigh = now.GetHigh();
            header.link.key = id;
            header.link.serviceCode = static_cast<uint16_t>(slot->call->m_ServiceCode);
            header.handle32 = header.link.handle;
            header.sessionId = slot->call->m_SessionId;
            if (!m_Connected.load() || slot->call->m_ServiceCode > 0xFFFF ||
                !BuildRequestTelegram(header, slot->call->m_Request, telegram)) {
                unbuilt = TakeSlot(*slot);
            } else {
                slot->state = eSent;
                slot->timeLow = header.link.timeLow;
                slot->timeHigh = header.link.timeHigh;
                slot->handle = header.link.handle;
            }
        }
        if (unbuilt != nullptr) {
            Finish(*unbuilt, 12);
            continue;
        }
        if (!SendTelegram(telegram)) {
            TracePrintf("Error sending Data to Server");
            // The stream is out of step: the read task fails the calls in
            // flight and connects again. This call ends here unless the
            // read task has ended it already.
            BreakLink();
            CComLinkCall* failed = nullptr;
            {
                CComLockGuard lock(m_TableLock);
                for (SSlot& slot : m_Slots)
                    if (slot.state == eSent && slot.id == id)
                        failed = TakeSlot(slot);
            }
            if (failed != nullptr)
                Finish(*failed, 12);
        }
    }
    m_WriteStopped.Send();
}

bool Clink_SCSM::SendTelegram(const std::vector<uint8_t>& telegram)
{
    CComLockGuard lock(m_SendLock);
    if (!m_Connected.load() || m_Broken.load())
        return false;
    return m_Socket.SendAll(telegram.data(), telegram.size(), m_Settings.sendTimeoutMs);
}

void Clink_SCSM::BreakLink() { m_Broken = true; }

// ---------------------------------------------------------------- read task

void Clink_SCSM::ReadEntry(void* self) { static_cast<Clink_SCSM*>(self)->ReadLoop(); }

bool Clink_SCSM::ReceiveExact(uint8_t* buffer, uint32_t length, int idleLimitMs)
{
    uint32_t got = m_Received.Take(buffer, length);
    uint64_t lastData = ComMessages::MonotonicMs();
    while (got < length) {
        if (m_Stop.load() || m_Broken.load())
            return false;
        // Small reads go through the buffer, so that one receive serves the
        // header and the body of a telegram (and what follows it).
        const bool direct = CReceiveBuffer::Direct(length - got);
        const long n = direct ? m_Socket.ReceiveSome(buffer + got, length - got, kPollMs)
                              : m_Socket.ReceiveSome(m_Received.Space(), m_Received.Size(), kPollMs);
        if (n < 0)
            return false;  // end of stream or error
        if (n == 0) {
            if (idleLimitMs >= 0 && ComMessages::MonotonicMs() - lastData >= static_cast<uint64_t>(idleLimitMs))
                return false;
            continue;
        }
        if (direct) {
            got += static_cast<uint32_t>(n);
        } else {
            m_Received.Filled(static_cast<uint32_t>(n));
            got += m_Received.Take(buffer + got, length - got);
        }
        lastData = ComMessages::MonotonicMs();
    }
    return true;
}

std::string Clink_SCSM::ServerAddress()
{
    if (!m_Settings.serverAddress.empty())
        return m_Settings.serverAddress;
    // Asked up to 5 times, 10 ticks apart.
    for (int attempt = 0; attempt < 5 && !m_Stop.load(); ++attempt) {
        uint32_t a = 0;
        if (KOR_COM::CIpConfigUtils::GetInstance()->GetMainboardComLinkAddress(&a) == 0 && a != 0)
            return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                   std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
        ComMessages::DelayMs(167);
    }
    return "";
}

bool Clink_SCSM::ConnectAndHandshake()
{
    const std::string server = ServerAddress();
    if (server.empty())
        return false;
    {
        CComLockGuard lock(m_SendLock);
        m_Socket.Close();
        m_Received.Clear();  // bytes of the old connection
        m_Broken = false;
        if (!m_Socket.Create() ||
            (!m_Settings.localAddress.empty() && !m_Socket.BindLocal(m_Settings.localAddress.c_str())) ||
            !m_Socket.Connect(server.c_str(), m_Settings.serverPort)) {
            m_Socket.Close();
            // Once per outage: the read task keeps trying.
            if (!m_ConnectFailureShown.exchange(true))
                TracePrintf("Client could not connect to server on main board");
            return false;
        }
        m_ConnectFailureShown = false;
        m_Socket.SetNoDelay(true);
        m_Socket.SetKeepAlive(true);
    }
    const CUtcTimeStamp now = CUtcTimeStamp::Now();
    std::vector<uint8_t> request;
    BuildConnectRequest(static_cast<uint16_t>(ComMessages::CurrentTaskId()), now.GetLow(), now.GetHigh(), kConnectKey,
                        request);
    bool sent = false;
    {
        CComLockGuard lock(m_SendLock);
        sent = m_Socket.SendAll(request.data(), request.size(), m_Settings.sendTimeoutMs);
    }
    uint8_t reply[kConnectReplySize];
    uint16_t handle = 0;
    if (!sent || !ReceiveExact(reply, sizeof reply, m_Settings.handshakeTimeoutMs) ||
        !ParseConnectReply(reply, sizeof reply, now.GetLow(), now.GetHigh(), kConnectKey, handle)) {
        CComLockGuard lock(m_SendLock);
        m_Socket.Close();
        return false;
    }
    m_ConnectionHandle = handle;
    m_ConnectCount.fetch_add(1);
    m_Connected = true;
    m_ConnectedEvent.Send();
    return true;
}

void Clink_SCSM::LinkLost()
{
    {
        CComLockGuard lock(m_SendLock);
        m_Connected = false;
        m_Socket.Close();
    }
    FailAll(12);
}

void Clink_SCSM::ReadLoop()
{
    int retryMs = m_Settings.minRetryMs;
    while (!m_Stop.load()) {
        if (!m_Connected.load()) {
            if (!ConnectAndHandshake()) {
                // Back off, looking at the stop flag meanwhile.
                const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(retryMs);
                while (!m_Stop.load() && ComMessages::MonotonicMs() < end)
                    ComMessages::DelayMs(std::min(kPollMs, retryMs));
                retryMs = std::min(retryMs * 2, m_Settings.maxRetryMs);
                continue;
            }
            retryMs = m_Settings.minRetryMs;
        }
        uint8_t head[kLinkHeaderSize];
        SLinkHeader header;
        if (!ReceiveExact(head, sizeof head, -1) || !DecodeLinkHeader(head, sizeof head, header) ||
            header.length > kMaxTelegramSize) {
            LinkLost();
            continue;
        }
        if (header.length <= kLinkHeaderSize)
            continue;  // nothing follows the header
        std::vector<uint8_t> telegram(header.length, 0);
        std::memcpy(telegram.data(), head, sizeof head);
        // The rest of a started telegram is due promptly.
        if (!ReceiveExact(telegram.data() + kLinkHeaderSize, header.length - kLinkHeaderSize,
                          m_Settings.sendTimeoutMs)) {
            TracePrintf("ACSI server couldn't receive data from %d", m_Socket.GetFd());
            LinkLost();
            continue;
        }
        if (header.serviceCode == 0 || header.serviceCode >= kServiceCodeLimit)
            continue;
        HandleTelegram(telegram);
    }
    {
        CComLockGuard lock(m_SendLock);
        m_Connected = false;
        m_Socket.Close();
    }
    m_ReadStopped.Send();
}

void Clink_SCSM::HandleTelegram(const std::vector<uint8_t>& telegram)
{
    SLinkHeader header;
    DecodeLinkHeader(telegram.data(), static_cast<uint32_t>(telegram.size()), header);
    switch (header.type) {
    case kTypeFileCreated:
    case kTypeFileStartReply:
    case kTypeFileEndReply:
        HandleFileReply(header.type, telegram);
        return;
    case kTypeReport: {
        SReportTelegram report;
        IReportSink* sink = m_ReportSink.load();
        if (sink != nullptr && ParseReportTelegram(telegram.data(), static_cast<uint32_t>(telegram.size()), report))
            sink->OnReport(report, telegram.data(), static_cast<uint32_t>(telegram.size()));
        return;
    }
    case kTypeCmdTerm:
        if (ICmdTermSink* sink = m_CmdTermSink.load())
            sink->OnCommandTermination(header.serviceCode, telegram.data(), static_cast<uint32_t>(telegram.size()));
        return;
    default:
        HandleAnswer(header, telegram);
        return;
    }
}

void Clink_SCSM::HandleAnswer(const SLinkHeader& header, const std::vector<uint8_t>& telegram)
{
    const uint32_t length = static_cast<uint32_t>(telegram.size());
    if (length < (header.type == kTypeResultOnly ? kResultOnlySize : kAcsiHeaderSize))
        return;  // too short to be an answer: dropped, the call keeps waiting
    CComLinkCall* call = nullptr;
    SSlot sent;
    {
        CComLockGuard lock(m_TableLock);
        auto slot = std::find_if(m_Slots.begin(), m_Slots.end(),
                                 [&](const SSlot& s) { return s.state == eSent && s.id == header.key; });
        if (slot == m_Slots.end())
            return;  // no call in flight under this key
        sent = *slot;
        call = TakeSlot(*slot);
    }
    call->m_AnswerType = header.type;
    if (header.type == kTypeResultOnly) {
        // A result-only answer ends the call negatively whatever its byte
        // says: a byte 0 is the service error 0, never a success.
        SetFailure(*call, telegram[kAcsiHeaderSize]);
        Finish(*call, 0);
        return;
    }
    const bool matches = header.handle == sent.handle && header.timeLow == sent.timeLow &&
                         header.timeHigh == sent.timeHigh && header.serviceCode == call->m_ServiceCode;
    uint32_t position = kAcsiHeaderSize;
    if (!matches || (call->m_Response != nullptr && call->m_Response->Read(telegram.data(), length, position) != 0)) {
        Finish(*call, 11);
        return;
    }
    Finish(*call, 0);
}

// ---------------------------------------------------------------- file transfer

uint32_t Clink_SCSM::NextHandle(uint32_t index)
{
    // Index in the low byte, a generation above: a handle names one use of
    // one entry, and 0 is never a handle.
    m_HandleGeneration = (m_HandleGeneration + 1) & 0xFFFFFF;
    if (m_HandleGeneration == 0)
        m_HandleGeneration = 1;
    return (m_HandleGeneration << 8) | (index + 1);
}

uint32_t Clink_SCSM::OpenFileWait(ComMessages::CComEvent& event)
{
    CComLockGuard lock(m_FileLock);
    for (uint32_t i = 0; i < m_FileWaits.size() && i < 255; ++i) {
        if (m_FileWaits[i].handle == 0) {
            m_FileWaits[i] = SFileWait{NextHandle(i), &event, 0};
            return m_FileWaits[i].handle;
        }
    }
    return 0;
}

bool Clink_SCSM::CloseFileWait(uint32_t handle, uint32_t& result)
{
    CComLockGuard lock(m_FileLock);
    const uint32_t index = (handle & 0xFF) - 1;
    if (handle == 0 || index >= m_FileWaits.size() || m_FileWaits[index].handle != handle)
        return false;
    const bool answered = m_FileWaits[index].event == nullptr;
    result = m_FileWaits[index].result;
    m_FileWaits[index] = SFileWait{};
    return answered;
}

bool Clink_SCSM::FinishFileCall(uint32_t handle, uint32_t result)
{
    CComLockGuard lock(m_FileLock);
    const uint32_t index = (handle & 0xFF) - 1;
    if (handle == 0 || index >= m_FileWaits.size() || m_FileWaits[index].handle != handle ||
        m_FileWaits[index].event == nullptr)
        return false;  // names no waiting call
    m_FileWaits[index].result = result;
    m_FileWaits[index].event->Send();
    m_FileWaits[index].event = nullptr;
    return true;
}

uint32_t Clink_SCSM::RegisterCallback(FirmwareBase::C_CallBackFunction* callback)
{
    if (callback == nullptr)
        return 0;
    CComLockGuard lock(m_FileLock);
    for (const SCallbackEntry& e : m_Callbacks)
        if (e.handle != 0 && e.callback == callback)
            return e.handle;
    for (uint32_t i = 0; i < m_Callbacks.size() && i < 255; ++i) {
        if (m_Callbacks[i].handle == 0) {
            m_Callbacks[i] = SCallbackEntry{NextHandle(i), callback};
            return m_Callbacks[i].handle;
        }
    }
    return 0;
}

void Clink_SCSM::UnregisterFileCallback(FirmwareBase::C_CallBackFunction* callback)
{
    CComLockGuard lock(m_FileLock);
    for (SCallbackEntry& e : m_Callbacks)
        if (e.callback == callback)
            e = SCallbackEntry{};
}

void Clink_SCSM::HandleFileReply(uint16_t type, const std::vector<uint8_t>& telegram)
{
    const uint32_t length = static_cast<uint32_t>(telegram.size());
    if (type == kTypeFileStartReply) {
        uint32_t result = 0, token = 0;
        if (ParseFileStartReply(telegram.data(), length, result, token))
            FinishFileCall(token, result);
    } else if (type == kTypeFileEndReply) {
        uint32_t token = 0;
        uint8_t status = 0;
        if (ParseFileEndReply(telegram.data(), length, token, status))
            FinishFileCall(token, status);
    } else {
        SFileCreated created;
        if (!ParseFileCreated(telegram.data(), length, created))
            return;
        // The callback runs under the file lock, so that it cannot be
        // unregistered (and freed by its owner) while it runs.
        CComLockGuard lock(m_FileLock);
        const uint32_t index = (created.callbackToken & 0xFF) - 1;
        if (created.callbackToken == 0 || index >= m_Callbacks.size() ||
            m_Callbacks[index].handle != created.callbackToken)
            return;
        m_Callbacks[index].callback->CallBack(created.sessionId, created.result, created.first.c_str(),
                                              created.second.c_str(), created.sequence);
    }
}

uint32_t Clink_SCSM::GetFileStart(int32_t sessionId, const char* fileName, uint16_t record, uint32_t mode,
                                  FirmwareBase::C_CallBackFunction* callback, uint32_t sequence)
{
    if (!m_Running.load() || !m_Connected.load())
        return 12;  // no main-board connection: nothing is sent
    ComMessages::CComEvent event;
    SGetFileStart t;
    const uint32_t context = OpenFileWait(event);
    if (context == 0)
        return 12;
    const CUtcTimeStamp now = CUtcTimeStamp::Now();
    t.timeLow = now.GetLow();
    t.timeHigh = now.GetHigh();
    t.handle32 = m_ConnectionHandle.load();
    t.sessionId = sessionId;
    t.fileName = fileName != nullptr ? fileName : "";
    t.mode = mode;
    t.callbackToken = RegisterCallback(callback);
    if (callback != nullptr && t.callbackToken == 0) {
        // No room to name the callback: its creation result could not reach it.
        CloseFileWait(context, t.result);
        return 12;
    }
    t.contextToken = context;
    t.waitToken = context;
    t.sequence = sequence;
    t.record = record;
    std::vector<uint8_t> telegram;
    BuildGetFileStart(t, telegram);
    uint32_t result = 12;
    if (!SendTelegram(telegram)) {
        CallError(5166, 0, 100, "%s", "");
        BreakLink();
        CloseFileWait(context, result);
        return 12;
    }
    event.Wait(m_Settings.fileCallTimeoutMs);
    if (!CloseFileWait(context, result))
        return 12;  // no reply in time
    return result;
}

int Clink_SCSM::GetFileEnd(int32_t sessionId, const char* fileName, uint16_t record)
{
    if (!m_Running.load() || !m_Connected.load())
        return 0;
    if (fileName != nullptr && std::strlen(fileName) > kFileNameFieldEnd - 1)
        return 0;  // does not fit the 257-byte field with its terminating zero
    ComMessages::CComEvent event;
    const uint32_t context = OpenFileWait(event);
    if (context == 0)
        return 0;
    SGetFileEnd t;
    t.handle32 = m_ConnectionHandle.load();
    t.sessionId = sessionId;
    t.contextToken = context;
    t.waitToken = context;
    t.record = record;
    t.fileName = fileName != nullptr ? fileName : "";
    std::vector<uint8_t> telegram;
    BuildGetFileEnd(t, telegram);
    uint32_t status = 0;
    if (!SendTelegram(telegram)) {
        CallError(5165, 0, 100, "%s", "");
        BreakLink();
        CloseFileWait(context, status);
        return 0;
    }
    event.Wait(m_Settings.fileCallTimeoutMs);
    if (!CloseFileWait(context, status))
        return 0;
    return (status & 0xFFFF) == 1 ? 1 : 0;
}

}  // namespace KOR_COM::SCSM

uint32_t AcsiGetFileStart(int32_t sessionId, const char* fileName, uint16_t record, uint32_t mode,
                          FirmwareBase::C_CallBackFunction* callback, uint32_t sequence)
{
    return KOR_COM::SCSM::Clink_SCSM::GetInstance().GetFileStart(sessionId, fileName, record, mode, callback,
                                                                  sequence);
}

int AcsiGetFileEnd(int32_t sessionId, const char* fileName, uint16_t record, uint32_t)
{
    return KOR_COM::SCSM::Clink_SCSM::GetInstance().GetFileEnd(sessionId, fileName, record);
}

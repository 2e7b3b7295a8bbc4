#include "CServiceTask.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CBaseVar.h"
#include "CMemMgmt.h"
#include "CTreeLock.h"
#include "CWatchAgent.h"
#include "SvcReport.h"
#include "TracePoint.h"

namespace ServiceSystem {

namespace {
// Answers wait for room while the asking side reads them, but not for ever.
constexpr int kAnswerWaitMs = 1000;
TTraceEventHandler g_TraceEventHandler = nullptr;
TErrorPush g_ErrorPush = nullptr;

int32_t I32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
void PutI32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void CopyField(char* out, size_t size, const uint8_t* in, size_t n)
{
    const size_t m = n < size - 1 ? n : size - 1;
    std::memcpy(out, in, m);
    out[m] = '\0';
    out[std::strlen(out)] = '\0';
}
} // namespace

void SetTraceEventHandler(TTraceEventHandler handler) { g_TraceEventHandler = handler; }
void SetErrorPush(TErrorPush push) { g_ErrorPush = push; }

CServiceTask& CServiceTask::GetInstance()
{
    static CServiceTask* task = new CServiceTask();
    return *task;
}

int CServiceTask::Run(const volatile bool* stop, const char* requestQueue)
{
    DARU_TRACE_TEXT(1, "ServiceSystem::CServiceTask::Run", "");
    int result = m_MainQ.Open(requestQueue, SServiceMsg::kSize, 50, true);
    if (result != 0) {
        CallError(3580, 1, 100, " Result=%d", result);
        return -1;
    }
    result = m_ErrorQ.Open("/ErrorMQ", kErrorRecordSize, 10, true);
    if (result != 0)
        CallError(4705, 0, 50, " Result=%d", result);
    else
        ForwardErrorRecords();

    while (stop == nullptr || !*stop) {
        uint8_t bytes[SServiceMsg::kSize];
        const int n = m_MainQ.Receive(bytes, sizeof bytes, 1000);
        SServiceMsg msg;
        if (n <= 0 || !msg.Decode(bytes, static_cast<size_t>(n)))
            continue;
        HandleServiceMsg(msg);
    }
    return 0;
}

void CServiceTask::HandleServiceMsg(const SServiceMsg& msg)
{
    if (msg.type > 11 || msg.type < 0) {
        CallError(4430, 0, 100, "unknown message is send to ServiceTask (RequestMsgQueue)");
        return;
    }
    switch (msg.type) {
    case SServiceMsg::eTraceEvent:
        DARU_TRACE_INTS(310, "ServiceSystem::CServiceTask::HandleMsg", 0, msg.parameter);
        if (g_TraceEventHandler != nullptr)
            g_TraceEventHandler(msg.parameter);
        break;
    case SServiceMsg::eDiagRequest:
        DARU_TRACE_INTS(310, "ServiceSystem::CServiceTask::HandleMsg", 1, msg.parameter);
        HandleDiagMsg(msg.parameter);
        break;
    case SServiceMsg::eErrorRecords:
        DARU_TRACE_INTS(310, "ServiceSystem::CServiceTask::HandleMsg", 2, msg.parameter);
        ForwardErrorRecords();
        break;
    case SServiceMsg::eMemStatistics:
        if (msg.parameter == 0)
            MemMgmt::CMemMgmt::GetInstance().EnableStatistics();
        break;
    default:
        break;
    }
}

void CServiceTask::ForwardErrorRecords()
{
    if (!m_ErrorQ.IsOpen() && m_ErrorQ.Open("/ErrorMQ", kErrorRecordSize, 10, true) != 0)
        return;
    const int waiting = m_ErrorQ.NumMsgs();
    for (int i = 0; i < waiting; ++i) {
        uint8_t record[kErrorRecordSize];
        const int n = m_ErrorQ.Receive(record, sizeof record, CQueuePort::kNoWait);
        if (n != static_cast<int>(kErrorRecordSize))
            continue;   // a short record is not an error record
        char message[512], taskName[32], moduleName[32];
        CopyField(message, sizeof message, record + 12, 512);
        CopyField(taskName, sizeof taskName, record + 524, 32);
        CopyField(moduleName, sizeof moduleName, record + 556, 32);
        if (g_ErrorPush != nullptr)
            g_ErrorPush(I32(record + 4), I32(record + 588), I32(record + 8), I32(record + 600), moduleName,
                        taskName, message);
    }
}

bool CServiceTask::OpenAnswerQueues()
{
    bool ok = true;
    if (!m_NodeQ.IsOpen())
        ok = m_NodeQ.Open("/recNodeQ", 122, 100, true) == 0 && ok;
    if (!m_DataQ.IsOpen())
        ok = m_DataQ.Open("/recDataQ", 120, 100, true) == 0 && ok;
    return ok;
}

bool CServiceTask::ReadParam(CQueuePort& port, char* buffer)
{
    // Parameters are posted just before the request; a short bounded wait
    // keeps a faulty client from blocking the service task.
    return ReceiveText(port, buffer, kTextSize, 1000);
}

void CServiceTask::HandleDiagMsg(int32_t subCommand)
{
    if (!OpenAnswerQueues()) {
        CallError(3154, 0, 100, "CMessagePort::Send() failed in CServiceTask::HandleDiagMsg.");
        return;
    }
    bool ok = true;
    switch (subCommand) {
    case 1:
    case 2:
        if (!ReadParam(m_DataQ, m_Path)) {
            ok = false;
            break;
        }
        m_NodeQ.Drain();
        m_DataQ.Drain();
        SendNode(subCommand);
        return;
    case 3: {
        if (!ReadParam(m_DataQ, m_Path) || !ReadParam(m_DataQ, m_Name)) {
            ok = false;
            break;
        }
        char value[kTextSize] = {};
        if (GetRootFolder()->GetVarText(m_Path, m_Name, value, 79))
            ok = SendText(m_DataQ, value, false, kAnswerWaitMs) == 0;
        else
            ok = false;   // nothing is answered for a missing variable
        break;
    }
    case 4: {
        if (!ReadParam(m_NodeQ, m_Path)) {
            ok = false;
            break;
        }
        // Texts are taken under the tree lock and sent after it is given back.
        std::vector<std::string> texts;
        bool found = false;
        {
            CTreeLock lock;
            CWatchAgent* folder = GetRootFolder()->GetFolder(m_Path, false);
            found = folder != nullptr;
            for (int32_t i = 0; found && i < folder->GetVarCount(); ++i) {
                char value[kTextSize] = {};
                CBaseVar* var = folder->GetVarByIndex(false, i);
                if (var == nullptr || !var->ToText(value, 79))
                    value[0] = '\0';
                texts.emplace_back(value);
            }
        }
        uint8_t word[4];
        PutI32(word, static_cast<int32_t>(texts.size()));
        ok = m_DataQ.Send(word, sizeof word, kAnswerWaitMs, false) == 0;
        for (size_t i = 0; ok && i < texts.size(); ++i)
            ok = SendText(m_DataQ, texts[i].c_str(), false, kAnswerWaitMs) == 0;
        if (!found)
            ok = false;
        break;
    }
    case 5: {
        if (!ReadParam(m_DataQ, m_Path) || !ReadParam(m_DataQ, m_Name) || !ReadParam(m_DataQ, m_Value)) {
            ok = false;
            break;
        }
        m_DataQ.Drain();
        const uint8_t result = GetRootFolder()->SetVarFromText(m_Path, m_Name, m_Value) ? 1 : 0;
        ok = m_DataQ.Send(&result, 1, kAnswerWaitMs, false) == 0;
        break;
    }
    default:
        return;
    }
    if (!ok)
        CallError(3154, 0, 100, "CMessagePort::Send() failed in CServiceTask::HandleDiagMsg.");
}

void CServiceTask::SendNode(int32_t subCommand)
{
    const bool diagnosisOnly = subCommand == 1;
    // Records and texts are taken under the tree lock; the answers, which
    // wait for room in the queues, go out after it is given back.
    struct SVarAnswer {
        std::vector<uint8_t> record;
        std::string value, first, second;
    };
    std::vector<std::vector<uint8_t>> nodes;
    std::vector<SVarAnswer> vars;
    bool found = false;
    {
        CTreeLock lock;
        CWatchAgent* folder = GetRootFolder()->GetFolder(m_Path, false);
        found = folder != nullptr;
        for (int32_t i = 0; found && i < folder->GetChildCount(); ++i) {
            CWatchAgent* child = folder->GetChild(i);
            if (child == nullptr || (diagnosisOnly && !child->HasParameter()))
                continue;
            std::vector<uint8_t> record(CWatchAgent::kNodeRecordSize);
            child->EncodeNodeRecord(record.data());
            nodes.push_back(std::move(record));
        }
        const int32_t count = found ? (diagnosisOnly ? folder->GetDiagVarCount() : folder->GetVarCount()) : 0;
        for (int32_t i = 0; i < count; ++i) {
            CBaseVar* var = folder->GetVarByIndex(diagnosisOnly, i);
            if (var == nullptr)
                break;
            SVarAnswer answer;
            answer.record.resize(static_cast<size_t>(var->GetSize()));
            var->EncodeRecord(answer.record.data(), answer.record.size());
            char value[kTextSize] = {};
            if (!var->ToText(value, 79))
                value[0] = '\0';
            answer.value = value;
            answer.first = var->GetFirstText();
            answer.second = var->GetSecondText();
            vars.push_back(std::move(answer));
        }
    }
    uint8_t word[4];
    PutI32(word, static_cast<int32_t>(nodes.size()));
    bool ok = m_NodeQ.Send(word, sizeof word, kAnswerWaitMs, false) == 0;
    for (size_t i = 0; ok && i < nodes.size(); ++i)
        ok = m_NodeQ.Send(nodes[i].data(), nodes[i].size(), kAnswerWaitMs, false) == 0;
    PutI32(word, static_cast<int32_t>(vars.size()));
    ok = m_DataQ.Send(word, sizeof word, kAnswerWaitMs, false) == 0 && ok;
    for (size_t i = 0; ok && i < vars.size(); ++i) {
        ok = m_DataQ.Send(vars[i].record.data(), vars[i].record.size(), kAnswerWaitMs, false) == 0 &&
             SendText(m_DataQ, vars[i].value.c_str(), false, kAnswerWaitMs) == 0 &&
             SendText(m_DataQ, vars[i].first.c_str(), false, kAnswerWaitMs) == 0 &&
             SendText(m_DataQ, vars[i].second.c_str(), false, kAnswerWaitMs) == 0;
    }
    if (!found || !ok)
        CallError(3154, 0, 100, "CMessagePort::Send() failed in CServiceTask::HandleDiagMsg.");
}

} // namespace ServiceSystem

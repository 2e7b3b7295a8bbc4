#include "CDiagRouterMod.h"

#include <cstdio>
#include <cstring>

#include "CBaseVar.h"
#include "ComOs.h"
#include "CTreeLock.h"
#include "CWatchAgent.h"
#include "SvcReport.h"
#include "TracePoint.h"

namespace ServiceSystem {

namespace {
const char* const kRoots[2] = {"DARU", "Kernel"};

void CopyName(char* out, const char* in)
{
    if (out == nullptr)
        return;
    std::snprintf(out, CDiagRouterMod::kTextSize, "%s", in != nullptr ? in : "");
}

int16_t Low(uint32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
int16_t High(uint32_t p) { return static_cast<int16_t>(p >> 16); }
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }
} // namespace

CDiagRouterMod::CDiagRouterMod() {}

CDiagRouterMod& CDiagRouterMod::GetInstance()
{
    static CDiagRouterMod* router = new CDiagRouterMod();
    return *router;
}

bool CDiagRouterMod::OpenKernelQueues()
{
    struct { CQueuePort* port; const char* name; uint32_t size; int index; } queues[] = {
        {&m_NodeQ, "/recNodeQ", 122, 0},
        {&m_DataQ, "/recDataQ", 120, 1},
        {&m_KernelQ, "/KrnlSrvQ", 28, 2},
    };
    bool ok = true;
    for (auto& q : queues) {
        if (q.port->IsOpen())
            continue;
        const int result = q.port->Open(q.name, q.size, 50, true);
        if (result != 0) {
            CallError(2076, 1, 100, "CDiagRouterMod cannot init msgQ %d, errorcode %d", q.index, result);
            ok = false;
        }
    }
    return ok;
}

CDiagRouterMod::ERoute CDiagRouterMod::Route(const char* path, char* rest, size_t restSize)
{
    if (rest != nullptr && restSize > 0)
        rest[0] = '\0';
    if (path == nullptr || *path == '\0')
        return eRouteNone;
    const char* dot = std::strchr(path, '.');
    const size_t n = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
    if (n == 0)
        return eRouteUnknown;
    ERoute route = eRouteUnknown;
    if (n <= 6 && std::strncmp(path, "Kernel", n) == 0)
        route = eRouteKernel;
    else if (n <= 4 && std::strncmp(path, "DARU", n) == 0)
        route = eRouteDaru;
    if (route != eRouteUnknown && rest != nullptr && restSize > 0 && dot != nullptr)
        std::snprintf(rest, restSize < 79 ? restSize : 79, "%s", dot + 1);
    return route;
}

int CDiagRouterMod::SendToKernel(int32_t subCommand)
{
    if (m_Route != eRouteKernel)
        return 0;
    if (!m_KernelQ.IsOpen())
        return 1508;
    SServiceMsg msg;
    msg.type = SServiceMsg::eDiagRequest;
    msg.parameter = subCommand;
    uint8_t bytes[SServiceMsg::kSize];
    msg.Encode(bytes);
    // Bounded: a kernel process that stopped reading must not block the tunnel.
    return m_KernelQ.Send(bytes, sizeof bytes, m_KernelWaitMs, true);
}

bool CDiagRouterMod::WaitParamsTaken(int posted)
{
    const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(m_KernelWaitMs);
    while (m_DataQ.NumMsgs() >= posted) {
        if (ComMessages::MonotonicMs() >= end) {
            m_DataQ.Drain();   // nobody took them: take them back
            return false;
        }
        ComMessages::DelayMs(1);
    }
    // The last parameter may be in the middle of being taken.
    ComMessages::DelayMs(1000 / 60);
    return true;
}

CWatchAgent* CDiagRouterMod::CurrentFolder()
{
    // Caller holds the tree lock.
    return GetRootFolder()->GetFolder(m_Path, false);
}

bool CDiagRouterMod::GetNodeRequest(int32_t, const char* path, bool diagnosisOnly, int32_t* varCount,
                                    int32_t* nodeCount)
{
    if (varCount == nullptr || nodeCount == nullptr)
        return false;
    *varCount = 0;
    *nodeCount = 0;
    DARU_TRACE_TEXT(300, "ServiceSystem::CDiagRouterMod::GetNodeRequest", path != nullptr ? path : "");
    m_VarCursor = 0;
    m_NodeCursor = 0;
    m_HaveNode = false;
    m_DiagnosisOnly = diagnosisOnly;
    m_Route = Route(path, m_Path, sizeof m_Path);
    m_NodeCount = m_VarCount = -1;

    switch (m_Route) {
    case eRouteUnknown:
        return false;
    case eRouteNone:
        m_NodeCount = 2;
        m_VarCount = 0;
        break;
    case eRouteDaru: {
        CTreeLock lock;
        CWatchAgent* folder = CurrentFolder();
        if (folder == nullptr)
            return false;
        m_NodeCount = folder->GetChildCount();
        m_VarCount = diagnosisOnly ? folder->GetDiagVarCount() : folder->GetVarCount();
        break;
    }
    case eRouteKernel: {
        if (!OpenKernelQueues())
            return false;
        m_NodeQ.Drain();
        m_DataQ.Drain();
        char text[79] = {};
        std::memcpy(text, m_Path, sizeof text - 1);
        if (m_DataQ.Send(text, sizeof text, CQueuePort::kNoWait, true) != 0 ||
            SendToKernel(diagnosisOnly ? 1 : 2) != 0) {
            m_NodeCount = m_VarCount = 0;
            break;
        }
        uint8_t word[120] = {};
        m_NodeCount = m_NodeQ.Receive(word, sizeof word, m_KernelWaitMs) >= 4
                          ? static_cast<int32_t>(word[0] | (word[1] << 8) | (word[2] << 16) |
                                                 (static_cast<uint32_t>(word[3]) << 24))
                          : -1;
        m_VarCount = m_DataQ.Receive(word, sizeof word, m_KernelWaitMs) >= 4
                         ? static_cast<int32_t>(word[0] | (word[1] << 8) | (word[2] << 16) |
                                                (static_cast<uint32_t>(word[3]) << 24))
                         : -1;
        break;
    }
    }
    DARU_TRACE_UINTS(301, "ServiceSystem::CDiagRouterMod::GetNodeRequest", static_cast<uint32_t>(m_VarCount),
                     static_cast<uint32_t>(m_NodeCount));
    if (m_NodeCount < 0 || m_VarCount < 0)
        return false;
    m_HaveNode = true;
    *varCount = m_VarCount;
    *nodeCount = m_NodeCount;
    return true;
}

bool CDiagRouterMod::CopySubnodeData(int32_t, char* name, int16_t* subnodeCount, int16_t* varCount,
                                     int16_t* paramFirst, int16_t* paramSecond)
{
    if (name == nullptr || subnodeCount == nullptr || varCount == nullptr || paramFirst == nullptr ||
        paramSecond == nullptr || !m_HaveNode)
        return false;
    *paramFirst = *paramSecond = 0;
    switch (m_Route) {
    case eRouteUnknown:
        return false;
    case eRouteNone:
        if (m_NodeCursor >= 2)
            return false;
        CopyName(name, kRoots[m_NodeCursor++]);
        *subnodeCount = 1;
        *varCount = 0;
        break;
    case eRouteDaru: {
        CTreeLock lock;
        CWatchAgent* folder = CurrentFolder();
        CWatchAgent* child = folder != nullptr ? folder->GetChild(m_NodeCursor) : nullptr;
        if (child == nullptr)
            return false;
        ++m_NodeCursor;
        CopyName(name, child->GetName());
        *subnodeCount = Clamp16(child->GetChildCount());
        *varCount = Clamp16(m_DiagnosisOnly ? child->GetDiagVarCount() : child->GetVarCount());
        if (child->HasParameter()) {
            *paramFirst = DiagParamFirst(child->GetParameter());
            *paramSecond = static_cast<int16_t>(DiagParamSecond(child->GetParameter()));
        }
        break;
    }
    case eRouteKernel: {
        if (m_NodeCount <= 0)
            return false;
        --m_NodeCount;
        uint8_t record[CWatchAgent::kNodeRecordSize];
        const int n = m_NodeQ.Receive(record, sizeof record, m_KernelWaitMs);
        SNodeRecord decoded;
        if (n <= 0 || !DecodeNodeRecord(record, static_cast<size_t>(n), decoded))
            return false;
        CopyName(name, decoded.name);
        *subnodeCount = Clamp16(decoded.folderCount);
        *varCount = Clamp16(decoded.varCount);
        *paramFirst = DiagParamFirst(decoded.parameter);
        *paramSecond = static_cast<int16_t>(DiagParamSecond(decoded.parameter));
        break;
    }
    }
    DARU_TRACE_TEXT(320, "ServiceSystem::CDiagRouterMod::CopySubnodeData", name);
    return true;
}

bool CDiagRouterMod::CopyVarData(int32_t, char* name, char* value, int32_t* type, int32_t* access,
                                 char* firstText, char* secondText, int16_t* param1Low, int16_t* param1High,
                                 int16_t* param2Low, int16_t* param2High)
{
    if (type == nullptr || access == nullptr || param1High == nullptr || param2Low == nullptr ||
        param2High == nullptr || !m_HaveNode)
        return false;
    int16_t scratch = 0;
    if (param1Low == nullptr)
        param1Low = &scratch;
    *param1Low = *param1High = *param2Low = *param2High = 0;
    char localName[kTextSize], localValue[kTextSize], localFirst[kTextSize], localSecond[kTextSize];
    name = name != nullptr ? name : localName;
    value = value != nullptr ? value : localValue;
    firstText = firstText != nullptr ? firstText : localFirst;
    secondText = secondText != nullptr ? secondText : localSecond;

    switch (m_Route) {
    case eRouteNone:
    case eRouteUnknown:
        return false;
    case eRouteDaru: {
        CTreeLock lock;
        CWatchAgent* folder = CurrentFolder();
        CBaseVar* var = folder != nullptr ? folder->GetVarByIndex(m_DiagnosisOnly, m_VarCursor) : nullptr;
        if (var == nullptr)
            return false;
        ++m_VarCursor;
        CopyName(name, var->GetName());
        if (!var->ToText(value, 79))
            value[0] = '\0';
        *type = var->GetValueType();
        *access = var->GetAccess();
        CopyName(firstText, var->GetFirstText());
        CopyName(secondText, var->GetSecondText());
        if (const CDiagVar* diag = var->GetDiagVar()) {
            *param1Low = Low(diag->GetDiagParam1());
            *param1High = High(diag->GetDiagParam1());
            *param2Low = Low(diag->GetDiagParam2());
            *param2High = High(diag->GetDiagParam2());
        }
        break;
    }
    case eRouteKernel: {
        if (m_VarCount <= 0)
            return false;
        --m_VarCount;
        uint8_t record[CBaseVar::kMaxRecordSize];
        const int n = m_DataQ.Receive(record, sizeof record, m_KernelWaitMs);
        SVarRecord decoded;
        if (n <= 0 || !DecodeVarRecord(record, static_cast<size_t>(n), decoded))
            return false;
        if (!ReceiveText(m_DataQ, value, kTextSize, m_KernelWaitMs) ||
            !ReceiveText(m_DataQ, firstText, kTextSize, m_KernelWaitMs) ||
            !ReceiveText(m_DataQ, secondText, kTextSize, m_KernelWaitMs))
            return false;
        CopyName(name, decoded.name);
        *type = decoded.valueType;
        *access = decoded.access;
        if (decoded.state == CBaseVar::eStateDiag) {
            *param1Low = Low(decoded.diagParam1);
            *param1High = High(decoded.diagParam1);
            *param2Low = Low(decoded.diagParam2);
            *param2High = High(decoded.diagParam2);
        }
        break;
    }
    }
    DARU_TRACE_TEXT(321, "ServiceSystem::CDiagRouterMod::CopyVarData", name);
    return true;
}

bool CDiagRouterMod::GetVar(int32_t, const char* path, const char* name, char* value)
{
    if (value == nullptr || name == nullptr)
        return false;
    value[0] = '\0';
    DARU_TRACE_TEXT(302, "ServiceSystem::CDiagRouterMod::GetVar", path != nullptr ? path : "");
    DARU_TRACE_TEXT(303, "ServiceSystem::CDiagRouterMod::GetVar", name);
    char rest[kTextSize];
    const ERoute route = Route(path, rest, sizeof rest);
    bool ok = false;
    if (route == eRouteDaru) {
        ok = GetRootFolder()->GetVarText(rest, name, value, kTextSize);
    } else if (route == eRouteKernel && OpenKernelQueues()) {
        m_Route = route;
        m_HaveNode = false;
        m_DataQ.Drain();
        ok = SendText(m_DataQ, name, true) == 0 && SendText(m_DataQ, rest, true) == 0 && SendToKernel(3) == 0;
        ok = ok && WaitParamsTaken(2) && ReceiveText(m_DataQ, value, kTextSize, m_KernelWaitMs);
    }
    value[78] = '\0';
    if (ok)
        DARU_TRACE_TEXT(304, "ServiceSystem::CDiagRouterMod::GetVar", value);
    return ok;
}

bool CDiagRouterMod::GetNodeValues(int32_t, const char* path, int32_t textSize, char (*texts)[kTextSize],
                                   int32_t maxTexts, int32_t* count)
{
    if (texts == nullptr || count == nullptr || textSize <= 0)
        return false;
    *count = 0;
    const size_t size = static_cast<size_t>(textSize < static_cast<int32_t>(kTextSize) ? textSize : kTextSize);
    DARU_TRACE_TEXT(302, "ServiceSystem::CDiagRouterMod::GetNodeValues", path != nullptr ? path : "");
    char rest[kTextSize];
    const ERoute route = Route(path, rest, sizeof rest);
    if (route == eRouteDaru) {
        CTreeLock lock;
        CWatchAgent* folder = GetRootFolder()->GetFolder(rest, false);
        if (folder == nullptr)
            return false;
        for (int32_t i = 0; i < folder->GetVarCount() && *count < maxTexts; ++i) {
            CBaseVar* var = folder->GetVarByIndex(false, i);
            char* slot = texts[*count];
            if (var == nullptr || !var->ToText(slot, size))
                slot[0] = '\0';
            slot[size - 1] = '\0';
            slot[78] = '\0';
            DARU_TRACE_TEXT(304, "ServiceSystem::CDiagRouterMod::GetNodeValues", slot);
            ++*count;
        }
        return true;
    }
    if (route != eRouteKernel || !OpenKernelQueues())
        return false;
    m_Route = route;
    m_HaveNode = false;
    m_DataQ.Drain();
    char text[79] = {};
    std::memcpy(text, rest, sizeof text - 1);
    if (m_NodeQ.Send(text, sizeof text, CQueuePort::kNoWait, true) != 0 || SendToKernel(4) != 0)
        return false;
    uint8_t word[120] = {};
    if (m_DataQ.Receive(word, sizeof word, m_KernelWaitMs) < 4)
        return false;
    const int32_t announced = static_cast<int32_t>(word[0] | (word[1] << 8) | (word[2] << 16) |
                                                   (static_cast<uint32_t>(word[3]) << 24));
    for (int32_t i = 0; i < announced; ++i) {
        char value[kTextSize];
        if (!ReceiveText(m_DataQ, value, sizeof value, m_KernelWaitMs))
            return false;
        if (*count < maxTexts) {
            std::snprintf(texts[*count], size, "%s", value);
            texts[*count][78] = '\0';
            ++*count;
        }
    }
    return true;
}

bool CDiagRouterMod::SetVar(int32_t, const char* path, const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    DARU_TRACE_TEXT(305, "ServiceSystem::CDiagRouterMod::SetVar", path != nullptr ? path : "");
    DARU_TRACE_TEXT(306, "ServiceSystem::CDiagRouterMod::SetVar", name);
    DARU_TRACE_TEXT(307, "ServiceSystem::CDiagRouterMod::SetVar", value);
    char rest[kTextSize];
    const ERoute route = Route(path, rest, sizeof rest);
    bool ok = false;
    if (route == eRouteDaru) {
        ok = GetRootFolder()->SetVarFromText(rest, name, value);
    } else if (route == eRouteKernel && OpenKernelQueues()) {
        m_Route = route;
        m_HaveNode = false;
        m_DataQ.Drain();
        uint8_t result[120] = {};
        ok = SendText(m_DataQ, value, true) == 0 && SendText(m_DataQ, name, true) == 0 &&
             SendText(m_DataQ, rest, true) == 0 && SendToKernel(5) == 0;
        ok = ok && WaitParamsTaken(3) && m_DataQ.Receive(result, sizeof result, m_KernelWaitMs) == 1 &&
             result[0] != 0;
    }
    DARU_TRACE_INTS(308, "ServiceSystem::CDiagRouterMod::SetVar", ok ? 1 : 0);
    return ok;
}

} // namespace ServiceSystem

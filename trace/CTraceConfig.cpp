#include "CTraceConfig.h"

#include <cstring>

#include "TraceReport.h"

namespace ServiceSystem {

namespace {
constexpr uint32_t kStartTime = 0;
constexpr uint32_t kStartAfterReboot = 8;
constexpr uint32_t kStopTime = 9;
constexpr uint32_t kDuration = 17;
constexpr uint32_t kState = 21;
constexpr uint32_t kEntries = 25;

uint64_t Get(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
void Put(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

const char* TraceStateName(int32_t state)
{
    switch (state) {
    case eTraceInitial: return "INITIAL";
    case eTraceReady: return "READY";
    case eTraceActivated: return "ACTIVATED";
    case eTraceRunning: return "RUNNING";
    case eTraceFinished: return "FINISHED";
    default: return "UNKNOWN";
    }
}

uint64_t CTraceConfig::GetStartTime() const { return m_Region ? Get(m_Region + kStartTime, 8) : 0; }
void CTraceConfig::SetStartTime(uint64_t t)
{
    if (m_Region)
        Put(m_Region + kStartTime, t, 8);
}
bool CTraceConfig::GetStartAfterReboot() const { return m_Region && m_Region[kStartAfterReboot] != 0; }
void CTraceConfig::SetStartAfterReboot(bool on)
{
    if (m_Region)
        m_Region[kStartAfterReboot] = on ? 1 : 0;
}
uint64_t CTraceConfig::GetStopTime() const { return m_Region ? Get(m_Region + kStopTime, 8) : 0; }
void CTraceConfig::SetStopTime(uint64_t t)
{
    if (m_Region)
        Put(m_Region + kStopTime, t, 8);
}
uint32_t CTraceConfig::GetDuration() const
{
    return m_Region ? static_cast<uint32_t>(Get(m_Region + kDuration, 4)) : 0;
}
void CTraceConfig::SetDuration(uint32_t seconds)
{
    if (m_Region)
        Put(m_Region + kDuration, seconds, 4);
}
int32_t CTraceConfig::GetState() const
{
    return m_Region ? static_cast<int32_t>(static_cast<uint32_t>(Get(m_Region + kState, 4))) : eTraceInitial;
}
void CTraceConfig::SetState(int32_t state)
{
    if (m_Region)
        Put(m_Region + kState, static_cast<uint32_t>(state), 4);
}

uint32_t CTraceConfig::Word(uint32_t index) const
{
    return static_cast<uint32_t>(Get(m_Region + kEntries + 4 * index, 4));
}
void CTraceConfig::SetWord(uint32_t index, uint32_t value) { Put(m_Region + kEntries + 4 * index, value, 4); }

uint32_t CTraceConfig::GetEntry(int32_t traceId) const
{
    if (m_Region == nullptr || traceId < 0 || traceId > kMaxTraceId)
        return eEntryOff;
    const uint32_t id = static_cast<uint32_t>(traceId);
    return (Word(id / 16) >> (2 * (id % 16))) & 0x3;
}

bool CTraceConfig::AddEntry(int32_t traceId, uint32_t entry)
{
    if (traceId > kMaxTraceId + 1) {
        CallError(2219, 0, 100, nullptr);
        return false;
    }
    if (m_Region == nullptr || traceId < 0 || traceId == kMaxTraceId + 1)
        return false;
    const uint32_t id = static_cast<uint32_t>(traceId);
    SetWord(id / 16, Word(id / 16) | ((entry & 0x3) << (2 * (id % 16))));
    return true;
}

void CTraceConfig::Reset()
{
    if (m_Region == nullptr)
        return;
    std::memset(m_Region, 0, kSize);
    SetState(eTraceReady);
}

} // namespace ServiceSystem

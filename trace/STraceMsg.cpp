#include "STraceMsg.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "TraceOs.h"
#include "TraceReport.h"

namespace ServiceSystem {

namespace {
void PutN(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetN(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
void CopyBounded(char* dst, size_t size, const char* src)
{
    std::memset(dst, 0, size);
    if (src != nullptr)
        std::strncpy(dst, src, size - 1);
}
} // namespace

STraceMsg::STraceMsg(int32_t traceId, const char* location)
    : m_TraceId(traceId), m_TaskId(TraceTaskId()), m_TimeStamp(TraceTimeNow())
{
    CopyBounded(m_Location, sizeof m_Location, location);
}

bool STraceMsg::SetText(const char* text)
{
    if (text == nullptr || m_IsText || m_ArgCount != 0) {
        CallError(2220, 0, 100, nullptr);
        return false;
    }
    CopyBounded(m_Text, sizeof m_Text, text);
    m_IsText = true;
    m_ArgCount = 1;
    return true;
}

bool STraceMsg::AddArg(uint64_t value, int32_t type, int errorId)
{
    if (m_IsText || m_ArgCount >= kMaxArgs) {
        CallError(errorId, 0, 100, nullptr);
        return false;
    }
    m_Args[m_ArgCount].value = value;
    m_Args[m_ArgCount].type = type;
    ++m_ArgCount;
    return true;
}

bool STraceMsg::AddInt32(int32_t v) { return AddArg(static_cast<uint32_t>(v), eArgInt32, 4541); }
bool STraceMsg::AddUInt32(uint32_t v) { return AddArg(v, eArgUInt32, 4695); }
bool STraceMsg::AddDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return AddArg(bits, eArgDouble, 4696);
}
bool STraceMsg::AddFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return AddArg(bits, eArgFloat, 4697);
}
bool STraceMsg::AddInt64(int64_t v) { return AddArg(static_cast<uint64_t>(v), eArgInt64, 4702); }
bool STraceMsg::AddUInt64(uint64_t v) { return AddArg(v, eArgUInt64, 4698); }

float STraceMsg::ArgFloat(uint32_t i) const
{
    const uint32_t bits = static_cast<uint32_t>(m_Args[i].value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double STraceMsg::ArgDouble(uint32_t i) const
{
    double d;
    std::memcpy(&d, &m_Args[i].value, sizeof d);
    return d;
}

void STraceMsg::SetLocation(const char* location)
{
    CopyBounded(m_Location, sizeof m_Location, location != nullptr ? location : "unknown");
}

void STraceMsg::Print() const
{
    char taskName[32];
    TraceTaskName(m_TaskId, taskName, sizeof taskName);
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "Trace: %i, Time[%" PRIu64 "], tid=%i, Task=%s, in %s",
                                m_TraceId, m_TimeStamp, m_TaskId, taskName, m_Location);
    TraceLine(n > 0 ? line : "trace msg lost!");
}

void STraceMsg::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    if (m_IsText) {
        std::memcpy(out, m_Text, kTextSize);
    } else {
        for (uint32_t i = 0; i < m_ArgCount && i < kMaxArgs; ++i) {
            PutN(out + 12 * i, m_Args[i].value, 8);
            PutN(out + 12 * i + 8, static_cast<uint32_t>(m_Args[i].type), 4);
        }
    }
    PutN(out + 60, static_cast<uint32_t>(m_TraceId), 4);
    PutN(out + 64, static_cast<uint32_t>(m_TaskId), 4);
    std::memcpy(out + 68, m_Location, kLocationSize);
    out[147] = 0;
    PutN(out + 148, m_ArgCount, 4);
    out[152] = m_IsText ? 1 : 0;
    PutN(out + 153, m_TimeStamp, 8);
}

bool STraceMsg::Decode(const uint8_t* in, size_t size)
{
    if (in == nullptr || size != kSize)
        return false;
    m_IsText = in[152] != 0;
    m_ArgCount = static_cast<uint32_t>(GetN(in + 148, 4));
    if (m_IsText) {
        std::memcpy(m_Text, in, kTextSize);
        m_Text[kTextSize - 1] = '\0';
        m_ArgCount = 1;
    } else {
        std::memset(m_Text, 0, sizeof m_Text);
        if (m_ArgCount > kMaxArgs)
            m_ArgCount = kMaxArgs;   // a foreign process may send nonsense
        for (uint32_t i = 0; i < kMaxArgs; ++i) {
            m_Args[i].value = GetN(in + 12 * i, 8);
            m_Args[i].type = static_cast<int32_t>(static_cast<uint32_t>(GetN(in + 12 * i + 8, 4)));
        }
    }
    m_TraceId = static_cast<int32_t>(static_cast<uint32_t>(GetN(in + 60, 4)));
    m_TaskId = static_cast<int32_t>(static_cast<uint32_t>(GetN(in + 64, 4)));
    std::memcpy(m_Location, in + 68, kLocationSize);
    m_Location[kLocationSize - 1] = '\0';
    m_TimeStamp = GetN(in + 153, 8);
    return true;
}

} // namespace ServiceSystem

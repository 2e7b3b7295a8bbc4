#include "CBaseVar.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CTreeLock.h"
#include "CWatchAgent.h"

namespace ServiceSystem {

namespace {
const char kEmptyText[] = "";

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t SignedField(uint32_t word, int shift, int bits)
{
    // The format word's fields are signed bit fields.
    const uint32_t mask = (1u << bits) - 1;
    int32_t v = static_cast<int32_t>((word >> shift) & mask);
    if (v & (1 << (bits - 1)))
        v -= (1 << bits);
    return v;
}
} // namespace

CBaseVar::CBaseVar(CWatchAgent* folder, const char* name, int32_t state, const char* firstText,
                   const char* secondText, int32_t access)
    : CBaseVar(nullptr, name, state, eStorageHolds, eTypeNone, firstText, secondText, access)
{
    Register(folder);
}

CBaseVar::CBaseVar(CWatchAgent*, const char* name, int32_t state, int32_t storage, int32_t valueType,
                   const char* firstText, const char* secondText, int32_t access)
    : m_FirstText(firstText != nullptr ? firstText : kEmptyText),
      m_SecondText(secondText != nullptr ? secondText : kEmptyText),
      m_State(state),
      m_Storage(storage),
      m_ValueType(valueType),
      m_Access(access)
{
    if (name != nullptr)
        std::snprintf(m_Name, sizeof m_Name, "%s", name);
}

CBaseVar::~CBaseVar() { Unregister(); }

void CBaseVar::Unregister()
{
    CTreeLock lock;
    if (m_Folder != nullptr)
        m_Folder->RemoveVar(this);
}

void CBaseVar::Register(CWatchAgent* folder)
{
    if (folder != nullptr)
        folder->AddVar(this);
}

bool CBaseVar::SetFromText(const char*) { return false; }
bool CBaseVar::ToText(char*, size_t) const { return false; }
bool CBaseVar::Equals(const CBaseVar&) const { return false; }

uint32_t CBaseVar::GetFormatWord() const
{
    return (static_cast<uint32_t>(m_State) & 0x3) | ((static_cast<uint32_t>(m_Storage) & 0x3) << 2) |
           ((static_cast<uint32_t>(m_ValueType) & 0xF) << 4) |
           ((static_cast<uint32_t>(m_Access) & 0xF) << 8);
}

void CBaseVar::SetHooks(Hook readHook, Hook writeHook)
{
    m_ReadHook = readHook;
    m_WriteHook = writeHook;
}

void CBaseVar::RunReadHook() const
{
    if (m_ReadHook != nullptr)
        m_ReadHook();
}

void CBaseVar::RunWriteHook() const
{
    if (m_WriteHook != nullptr)
        m_WriteHook();
}

void CBaseVar::EncodeRecord(uint8_t* out, size_t size) const
{
    std::memset(out, 0, size);
    const size_t recordSize = static_cast<size_t>(GetSize());
    if (size < recordSize || recordSize < 108)
        return;
    // 0-11: class reference and hooks, meaningless elsewhere
    std::memcpy(out + 12, m_Name, kNameSize);
    // 92-99: text references, meaningless elsewhere
    PutU32(out + 100, GetFormatWord());
    PutU32(out + 104, RecordValueWord());
    size_t diagOffset = 108;
    if (RecordMaxLength() >= 0) {
        PutU32(out + 108, static_cast<uint32_t>(RecordMaxLength()));
        diagOffset = 112;
    }
    if (const CDiagVar* diag = GetDiagVar(); diag != nullptr && diagOffset + 8 <= recordSize) {
        PutU32(out + diagOffset, diag->GetDiagParam1());
        PutU32(out + diagOffset + 4, diag->GetDiagParam2());
    }
}

bool DecodeVarRecord(const uint8_t* in, size_t size, SVarRecord& out)
{
    if (in == nullptr || size < 108 || size > CBaseVar::kMaxRecordSize)
        return false;
    std::memcpy(out.name, in + 12, CBaseVar::kNameSize);
    out.name[CBaseVar::kNameSize - 1] = '\0';
    const uint32_t format = GetU32(in + 100);
    out.state = SignedField(format, 0, 2);
    out.storage = SignedField(format, 2, 2);
    out.valueType = SignedField(format, 4, 4);
    out.access = SignedField(format, 8, 4);
    out.diagParam1 = out.diagParam2 = 0;
    if (out.state == CBaseVar::eStateDiag) {
        // An owned text carries its maximum length before the parameters.
        const size_t offset = (out.valueType == CBaseVar::eTypeText && out.storage == CBaseVar::eStorageHolds) ? 112 : 108;
        if (offset + 8 <= size) {
            out.diagParam1 = GetU32(in + offset);
            out.diagParam2 = GetU32(in + offset + 4);
        }
    }
    return true;
}

bool FormatInt(int32_t v, char* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return false;
    const int n = std::snprintf(buffer, length, "%d", v);
    buffer[length - 1] = '\0';
    return n > 0;
}

bool FormatUInt(uint32_t v, char* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return false;
    const int n = std::snprintf(buffer, length, "%u", v);
    buffer[length - 1] = '\0';
    return n > 0;
}

bool FormatFloat(float v, char* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return false;
    const int n = std::snprintf(buffer, length, "%f", static_cast<double>(v));
    buffer[length - 1] = '\0';
    return n > 0;
}

bool ParseInt(const char* text, int32_t& v)
{
    if (text == nullptr)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
        errno = 0;
        return false;
    }
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n'))
        ++end;
    if (end != nullptr && *end != '\0')
        return false;
    v = static_cast<int32_t>(parsed);
    return true;
}

bool ParseUInt(const char* text, uint32_t& v)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(p, &end, 10);
    if (errno != 0 || parsed > UINT32_MAX) {
        errno = 0;
        return false;
    }
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n'))
        ++end;
    if (end != nullptr && *end != '\0')
        return false;
    v = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseFloat(const char* text, float& v)
{
    if (text == nullptr)
        return false;
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (errno != 0 || end == text || !std::isfinite(parsed)) {
        errno = 0;
        return false;
    }
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n'))
        ++end;
    if (end != nullptr && *end != '\0')
        return false;
    v = parsed;
    return true;
}

bool CopyText(const char* text, char* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return false;
    const char* source = (text == nullptr || *text == '\0') ? "<empty>" : text;
    std::strncpy(buffer, source, length);
    buffer[length - 1] = '\0';
    return true;
}

} // namespace ServiceSystem

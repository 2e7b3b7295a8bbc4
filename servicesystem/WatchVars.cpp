#include "WatchVars.h"

#include <cstring>
#include <new>

#include "CTreeLock.h"

namespace ServiceSystem {

uint32_t TVarTraits<float>::Word(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

CWatchString::CWatchString(CWatchAgent* folder, const char* name, int32_t maxLength,
                           const char* firstText, const char* secondText, int32_t access)
    : CWatchString(SNoRegister{}, name, eStatePlain, maxLength, firstText, secondText, access)
{
    Register(folder);
}

CWatchString::CWatchString(SNoRegister, const char* name, int32_t state, int32_t maxLength,
                           const char* firstText, const char* secondText, int32_t access)
    : CBaseVar(nullptr, name, state, eStorageHolds, eTypeText, firstText, secondText, access),
      m_MaxLength(maxLength < 3 ? 3 : maxLength),
      m_Buffer(new (std::nothrow) char[static_cast<size_t>(m_MaxLength) + 1]())
{
}

CWatchString::~CWatchString()
{
    Unregister();
    CTreeLock lock;
    delete[] m_Buffer;
    m_Buffer = nullptr;
}

bool CWatchString::GetValue(char* buffer, size_t length) const
{
    if (buffer == nullptr || length == 0)
        return false;
    RunReadHook();
    CTreeLock lock;
    const char* text = m_Buffer != nullptr ? m_Buffer : "";
    std::strncpy(buffer, text, length);
    buffer[length - 1] = '\0';
    return true;
}

bool CWatchString::ToText(char* buffer, size_t length) const
{
    if (buffer == nullptr || length == 0)
        return false;
    RunReadHook();
    CTreeLock lock;
    return CopyText(m_Buffer, buffer, length);
}

void CWatchString::SetValue(const char* text)
{
    {
        CTreeLock lock;
        if (m_Buffer == nullptr)
            return;
        std::strncpy(m_Buffer, text != nullptr ? text : "", static_cast<size_t>(m_MaxLength));
        m_Buffer[m_MaxLength] = '\0';
    }
    RunWriteHook();
}

bool CWatchString::SetFromText(const char* text)
{
    SetValue(text);
    return true;
}

bool CWatchString::Equals(const CBaseVar& other) const
{
    if (other.GetValueType() != eTypeText || m_Buffer == nullptr)
        return false;
    char mine[256];
    char theirs[256];
    if (!GetValue(mine, sizeof mine))
        return false;
    if (const auto* s = dynamic_cast<const CWatchString*>(&other)) {
        s->GetValue(theirs, sizeof theirs);
    } else if (const auto* r = dynamic_cast<const CWatchStringRef*>(&other)) {
        const char* t = r->GetValue();
        if (t == nullptr)
            return false;
        std::strncpy(theirs, t, sizeof theirs);
        theirs[sizeof theirs - 1] = '\0';
    } else {
        return false;
    }
    return std::strcmp(mine, theirs) == 0;
}

CWatchStringRef::CWatchStringRef(CWatchAgent* folder, const char* name, const char* text,
                                 const char* firstText, const char* secondText)
    : CWatchStringRef(SNoRegister{}, name, eStatePlain, text, firstText, secondText)
{
    Register(folder);
}

CWatchStringRef::CWatchStringRef(SNoRegister, const char* name, int32_t state, const char* text,
                                 const char* firstText, const char* secondText)
    : CBaseVar(nullptr, name, state, eStorageRefers, eTypeText, firstText, secondText, eAccessReadOnly),
      m_Text(text)
{
}

const char* CWatchStringRef::GetValue() const
{
    RunReadHook();
    return m_Text;
}

void CWatchStringRef::SetValue(const char* text)
{
    {
        CTreeLock lock;
        m_Text = text;
    }
    RunWriteHook();
}

bool CWatchStringRef::ToText(char* buffer, size_t length) const
{
    if (buffer == nullptr || length == 0)
        return false;
    RunReadHook();
    CTreeLock lock;
    return CopyText(m_Text, buffer, length);
}

bool CWatchStringRef::Equals(const CBaseVar& other) const
{
    if (other.GetValueType() != eTypeText || m_Text == nullptr)
        return false;
    char theirs[256];
    if (const auto* s = dynamic_cast<const CWatchString*>(&other)) {
        s->GetValue(theirs, sizeof theirs);
    } else if (const auto* r = dynamic_cast<const CWatchStringRef*>(&other)) {
        const char* t = r->GetValue();
        if (t == nullptr)
            return false;
        return std::strcmp(m_Text, t) == 0;
    } else {
        return false;
    }
    return std::strcmp(m_Text, theirs) == 0;
}

CDiagVarString::CDiagVarString(CWatchAgent* folder, const char* name, int32_t maxLength,
                               uint32_t diagParam1, uint32_t diagParam2)
    : CWatchString(SNoRegister{}, name, eStateDiag, maxLength, nullptr, nullptr, eAccessReadOnly),
      CDiagVar(diagParam1, diagParam2)
{
    Register(folder);
}

CDiagVarStringRef::CDiagVarStringRef(CWatchAgent* folder, const char* name, const char* text,
                                     uint32_t diagParam1, uint32_t diagParam2)
    : CWatchStringRef(SNoRegister{}, name, eStateDiag, text, nullptr, nullptr),
      CDiagVar(diagParam1, diagParam2)
{
    Register(folder);
}

} // namespace ServiceSystem

#include "CTraceStatusVar.h"

#include "CTraceConfig.h"

namespace ServiceSystem {

CTraceStatusVar::CTraceStatusVar(CWatchAgent* folder, TStateReader readState, TEventPoster postEvent)
    : CWatchString(SNoRegister{}, "status", eStatePlain, 15, nullptr, nullptr, eAccessWritable3),
      m_ReadState(readState),
      m_PostEvent(postEvent)
{
    SetValue("unknown");
    Register(folder);
}

bool CTraceStatusVar::ToText(char* buffer, size_t length) const
{
    if (m_ReadState == nullptr)
        return CWatchString::ToText(buffer, length);
    return CopyText(TraceStateName(m_ReadState()), buffer, length);
}

bool CTraceStatusVar::SetFromText(const char* text)
{
    if (text == nullptr || text[0] == '\0' || text[1] != '\0' || m_PostEvent == nullptr)
        return false;
    if (text[0] == '1') {
        m_PostEvent(3);
        return true;
    }
    if (text[0] == '0') {
        m_PostEvent(4);
        return true;
    }
    return false;
}

} // namespace ServiceSystem

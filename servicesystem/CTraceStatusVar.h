#pragma once
// The variable "status" in the folder "Trace": reads as the name of the
// current trace state; writing "1" activates (or starts) a session and "0"
// stops it. Anything else is refused.
#include "WatchVars.h"

namespace ServiceSystem {

class CTraceStatusVar : public CWatchString {
public:
    using TStateReader = int32_t (*)();
    using TEventPoster = void (*)(int32_t event);

    CTraceStatusVar(CWatchAgent* folder, TStateReader readState, TEventPoster postEvent);
    ~CTraceStatusVar() override { Unregister(); }
    bool ToText(char* buffer, size_t length) const override;
    bool SetFromText(const char* text) override;

private:
    TStateReader m_ReadState;
    TEventPoster m_PostEvent;
};

} // namespace ServiceSystem

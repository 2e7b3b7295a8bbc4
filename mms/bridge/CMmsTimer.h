// Software timers of the MMS server's plain-function modules: a callback
// with a value and a pointer, run on the timer task when the timer expires.
// Every entry tolerates a null timer.
#pragma once

#include "ITimer.h"

#include <cstdint>

namespace MMS {

class CMmsTimer : public INotifyControl {
public:
    using Callback = void (*)(std::uint32_t value, void* pointer);

    // A new timer, or null when it or its software timer cannot be had or
    // no callback is given.
    static CMmsTimer* Create(std::uint32_t value, Callback callback, void* pointer);
    ~CMmsTimer() override;
    CMmsTimer(const CMmsTimer&) = delete;
    CMmsTimer& operator=(const CMmsTimer&) = delete;

    void Notify() override;

private:
    CMmsTimer(std::uint32_t value, Callback callback, void* pointer)
        : m_callback(callback), m_value(value), m_pointer(pointer)
    {
    }
    friend void MmsCppApi_TimerStart(CMmsTimer*, std::int32_t);
    friend void MmsCppApi_TimerStartCyclic(CMmsTimer*, std::int32_t);
    friend void MmsCppApi_TimerStop(CMmsTimer*);
    friend bool MmsCppApi_TimerIsRunning(const CMmsTimer*);

    bool m_initialised = false;
    RCTimerControl::ITimer* m_timer = nullptr;
    Callback m_callback;
    std::uint32_t m_value;
    void* m_pointer;
};

void MmsCppApi_TimerStart(CMmsTimer* timer, std::int32_t ms);
void MmsCppApi_TimerStartCyclic(CMmsTimer* timer, std::int32_t ms);
// Stops a running one-shot timer; a cyclic one runs on (delete ends it).
void MmsCppApi_TimerStop(CMmsTimer* timer);
bool MmsCppApi_TimerIsRunning(const CMmsTimer* timer);
void MmsCppApi_TimerDelete(CMmsTimer* timer);

} // namespace MMS

#include "CMmsTimer.h"

#include "CNullTimer.h"
#include "MemIds.h"
#include "Stdio.h"

#include <cstdio>
#include <new>

namespace MMS {

CMmsTimer* CMmsTimer::Create(std::uint32_t value, Callback callback, void* pointer)
{
    auto* t = new (std::nothrow) CMmsTimer(value, callback, pointer);
    if (!t) {
        Platform::printf("MmsCppApi: CMmsTimer could not be created\n");
        return nullptr;
    }
    t->m_timer = RCTimerControl::CreateTimer(MemConsumer::COM_IEC8, MemPool::FixedBlock_C);
    if (!callback || !t->m_timer || t->m_timer == &RCTimerControl::CNullTimer::GetInstance()) {
        delete t;
        return nullptr;
    }
    t->m_timer->RegisterListener(t);
    t->m_initialised = true;
    return t;
}

CMmsTimer::~CMmsTimer()
{
    if (m_timer) {
        m_timer->Reset();
        RCTimerControl::DestroyTimer(m_timer);
    }
}

void CMmsTimer::Notify()
{
    if (m_initialised && m_timer && m_callback) m_callback(m_value, m_pointer);
}

void MmsCppApi_TimerStart(CMmsTimer* timer, std::int32_t ms)
{
    if (timer && timer->m_initialised) timer->m_timer->Start(ms);
}

void MmsCppApi_TimerStartCyclic(CMmsTimer* timer, std::int32_t ms)
{
    if (timer && timer->m_initialised) timer->m_timer->StartCyclic(ms);
}

void MmsCppApi_TimerStop(CMmsTimer* timer)
{
    if (timer && timer->m_initialised && timer->m_timer->IsRunning()) timer->m_timer->Reset();
}

bool MmsCppApi_TimerIsRunning(const CMmsTimer* timer)
{
    return timer && timer->m_initialised && timer->m_timer->IsRunning();
}

void MmsCppApi_TimerDelete(CMmsTimer* timer) { delete timer; }

} // namespace MMS

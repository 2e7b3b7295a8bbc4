#include "CPendingSlots.h"

namespace ComMessages {

bool CPendingSlots::Usable(const SSlot& s, uint64_t nowMs) const
{
    if (s.response != nullptr)
        return false;
    return !s.stale || nowMs - s.staleSince >= kStaleMs;
}

int CPendingSlots::Acquire(CComMessage* response, void* waiter, uint8_t messageId, uint64_t nowMs)
{
    if (response == nullptr)
        return 0;
    for (int n = 1; n <= kSlotCount; ++n) {
        SSlot& s = m_Slots[n];
        if (Usable(s, nowMs)) {
            s = SSlot{};
            s.response = response;
            s.waiter = waiter;
            s.messageId = messageId;
            return n;
        }
    }
    return 0;
}

CPendingSlots::EMatch CPendingSlots::Match(int8_t slot, uint8_t messageId, uint64_t nowMs,
                                           CComMessage*& response)
{
    response = nullptr;
    if (slot < 1 || slot > kSlotCount)
        return eOrdinary;
    SSlot& s = m_Slots[slot];
    if (s.stale && s.messageId == messageId && nowMs - s.staleSince < kStaleMs) {
        // The late reply of a request that gave up: ordinary message, and the
        // slot is free again.
        s = SSlot{};
        return eOrdinary;
    }
    if (s.response == nullptr || s.messageId != messageId)
        return eOrdinary;
    s.reading = true;
    response = s.response;
    return eReply;
}

void* CPendingSlots::ReplyDone(int slot, bool ok)
{
    if (slot < 1 || slot > kSlotCount)
        return nullptr;
    SSlot& s = m_Slots[slot];
    s.reading = false;
    s.failed = !ok;
    s.delivered = true;
    return s.waiter;
}

bool CPendingSlots::Release(int slot, bool timedOut, uint64_t nowMs)
{
    if (slot < 1 || slot > kSlotCount)
        return true;
    SSlot& s = m_Slots[slot];
    if (s.reading)
        return false;
    const bool waitForLateReply = timedOut && !s.delivered && s.response != nullptr;
    const uint8_t id = s.messageId;
    s = SSlot{};
    if (waitForLateReply) {
        s.stale = true;
        s.messageId = id;
        s.staleSince = nowMs;
    }
    return true;
}

bool CPendingSlots::Delivered(int slot) const
{
    return slot >= 1 && slot <= kSlotCount && m_Slots[slot].delivered;
}

bool CPendingSlots::Failed(int slot) const
{
    return slot >= 1 && slot <= kSlotCount && m_Slots[slot].failed;
}

bool CPendingSlots::IsFree(int slot) const
{
    return slot >= 1 && slot <= kSlotCount && m_Slots[slot].response == nullptr && !m_Slots[slot].stale;
}

int CPendingSlots::FreeCount(uint64_t nowMs) const
{
    int n = 0;
    for (int i = 1; i <= kSlotCount; ++i)
        if (Usable(m_Slots[i], nowMs))
            ++n;
    return n;
}

} // namespace ComMessages

#pragma once
// The 100 pending-request slots of a message handler.
//
// A request that waits for its reply takes the lowest free slot and sends
// itself with the slot number negated; the reply carries it positive. A
// waiter that times out leaves its slot "stale" rather than free: a reply
// that still arrives for it is then handled as an ordinary message, and the
// slot is not given to a new request until that reply came or the stale
// period ran out. So a late reply is never taken for the reply of the next
// request that happens to use the same slot.
//
// Not thread-safe by itself: the handler calls it under its slot lock.
#include <cstdint>

namespace ComMessages {

class CComMessage;

class CPendingSlots {
public:
    static constexpr int kSlotCount = 100;
    // How long a timed-out slot stays reserved for its late reply.
    static constexpr uint64_t kStaleMs = 60000;

    enum EMatch { eOrdinary, eReply };

    // Takes the lowest free slot for the response message; 0 when none is free.
    int Acquire(CComMessage* response, void* waiter, uint8_t messageId, uint64_t nowMs);
    // Classifies a received message by its header's slot and message id; for
    // a reply sets the reading flag and answers the response message.
    EMatch Match(int8_t slot, uint8_t messageId, uint64_t nowMs, CComMessage*& response);
    // The reply was read (ok) or failed; answers the waiter to wake.
    void* ReplyDone(int slot, bool ok);
    // The waiter is done with the slot. False while the handler is reading
    // the reply into the response message (the waiter waits once more).
    bool Release(int slot, bool timedOut, uint64_t nowMs);
    bool Failed(int slot) const;
    // True once the reply was read into the response message (or failed).
    bool Delivered(int slot) const;
    bool IsFree(int slot) const;
    int FreeCount(uint64_t nowMs) const;

private:
    struct SSlot {
        CComMessage* response = nullptr;
        void* waiter = nullptr;
        bool reading = false;
        bool failed = false;
        bool delivered = false;
        bool stale = false;
        uint8_t messageId = 0;
        uint64_t staleSince = 0;
    };
    bool Usable(const SSlot& s, uint64_t nowMs) const;
    SSlot m_Slots[kSlotCount + 1];   // index 0 unused
};

} // namespace ComMessages

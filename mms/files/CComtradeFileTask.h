// Task "tIEC8Filt": takes the file indications that "tIEC8" queues, runs
// them on the file transfer (a conversion may block it for minutes) and
// posts each answer to "filet_pipe_to_main", from which "tIEC8" sends the
// MMS response.
#pragma once

#include "CComtradeTransfer.h"
#include "CIndication.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace MMS {

// The file-transfer trace (signal 56 of "tIEC8"): off at start. Its lines
// go to the MMS trace at level 0 while it is on.
bool MmsFileTransferTraceOn();
// Switches it over; answers the new state.
bool MmsToggleFileTransferTrace();
void MmsFileTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One message of "filet_pipe_to_main" (in-process only).
struct SFileResultMessage {
    std::int32_t kind;                          // always 0
    MmsKit::Server::CIndication* indication;    // the kit's file indication
    SFileAnswer* answer;                        // owned by the reader
};

class CComtradeFileTask {
public:
    // resultPipe: write end of "filet_pipe_to_main".
    CComtradeFileTask(CComtradeTransfer& transfer, int resultPipe) : m_transfer(transfer), m_resultPipe(resultPipe) {}
    ~CComtradeFileTask();
    CComtradeFileTask(const CComtradeFileTask&) = delete;
    CComtradeFileTask& operator=(const CComtradeFileTask&) = delete;

    // The association's session and connected state, asked in the task.
    void SetSessionOf(std::function<std::uint32_t(int conn)> f) { m_sessionOf = std::move(f); }
    // Closes an association's session after its queued file work.
    void SetCloseSession(std::function<void(std::uint32_t session)> f) { m_closeSession = std::move(f); }

    // How long one association may hold the transfer from its FileOpen;
    // then the task releases it (before Start).
    static constexpr int kHoldMs = 600000;
    void SetHoldMs(int ms) { m_holdMs = ms; }

    // Creates the queue and spawns the task: 0, or 1 on failure.
    int Start();
    // From "tIEC8", without waiting: false when the queue is full.
    // maxRead: the most file bytes one FileRead answer may carry (from the
    // association's PDU size, MaxReadFor).
    bool PostIndication(MmsKit::Server::CIndication& ind, std::uint32_t maxRead);
    static std::uint32_t MaxReadFor(std::int32_t maxPduSize);
    bool PostRelease();
    bool PostSessionDestroy(std::uint32_t session);
    // True while the association holds the transfer.
    bool Holds(int conn) const { return m_holder.load() == Holder(conn); }

    static std::uintptr_t Holder(int conn) { return static_cast<std::uintptr_t>(conn) + 1; }

private:
    struct SQueueMessage {
        std::int32_t kind;      // 0 indication, 1 release, 2 session destroy, 3 stop
        void* object;
        std::uint32_t value;    // session (2) or largest read (0)
    };
    static void Task(void* self);
    void Handle(const SQueueMessage& m);
    // Follows the holder after a message: the hold time starts with a new one.
    void NoteHolder();
    // Ticks to wait for the next message: until the hold time ends, or for ever.
    int WaitTicks() const;
    bool HoldExpired() const;
    bool Post(const SQueueMessage& m);

    CComtradeTransfer& m_transfer;
    int m_resultPipe;
    std::intptr_t m_queue = 0;
    std::intptr_t m_task = -1;
    std::atomic<std::uintptr_t> m_holder{0};
    std::atomic<bool> m_ended{false};  // the task left its loop and touches nothing more
    int m_holdMs = kHoldMs;
    std::uint64_t m_holdEnd = 0;   // tick64Get() at which the holder loses the transfer
    std::function<std::uint32_t(int)> m_sessionOf;
    std::function<void(std::uint32_t)> m_closeSession;
};

} // namespace MMS

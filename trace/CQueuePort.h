#pragma once
// A named message queue shared with the other processes of the relay.
//
// Waits are in milliseconds: 0 does not wait, -1 waits as long as needed.
// An urgent message goes to the head of the queue.
#include <cstddef>
#include <cstdint>

namespace ServiceSystem {

class CQueuePort {
public:
    static constexpr int kWaitForever = -1;
    static constexpr int kNoWait = 0;

    CQueuePort() = default;
    ~CQueuePort();
    CQueuePort(const CQueuePort&) = delete;
    CQueuePort& operator=(const CQueuePort&) = delete;

    // Opens the queue, creating it with the size and depth when create is
    // set and it does not exist. 0 on success, 1504 on failure.
    int Open(const char* name, uint32_t messageSize, uint32_t depth, bool create);
    bool IsOpen() const { return m_Id != 0; }
    // 0 on success, 1506 on failure, 1508 when the port is not open.
    int Send(const void* data, size_t length, int waitMs, bool urgent);
    // Bytes received; -1 on time-out or failure, 1508 when not open.
    int Receive(void* buffer, size_t length, int waitMs);
    int NumMsgs() const;
    // Reads until nothing is left.
    void Drain();
    void Close();

private:
    long m_Id = 0;
    uint32_t m_MessageSize = 0;
};

// Sends a zero-terminated text (length including the zero), without waiting
// unless a wait is given.
int SendText(CQueuePort& port, const char* text, bool urgent, int waitMs = CQueuePort::kNoWait);
// Receives a text of at most 79 characters; false on time-out.
bool ReceiveText(CQueuePort& port, char* buffer, size_t size, int waitMs);

// The 28-byte service message: parameter at 0, type at 24.
struct SServiceMsg {
    static constexpr size_t kSize = 28;
    enum EType { eTraceEvent = 0, eDiagRequest = 1, eErrorRecords = 2, eMemStatistics = 3 };
    int32_t parameter = 0;
    int32_t type = 0;
    void Encode(uint8_t* out) const;
    bool Decode(const uint8_t* in, size_t size);
};

} // namespace ServiceSystem

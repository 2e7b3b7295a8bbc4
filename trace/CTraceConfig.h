#pragma once
// The shared trace configuration "/shared/CTraceConfig" (8217 bytes, shared
// with the other processes of the relay), read and written field by field:
//
//   0-7    start time (64-bit UTC time stamp, 0 = none)
//   8      start after reboot (0 or 1)
//   9-16   stop time (64-bit UTC time stamp, 0 = none)
//   17-20  duration in seconds (0 = none)
//   21-24  trace state (0 INITIAL, 1 READY, 2 ACTIVATED, 3 RUNNING, 4 FINISHED)
//   25-    2048 words with a 2-bit entry per trace id: id n lies in word
//          n / 16 at bits 2 * (n mod 16) and the next one
//
// The view does not own the memory; a null view reads as INITIAL and ignores writes.
#include <cstdint>

namespace ServiceSystem {

enum ETraceState : int32_t {
    eTraceInitial = 0,
    eTraceReady = 1,
    eTraceActivated = 2,
    eTraceRunning = 3,
    eTraceFinished = 4,
};

enum ETraceEntry : uint32_t {
    eEntryOff = 0,
    eEntryStartPoint = 1,
    eEntryStopPoint = 2,
    eEntryTraced = 3,
};

const char* TraceStateName(int32_t state);

class CTraceConfig {
public:
    static constexpr uint32_t kSize = 8217;
    static constexpr uint32_t kEntryWords = 2048;
    static constexpr int32_t kMaxTraceId = 32767;

    explicit CTraceConfig(uint8_t* region = nullptr) : m_Region(region) {}
    void Attach(uint8_t* region) { m_Region = region; }
    bool IsValid() const { return m_Region != nullptr; }

    uint64_t GetStartTime() const;
    void SetStartTime(uint64_t t);
    bool GetStartAfterReboot() const;
    void SetStartAfterReboot(bool on);
    uint64_t GetStopTime() const;
    void SetStopTime(uint64_t t);
    uint32_t GetDuration() const;
    void SetDuration(uint32_t seconds);
    int32_t GetState() const;
    void SetState(int32_t state);

    // Entry of a trace id; 0 for ids outside 0..32767.
    uint32_t GetEntry(int32_t traceId) const;
    // ORs the entry in (a start point that is also traced becomes 3). Ids
    // above 32768 are reported (2219); 32768 is ignored. False when not stored.
    bool AddEntry(int32_t traceId, uint32_t entry);

    // State READY, all entries off, no start or stop time, no duration.
    void Reset();

private:
    uint32_t Word(uint32_t index) const;
    void SetWord(uint32_t index, uint32_t value);

    uint8_t* m_Region;
};

} // namespace ServiceSystem

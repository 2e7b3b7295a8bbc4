#pragma once
// One trace message (161 bytes on the trace queue "/TraceMQ1"):
//
//   0-59     payload: a text (59 characters and a zero) or up to five
//            arguments of 12 bytes (8-byte value, 32-bit type)
//   60-63    trace id
//   64-67    id of the task that built the message
//   68-147   location (79 characters and a zero)
//   148-151  number of arguments (1 for a text)
//   152      text flag
//   153-160  64-bit UTC time stamp
//
// The message is built on the caller's stack and encoded field by field.
#include <cstddef>
#include <cstdint>

namespace ServiceSystem {

enum ETraceArgType : int32_t {
    eArgInt32 = 1,
    eArgUInt32 = 2,
    eArgDouble = 3,
    eArgFloat = 4,
    eArgInt64 = 5,
    eArgUInt64 = 6,
};

struct STraceArg {
    uint64_t value = 0;   // 32-bit values and floats in the low four bytes
    int32_t type = 0;
};

struct STraceMsg {
    static constexpr size_t kSize = 161;
    static constexpr size_t kTextSize = 60;
    static constexpr size_t kLocationSize = 80;
    static constexpr uint32_t kMaxArgs = 5;

    STraceMsg(int32_t traceId = 0, const char* location = nullptr);

    // Refused (2220) when the message has a text or arguments already.
    bool SetText(const char* text);
    bool AddInt32(int32_t v);
    bool AddUInt32(uint32_t v);
    bool AddDouble(double v);
    bool AddFloat(float v);
    bool AddInt64(int64_t v);
    bool AddUInt64(uint64_t v);
    // A null location becomes "unknown".
    void SetLocation(const char* location);
    // Writes the message as one line to the host text trace "Trace".
    void Print() const;

    void Encode(uint8_t* out) const;
    bool Decode(const uint8_t* in, size_t size);

    const char* Text() const { return m_Text; }
    int32_t ArgInt32(uint32_t i) const { return static_cast<int32_t>(static_cast<uint32_t>(m_Args[i].value)); }
    uint32_t ArgUInt32(uint32_t i) const { return static_cast<uint32_t>(m_Args[i].value); }
    float ArgFloat(uint32_t i) const;
    double ArgDouble(uint32_t i) const;

    bool m_IsText = false;
    char m_Text[kTextSize] = {};
    STraceArg m_Args[kMaxArgs];
    int32_t m_TraceId = 0;
    int32_t m_TaskId = 0;
    char m_Location[kLocationSize] = {};
    uint32_t m_ArgCount = 0;
    uint64_t m_TimeStamp = 0;

private:
    bool AddArg(uint64_t value, int32_t type, int errorId);
};

// Current 64-bit UTC time stamp (seconds in the high word, fraction and
// quality in the low word) and the calling task's id, as trace messages carry them.
uint64_t TraceTimeNow();
int32_t TraceTaskId();
// Name of a task for the trace line; "unknown" when it has none.
void TraceTaskName(int32_t taskId, char* buffer, size_t size);

} // namespace ServiceSystem

#pragma once
// Trace points: a place in the code with a numeric trace id. While a trace
// session is active (the process-wide trace-active flag) and the id is
// enabled in the shared configuration, the point posts a trace message.
// While no session is active a trace point costs one test of the flag.
#include <atomic>
#include <cstdint>

namespace ServiceSystem {

// Set when a trace session is activated, cleared when tracing stops.
extern std::atomic<uint8_t> g_TraceActive;

// A trace point with a text (at most 59 characters are kept).
void TracePointText(int32_t traceId, const char* location, const char* text);
// A trace point with up to five signed or unsigned 32-bit numbers.
void TracePointInts(int32_t traceId, const char* location, int count, const int32_t* values);
void TracePointUInts(int32_t traceId, const char* location, int count, const uint32_t* values);

inline bool TraceActive() { return g_TraceActive.load(std::memory_order_relaxed) != 0; }

} // namespace ServiceSystem

#define DARU_TRACE_TEXT(id, location, text)                          \
    do {                                                             \
        if (::ServiceSystem::TraceActive())                          \
            ::ServiceSystem::TracePointText((id), (location), (text)); \
    } while (0)

#define DARU_TRACE_INTS(id, location, ...)                                          \
    do {                                                                            \
        if (::ServiceSystem::TraceActive()) {                                       \
            const int32_t daruTraceValues_[] = {__VA_ARGS__};                       \
            ::ServiceSystem::TracePointInts((id), (location),                       \
                static_cast<int>(sizeof daruTraceValues_ / sizeof(int32_t)), daruTraceValues_); \
        }                                                                           \
    } while (0)

#define DARU_TRACE_UINTS(id, location, ...)                                         \
    do {                                                                            \
        if (::ServiceSystem::TraceActive()) {                                       \
            const uint32_t daruTraceValues_[] = {__VA_ARGS__};                      \
            ::ServiceSystem::TracePointUInts((id), (location),                      \
                static_cast<int>(sizeof daruTraceValues_ / sizeof(uint32_t)), daruTraceValues_); \
        }                                                                           \
    } while (0)

// Traces of the mapping at an IEC8 trace level (signals 48 to 51 of
// "tIEC8"): a trace of level n is printed only while the level is n or
// above. Level 0 traces print always and use TracePrintf directly. The
// arguments are not evaluated while the level is off, so the per-report
// traces cost nothing on the report path.
#pragma once

#include "CallError.h"
#include "MmsCppApi.h"

#define IEC8_TRACE(level, ...)                                         \
    do {                                                               \
        if (MmsCppApi_TraceEnabled(level)) TracePrintf(__VA_ARGS__);   \
    } while (0)

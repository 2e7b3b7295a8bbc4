// Conversion of millisecond time-outs to clock ticks: ms x ticks per second /
// 1000, rounding down; -1 (for ever) stays -1.
#pragma once

namespace General {
int MsToTicks(int ms);
}  // namespace General

#pragma once
// The process's error report (printf-style message; response 0 log only,
// 1 reboot, 6 fallback; severities 50, 100, 200).
void CallError(int errorId, int response, int severity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

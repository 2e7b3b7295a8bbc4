// Records error reports for tests that run without the runtime library.
#include <cstdarg>
#include <cstdio>
#include "ErrorReportApi.h"
int g_lastErrorId = -1;
void CallError(int errorId, int, int, const char*, ...) { g_lastErrorId = errorId; }

#pragma once
// Error report of the process, as the message framework uses it.
#include "ErrorReportApi.h"

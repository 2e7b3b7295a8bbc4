#pragma once
// Error report of the process, as tracing uses it.
#include "ErrorReportApi.h"

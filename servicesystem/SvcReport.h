#pragma once
// Error report of the process, as the service system uses it.
#include "ErrorReportApi.h"

#pragma once
// The error sink interface of the process's error report.
#include "CallError.h"

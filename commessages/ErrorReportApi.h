#pragma once
// The process's error report and its error sink.
#include "CallError.h"

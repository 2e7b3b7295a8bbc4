// Lines of the communication start: each goes to the trace (and with it to
// the start-up trace copy) and into the Com log.
#pragma once

namespace KOR_COM::ModBase {

void StartLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace KOR_COM::ModBase

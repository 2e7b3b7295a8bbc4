// Pipe devices: named, message-oriented, bounded (nMessages of at most nBytes
// each). Open the name with open(); each write is one message, each read takes
// one message; ioctl FIONMSGS gives the number queued; usable in select.
#pragma once

#include "Types.h"

namespace Platform {

STATUS pipeDevCreate(const char* name, int nMessages, int nBytes);
// force: delete even while descriptors are open (their reads then fail).
STATUS pipeDevDelete(const char* name, bool force);

}  // namespace Platform

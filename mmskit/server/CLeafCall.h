// One primitive leaf of a Read or Write, handed to the leaf function bound
// to the leaf's runtime element. The function completes it exactly once with
// CMmsServer::LeafDone, at once or later (the call stays valid until then).
#pragma once

#include "CVmd.h"

#include <cstdint>
#include <span>
#include <string>

namespace MmsKit::Server {

class CMmsServer;

struct CLeafCall {
    CMmsServer* server = nullptr;
    int connection = -1;
    bool write = false;
    SVariable* variable = nullptr;
    // The accessed name as the client gave it: domain ("" at VMD scope) and
    // item with its "$" path, e.g. "CSWI1$CO$Pos$Oper".
    std::string domain;
    std::string item;
    std::size_t element = 0;                 // index of the leaf's runtime element
    const SRuntimeElement* rt = nullptr;     // that element (rtRef is the program's mapping)
    std::uint8_t* data = nullptr;            // read: where the value lives in variable memory
    const std::uint8_t* written = nullptr;   // write: the new value in the leaf's memory form
    std::size_t leafCount = 0;               // primitive leaves of the accessed variable
    // The runtime elements of those leaves, in the order they are handed
    // out (an array's element once per entry); empty when not known.
    std::span<const std::size_t> accessedLeaves;
    int errorCode = 0;                       // DataAccessError, set before a failed LeafDone
    void* owner = nullptr;                   // the kit's pending request
    bool done = false;
};

} // namespace MmsKit::Server

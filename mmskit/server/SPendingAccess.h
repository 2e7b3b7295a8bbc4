// A Read or Write waiting for its leaf functions.
#pragma once

#include "CLeafCall.h"
#include "Services.h"

#include <memory>
#include <vector>

namespace MmsKit::Server {

struct CMmsServer::SPendingAccess {
    int conn = -1;
    std::uint32_t generation = 0;
    std::uint32_t invokeId = 0;
    bool write = false;
    bool orphaned = false;
    std::size_t open = 0;                       // leaves not yet done
    struct SItem {
        SVariable* variable = nullptr;
        std::size_t element = 0;
        std::int32_t shift = 0;
        std::int32_t rangeCount = -1;           // elements of an index range, -1 none
        int error = -1;                         // DataAccessError, -1 none
        std::vector<std::uint8_t> scratch;      // write: decoded new value
        std::string domain, item;               // accessed name
        std::vector<std::size_t> leafElements;  // runtime element of each primitive leaf
    };
    std::vector<SItem> items;
    std::vector<std::unique_ptr<CLeafCall>> leaves;
    std::vector<std::size_t> leafItem;          // item of each leaf
    bool started = false;                       // all leaves handed out
    // Data-set scan (no association): called instead of sending a response.
    CMmsServer::ScanMember scanMember;
    std::function<void()> scanDone;
};

} // namespace MmsKit::Server

#pragma once
// Builds the MMS object directory file (IEC8ParDB) of an IED from its SCL
// document with the module's own builder and writer, and writes it where the
// main board publishes it ("/main/hd/cfg/IEC8ParDB_<ap>.bin"). The platform
// slots must be bound (Host::BindInProcess) and the schema factory installed.
#include <cstdint>
#include <string>
#include <vector>

#include "CObjectDirectoryBuilder.h"

namespace Orvanta::Korvelan::Scl {
class CNode;
}

namespace Iec8Build {

struct SResult {
    std::string file;             // module path of the file written
    std::string accessPointName;  // the served access point's own name
    std::string portLetter;       // the module port the file is for
    std::string summary;          // one line: edition, domains, variables ...
    // One line per logical node the build left out: "D/LN: reason".
    std::vector<std::string> droppedNodes;
    // One line per report control block left out: "D/LN$BR$name: reason".
    std::vector<std::string> droppedBlocks;
};

// A data object taken out of its LNodeType because the object directory
// has no MMS type for it (a CDC outside its table, an array length whose
// source is missing): the directory would give its whole node no variable.
struct SObjectLeftOut {
    std::string lnType;  // the LNodeType's id
    std::string name;    // the DO's name
    std::string reason;  // "DOType T_VSD: it is of CDC VSD, ..."
};
std::vector<SObjectLeftOut> LeaveOutObjectsWithoutMmsType(Orvanta::Korvelan::Scl::CNode* dataTypeTemplates,
                                                          std::uint32_t edition);

// 0, or -1 with the reason in error.
int BuildIec8ParDb(Orvanta::Korvelan::Scl::CNode* root, const MMS::SBuildOptions& options, SResult& result,
                   std::string& error);

}  // namespace Iec8Build

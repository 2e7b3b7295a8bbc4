#include "Iec8Build.h"

#include <sstream>

#include "CIEC8ParDB.h"
#include "IoLib.h"

namespace Iec8Build {

int BuildIec8ParDb(Orvanta::Korvelan::Scl::CNode* root, const MMS::SBuildOptions& options, SResult& result,
                   std::string& error)
{
    if (root == nullptr) {
        error = "no SCL root element";
        return -1;
    }
    MMS::CObjectDirectoryBuilder builder;
    if (builder.DoMapping(root, options) != 0) {
        error = builder.GetError();
        return -1;
    }
    result.accessPointName = builder.GetAccessPointName();
    result.portLetter = builder.GetPortLetter();
    result.file = MMS::CObjectDirectoryBuilder::FileNameForAccessPoint(result.portLetter);
    Platform::mkdir("/main/hd/cfg");
    if (MMS::CIEC8ParDB::WriteAll(result.file.c_str(), builder.GetImage()) != 0) {
        error = result.file + " could not be written (see the report above)";
        return -1;
    }
    const MMS::SIec8ParDbImage& im = builder.GetImage();
    std::ostringstream s;
    s << result.file << ": edition " << im.edition << ", " << im.lds.size() << " domains, " << im.lnInsts.size()
      << " variables, " << im.lnTypes.size() << " types, " << im.dataSets.size() << " data sets, " << im.rcbs.size()
      << " report control blocks, " << im.goCbs.size() << " GOOSE control blocks, " << im.mappingEntries.size()
      << " mapping entries";
    result.summary = s.str();
    result.droppedNodes.clear();
    for (const auto& d : builder.GetDroppedNodes()) result.droppedNodes.push_back(d.domain + "/" + d.name + ": " + d.reason);
    result.droppedBlocks.clear();
    for (const auto& d : builder.GetDroppedBlocks()) result.droppedBlocks.push_back(d.domain + "/" + d.name + ": " + d.reason);
    return 0;
}

}  // namespace Iec8Build

#include "Iec8Build.h"

#include <map>
#include <sstream>

#include "CIEC8ParDB.h"
#include "CNode.h"
#include "IoLib.h"

namespace Iec8Build {

std::vector<SObjectLeftOut> LeaveOutObjectsWithoutMmsType(Orvanta::Korvelan::Scl::CNode* templates,
                                                          std::uint32_t edition)
{
    using Orvanta::Korvelan::Scl::CNode;
    const auto children = Orvanta::Korvelan::Scl::XclChildrenNamed;
    const auto attr = Orvanta::Korvelan::Scl::XclAttributeText;
    std::map<std::string, std::string> why;  // DOType id -> reason, empty when it has a type
    for (CNode* t : children(templates, "DOType"))
        why.emplace(attr(t, "id"), MMS::CObjectDirectoryBuilder::WhyNoMmsType(t, edition));
    std::vector<SObjectLeftOut> out;
    for (CNode* lnType : children(templates, "LNodeType")) {
        for (CNode* d : children(lnType, "DO")) {
            auto it = why.find(attr(d, "type"));
            if (it == why.end() || it->second.empty()) continue;
            out.push_back({attr(lnType, "id"), attr(d, "name"),
                           "DOType " + it->first + ": " + it->second + " (the MMS server cannot serve it)" +
                               Orvanta::Korvelan::Scl::XclLineNote(d)});
            lnType->DeleteChildNode(d);
        }
    }
    return out;
}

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

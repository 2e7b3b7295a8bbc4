// iec8build: builds the MMS object directory file (IEC8ParDB) of an IED from
// its SCL file and publishes it below a run directory as the main board does:
//
//   iec8build --run <dir> [--ied <name>] [--ap <access point>] [--port <N|F|J|P|E>]
//             [--edition 1|2] [--compkey <n>] <scl-file>
//
// writes <dir>/main/hd/cfg/IEC8ParDB_<port>.bin. README.md beside this file
// says how the directory is formed. Exit status: 0 written, 1 the SCL file,
// the build or the write failed, 2 usage.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "DttBuild.h"
#include "Iec8Build.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

int Usage()
{
    std::cerr << "usage: iec8build --run <dir> [--ied <name>] [--ap <access point>] [--port <N|F|J|P|E>] "
                 "[--edition 1|2] [--compkey <n>] <scl-file>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string run;
    std::string sclFile;
    MMS::SBuildOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--run" && value) {
            run = argv[++i];
        } else if (a == "--ied" && value) {
            options.iedName = argv[++i];
        } else if (a == "--ap" && value) {
            options.accessPointName = argv[++i];
        } else if (a == "--port" && value) {
            options.portLetter = argv[++i];
        } else if (a == "--edition" && value) {
            const std::string e = argv[++i];
            if (e != "1" && e != "2") return Usage();
            options.edition = static_cast<std::uint32_t>(std::stoul(e));
        } else if (a == "--compkey" && value) {
            options.compKey = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (sclFile.empty() && !a.empty() && a[0] != '-') {
            sclFile = a;
        } else {
            return Usage();
        }
    }
    if (run.empty() || sclFile.empty()) return Usage();

    InstallSchemaElementFactory();
    std::ifstream in(sclFile, std::ios::binary);
    if (!in) {
        std::cerr << "iec8build: cannot read " << sclFile << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    Host::SHostSettings settings;
    settings.runDirectory = run;
    settings.consoleEcho = false;
    settings.systemTimeThread = false;
    Host::BindInProcess(settings);

    CDocument document;
    if (document.ReadXmlString(text.str()) != XCL_OK || document.GetRootElement() == nullptr) {
        std::cerr << "iec8build: " << sclFile << " is not a readable SCL document\n";
        return 1;
    }
    // What an engineering tool does before it builds, as the simulated main
    // board does: repeated types once, Struct attributes without a type and
    // data objects without MMS types left out (their nodes stay).
    CNode* root = document.GetRootElement();
    std::vector<std::string> notes, leftOut;
    DttBuild::TidyTemplates(DttBuild::FindDataTypeTemplates(root), notes, leftOut);
    const std::uint16_t versionId = CNameIdConverter::GetInstance()->GetNameId("version");
    const std::string version = versionId != 0 && root->HasAttribute(versionId) ? root->GetAttribute(versionId).ToString() : "";
    const std::uint32_t edition = options.edition != 0 ? options.edition : std::atoi(version.c_str()) >= 2007 ? 2 : 1;
    for (const Iec8Build::SObjectLeftOut& o :
         Iec8Build::LeaveOutObjectsWithoutMmsType(DttBuild::FindDataTypeTemplates(root), edition))
        leftOut.push_back("data object " + o.name + " of LNodeType " + o.lnType + ": " + o.reason);
    for (const std::string& n : notes) std::cout << "iec8build: " << n << "\n";
    for (const std::string& l : leftOut) std::cout << "iec8build: left out: " << l << "\n";
    Iec8Build::SResult result;
    std::string error;
    if (Iec8Build::BuildIec8ParDb(root, options, result, error) != 0) {
        std::cerr << "iec8build: " << error << "\n";
        return 1;
    }
    std::cout << "iec8build: " << result.summary << "\n";
    for (const std::string& d : result.droppedNodes) std::cout << "iec8build: logical node left out: " << d << "\n";
    for (const std::string& d : result.droppedBlocks) std::cout << "iec8build: report control block left out: " << d << "\n";
    return 0;
}

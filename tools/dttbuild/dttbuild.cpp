// dttbuild: builds "DttDB.bin" and "ETDB.bin" from the data type templates of
// an SCL file with the module's own builder and packer, and publishes them
// below a run directory as the main board does:
//
//   dttbuild --run <dir> <scl-file>
//
// writes <dir>/main/ram/cfg/DttDB.bin, <dir>/main/hd/cfg/ETDB.bin and
// <dir>/main/ram/cfg/DttDB.ids (the texts of the string ids this run
// assigned itself, one "id<TAB>text" per line, for readers of the files).
// A type repeated with the same content is taken once, and a Struct
// attribute without a type is left out; each is said on standard output.
// Exit status: 0 done, 1 the SCL file or the build failed, 2 usage.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CDocument.h"
#include "DttBuild.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

int Usage() {
  std::cerr << "usage: dttbuild --run <dir> <scl-file>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string run;
  std::string sclFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--run" && i + 1 < argc) {
      run = argv[++i];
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
    std::cerr << "dttbuild: cannot read " << sclFile << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  CDocument document;
  if (document.ReadXmlString(text.str()) != XCL_OK) {
    std::cerr << "dttbuild: " << sclFile << " is not a readable SCL document\n";
    return 1;
  }
  CNode* templates = DttBuild::FindDataTypeTemplates(document.GetRootElement());
  if (templates == nullptr) {
    std::cerr << "dttbuild: " << sclFile << " has no DataTypeTemplates\n";
    return 1;
  }

  Host::SHostSettings settings;
  settings.runDirectory = run;
  settings.consoleEcho = false;
  settings.systemTimeThread = false;
  Host::BindInProcess(settings);

  std::vector<std::string> notes, leftOut;
  DttBuild::TidyTemplates(templates, notes, leftOut);
  for (const std::string& n : notes) std::cout << "dttbuild: " << n << "\n";
  for (const std::string& l : leftOut) std::cout << "dttbuild: left out: " << l << "\n";
  std::string error;
  if (DttBuild::BuildDttFiles(templates, error) != 0) {
    std::cerr << "dttbuild: " << sclFile << ": " << error << "\n";
    return 1;
  }
  return 0;
}

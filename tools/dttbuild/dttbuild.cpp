// dttbuild: builds "DttDB.bin" and "ETDB.bin" from the data type templates of
// an SCL file with the module's own builder and packer, and publishes them
// below a run directory as the main board does:
//
//   dttbuild --run <dir> <scl-file>
//
// writes <dir>/main/ram/cfg/DttDB.bin, <dir>/main/hd/cfg/ETDB.bin and
// <dir>/main/ram/cfg/DttDB.ids (the texts of the string ids this run
// assigned itself, one "id<TAB>text" per line, for readers of the files).
// Exit status: 0 done, 1 the SCL file or the build failed, 2 usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "CDTT_DataProcessor.h"
#include "CDTT_Startup.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "CStringIdConverter.h"
#include "InProcessHost.h"
#include "SchemaClasses.h"
#include "SchemaFactory.h"
#include "Stdio.h"

using namespace Orvanta::Korvelan::Scl;
using FirmwareBase::CDTT_DataProcessor;
using FirmwareBase::CDTT_Startup;
using FirmwareBase::CEnumTypeDB;

namespace {

int Usage() {
  std::cerr << "usage: dttbuild --run <dir> <scl-file>\n";
  return 2;
}

// Texts of the dynamic ids (negative, assigned by this process).
bool WriteIds(const char* path) {
  Platform::FILE* file = Platform::fopen(path, "w");
  if (file == nullptr) return false;
  CStringIdConverter* ids = CStringIdConverter::GetInstance();
  for (std::int32_t id = -1;; --id) {
    const char* text = ids->GetBufferFromStringId(id);
    if (text == nullptr) break;
    Platform::fprintf(file, "%d\t%s\n", id, text);
  }
  return Platform::fclose(file) == 0;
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
  auto* scl = dynamic_cast<CSclSCL*>(document.GetRootElement());
  CNode* templates = scl != nullptr ? scl->GetDataTypeTemplates() : nullptr;
  if (templates == nullptr) {
    std::cerr << "dttbuild: " << sclFile << " has no DataTypeTemplates\n";
    return 1;
  }

  Host::SHostSettings settings;
  settings.runDirectory = run;
  settings.consoleEcho = false;
  settings.systemTimeThread = false;
  Host::BindInProcess(settings);

  CDTT_Startup* startup = CDTT_Startup::GetInstance();
  int failures = 0;
  // Types are added as the builder expects them: every DAType, then every
  // DOType; the enumeration types go to their own database.
  for (std::uint32_t classId : {119u, 118u, 120u}) {
    for (int i = 0; i < templates->GetChildCount(); ++i) {
      CNode* child = templates->GetChild(i);
      if (child == nullptr || !child->IsKindOf(classId)) continue;
      int r = classId == 119u   ? startup->AddDATypeNode(child)
              : classId == 118u ? startup->AddDOTypeNode(child)
                                : startup->AddEnumTypeNode(child);
      if (r != 0) ++failures;
    }
  }
  if (failures != 0) {
    std::cerr << "dttbuild: " << failures << " type(s) of " << sclFile << " refused (see the reports above)\n";
    return 1;
  }
  if (startup->PackToSharedData() != 0 || CDTT_DataProcessor::GetInstance()->WriteFile(CDTT_DataProcessor::kFileName) != 0) {
    std::cerr << "dttbuild: the data type tree database could not be built\n";
    return 1;
  }
  if (CEnumTypeDB::GetInstance()->Finalize(CEnumTypeDB::kFileName) != 0) {
    std::cerr << "dttbuild: the enumeration types could not be written\n";
    return 1;
  }
  if (!WriteIds("/main/ram/cfg/DttDB.ids")) {
    std::cerr << "dttbuild: the string-id list could not be written\n";
    return 1;
  }
  return 0;
}

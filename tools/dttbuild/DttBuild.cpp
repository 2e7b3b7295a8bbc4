#include "DttBuild.h"

#include <cstdint>

#include "CDTT_DataProcessor.h"
#include "CDTT_Startup.h"
#include "CEnumTypeDB.h"
#include "CStringIdConverter.h"
#include "IoLib.h"
#include "SchemaClasses.h"
#include "Stdio.h"

using namespace Orvanta::Korvelan::Scl;
using FirmwareBase::CDTT_DataProcessor;
using FirmwareBase::CDTT_Startup;
using FirmwareBase::CEnumTypeDB;

namespace DttBuild {
namespace {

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

CNode* FindDataTypeTemplates(CNode* root) {
  auto* scl = dynamic_cast<CSclSCL*>(root);
  return scl != nullptr ? scl->GetDataTypeTemplates() : nullptr;
}

int BuildDttFiles(CNode* templates, std::string& error) {
  if (templates == nullptr) {
    error = "no DataTypeTemplates";
    return -1;
  }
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
    error = std::to_string(failures) + " type(s) refused (see the reports above)";
    return -1;
  }
  Platform::mkdir("/main/ram/cfg");
  Platform::mkdir("/main/hd/cfg");
  if (startup->PackToSharedData() != 0 ||
      CDTT_DataProcessor::GetInstance()->WriteFile(CDTT_DataProcessor::kFileName) != 0) {
    error = "the data type tree database could not be built";
    return -1;
  }
  if (CEnumTypeDB::GetInstance()->Finalize(CEnumTypeDB::kFileName) != 0) {
    error = "the enumeration types could not be written";
    return -1;
  }
  if (!WriteIds("/main/ram/cfg/DttDB.ids")) {
    error = "the string-id list could not be written";
    return -1;
  }
  return 0;
}

}  // namespace DttBuild

#pragma once
// Builds "DttDB.bin" and "ETDB.bin" from the data type templates of an SCL
// document with the module's own builder and packer, and writes them where
// the main board publishes them ("/main/ram/cfg/DttDB.bin",
// "/main/hd/cfg/ETDB.bin") together with "/main/ram/cfg/DttDB.ids" (the
// texts of the string ids this process assigned itself, one "id<TAB>text"
// per line, for readers of the files). The platform slots must be bound
// (Host::BindInProcess) and the schema factory installed.
#include <string>

namespace Orvanta::Korvelan::Scl {
class CNode;
}

namespace DttBuild {

// 0, or -1 with the reason in error.
int BuildDttFiles(Orvanta::Korvelan::Scl::CNode* dataTypeTemplates, std::string& error);

// The DataTypeTemplates element of an SCL root, or null.
Orvanta::Korvelan::Scl::CNode* FindDataTypeTemplates(Orvanta::Korvelan::Scl::CNode* root);

}  // namespace DttBuild

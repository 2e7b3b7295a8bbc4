#pragma once
// Builds "DttDB.bin" and "ETDB.bin" from the data type templates of an SCL
// document with the module's own builder and packer, and writes them where
// the main board publishes them ("/main/ram/cfg/DttDB.bin",
// "/main/hd/cfg/ETDB.bin") together with "/main/ram/cfg/DttDB.ids" (the
// texts of the string ids this process assigned itself, one "id<TAB>text"
// per line, for readers of the files). The platform slots must be bound
// (Host::BindInProcess) and the schema factory installed.
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::Korvelan::Scl {
class CNode;
}

namespace DttBuild {

// 0, or -1 with the reason in error.
int BuildDttFiles(Orvanta::Korvelan::Scl::CNode* dataTypeTemplates, std::string& error);

// A DOType or DAType that the data type tree cannot store: over its size
// limit (1027 bytes for a type or an array), an array of more than 256
// elements, nested more than 7 levels deep, or built on such a type.
struct SRefusedType {
    std::string id;
    bool doType = false;
    std::uint32_t size = 0;  // bytes, when the size is what refuses it
    std::string reason;      // "takes 1188 bytes, more than 1027", "its DAType X ..."
    std::uint32_t line = 0;  // the type's line in the SCL text (0: none)
};

// The types of the templates that BuildDttFiles would refuse, with the
// builder's own sizes and limits, in document order. DAs of FC CO are
// not stored and do not count.
std::vector<SRefusedType> TypesBeyondLimits(Orvanta::Korvelan::Scl::CNode* dataTypeTemplates);

// Tidies the templates as an engineering tool does before it builds: a
// DOType, DAType or EnumType defined again with the id and the content of
// an earlier one is taken once (one line in notes), and a DA or BDA of bType
// Struct whose type is missing or names no DAType is taken out (one line in
// leftOut); the whole file is not refused for either.
void TidyTemplates(Orvanta::Korvelan::Scl::CNode* dataTypeTemplates, std::vector<std::string>& notes,
                   std::vector<std::string>& leftOut);

// The DataTypeTemplates element of an SCL root, or null.
Orvanta::Korvelan::Scl::CNode* FindDataTypeTemplates(Orvanta::Korvelan::Scl::CNode* root);

}  // namespace DttBuild

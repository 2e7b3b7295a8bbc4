#include "DttTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "CDTT_DataProcessor.h"
#include "CDTT_Packer.h"
#include "CDTT_Startup.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "CStringIdConverter.h"
#include "DttRecords.h"
#include "InProcessHost.h"
#include "SchemaClasses.h"
#include "SchemaFactory.h"
#include "SharedData.h"

namespace DttTest {

using namespace Orvanta::Korvelan::Scl;

namespace {
class CHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InstallSchemaElementFactory();
    Host::BindInProcess(Host::SHostSettings::ForTests());
  }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CHostEnvironment);

// Deletes the named region when it exists (its memory stays valid).
void RemoveRegion(const char* name) {
  void* address = nullptr;
  const Platform::SD_ID id = Platform::sdOpen(name, 0, 0, 0, 0, Platform::SD_ATTR_RW, &address);
  if (id != 0) {
    EXPECT_EQ(Platform::sdDelete(id, 0), Platform::OK) << name;
  }
}
}  // namespace

std::string RunDirectory() { return Host::BindInProcess().RunDirectory(); }

std::string DataPath(const std::string& name) { return std::string(DTT_TEST_DATA_DIR) + "/" + name; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string dir = path.substr(0, path.find_last_of('/'));
  std::string command = "mkdir -p '" + dir + "'";
  if (std::system(command.c_str()) != 0) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string HostFile(const std::string& modulePath) { return RunDirectory() + modulePath; }

std::uint32_t Sid(const char* text) {
  return static_cast<std::uint32_t>(CStringIdConverter::GetInstance()->GetSclStringId(text));
}

bool FeedBuilder(CDocument& document, const std::string& sclFile, bool withEnums) {
  if (document.ReadXmlString(ReadText(sclFile)) != XCL_OK) return false;
  auto* scl = dynamic_cast<CSclSCL*>(document.GetRootElement());
  if (scl == nullptr || scl->GetDataTypeTemplates() == nullptr) return false;
  CNode* templates = scl->GetDataTypeTemplates();
  FirmwareBase::CDTT_Startup* startup = FirmwareBase::CDTT_Startup::GetInstance();
  FirmwareBase::CDTT_Packer::GetInstance()->Clear();  // the types of an earlier test are not this one's
  bool ok = true;
  for (std::uint32_t pass : {119u, 118u, 120u}) {
    for (int i = 0; i < templates->GetChildCount(); ++i) {
      CNode* child = templates->GetChild(i);
      if (child == nullptr || !child->IsKindOf(pass)) continue;
      if (pass == 119u) ok = startup->AddDATypeNode(child) == 0 && ok;
      if (pass == 118u) ok = startup->AddDOTypeNode(child) == 0 && ok;
      if (pass == 120u && withEnums) ok = startup->AddEnumTypeNode(child) == 0 && ok;
    }
  }
  return ok;
}

std::vector<std::uint8_t> PackToFileImage() {
  std::vector<std::uint8_t> file;
  if (FirmwareBase::CDTT_Packer::GetInstance()->BuildFileImage(file) != 0) file.clear();
  FirmwareBase::CDTT_Packer::GetInstance()->Clear();
  return file;
}

void ResetDataBases() {
  FirmwareBase::CDTT_Packer::GetInstance()->Clear();
  FirmwareBase::CDTT_DataProcessor::GetInstance()->Clear();
  FirmwareBase::CEnumTypeDB::GetInstance()->Clear();
  RemoveRegion(FirmwareBase::CDTT_DataProcessor::kRegionName);
  RemoveRegion(FirmwareBase::CEnumTypeDB::kDataRegionName);
}

}  // namespace DttTest

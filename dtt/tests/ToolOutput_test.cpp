// The databases the tool builds from an SCL file are what the module loads:
// the start-up step reads both files, and writing the database back gives
// the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CDTT_DataProcessor.h"
#include "CDTT_Startup.h"
#include "CEnumTypeDB.h"
#include "DttTestSupport.h"

using namespace FirmwareBase;
using namespace DttTest;

namespace {

// Each test leaves nothing loaded: the next start-up step reads its own files.
class DttToolOutput : public CDataBaseTest {};

TEST_F(DttToolOutput, ModuleLoadsWhatTheToolPublishesAndWritesTheSameFile) {
  const std::string command =
      std::string(DTTBUILD_PATH) + " --run '" + RunDirectory() + "' '" + DataPath("sample.scd") + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(CDTT_Startup::GetInstance()->ReadFileDB(), 0);
  EXPECT_GT(CEnumTypeDB::GetInstance()->GetTypeCount(), 0u);
  ASSERT_EQ(CDTT_DataProcessor::GetInstance()->WriteFile(), 0);
  const auto published = ReadBytes(HostFile(CDTT_DataProcessor::kFileName));
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(ReadBytes(HostFile(CDTT_DataProcessor::kWriteFileName)), published);
  EXPECT_EQ(DttBytes::U32(published.data()), 1u);
}

TEST_F(DttToolOutput, DamagedFilesFailTheStartUpStep) {
  const std::string command =
      std::string(DTTBUILD_PATH) + " --run '" + RunDirectory() + "' '" + DataPath("sample.scd") + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A cut enumeration file: the data type tree loads, the import fails, the step fails.
  auto etdb = ReadBytes(HostFile(CEnumTypeDB::kFileName));
  etdb.resize(etdb.size() - 3);
  WriteBytes(HostFile(CEnumTypeDB::kFileName), etdb);
  EXPECT_EQ(CDTT_Startup::GetInstance()->ReadFileDB(), -1);
  EXPECT_FALSE(CEnumTypeDB::GetInstance()->IsInitialised());
  EXPECT_EQ(CEnumTypeDB::GetInstance()->FindEnumType(Sid("T_Beh")), -1);
}

TEST_F(DttToolOutput, CorruptedDataTypeTreeFailsTheStartUpStep) {
  const std::string command =
      std::string(DTTBUILD_PATH) + " --run '" + RunDirectory() + "' '" + DataPath("sample.scd") + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto dtt = ReadBytes(HostFile(CDTT_DataProcessor::kFileName));
  DttBytes::Put32(dtt.data() + kFileHeaderSize, 0xFFFFFF00u);  // first DAI's block far outside the DAI data
  WriteBytes(HostFile(CDTT_DataProcessor::kFileName), dtt);
  EXPECT_EQ(CDTT_Startup::GetInstance()->ReadFileDB(), -1);
  EXPECT_FALSE(CDTT_DataProcessor::GetInstance()->IsLoaded());
}

}  // namespace

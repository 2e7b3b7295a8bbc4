// The enumeration file: what the producer exports the module imports; a
// damaged file is refused and every lookup fails afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "DttRecords.h"
#include "DttTestSupport.h"

using namespace FirmwareBase;
using namespace DttTest;

namespace {

class DttEnumTypes : public CDataBaseTest {};

std::vector<std::uint8_t> Exported() {
  static std::vector<std::uint8_t> s_File;
  if (s_File.empty()) {
    Orvanta::Korvelan::Scl::CDocument document;
    EXPECT_TRUE(FeedBuilder(document, DataPath("sample.scd"), true));
    EXPECT_EQ(CEnumTypeDB::GetInstance()->Finalize(), 0);
    s_File = ReadBytes(HostFile(CEnumTypeDB::kFileName));
  }
  return s_File;
}

TEST_F(DttEnumTypes, ImportsTheExportedFileAndRefusesDamagedOnes) {
  const std::vector<std::uint8_t> good = Exported();
  ASSERT_FALSE(good.empty());
  CEnumTypeDB* db = CEnumTypeDB::GetInstance();
  ASSERT_EQ(db->ImportDB(), 0);
  EXPECT_EQ(db->GetValueCount(Sid("T_Beh")), 5u);
  EXPECT_EQ(db->FindOrdByField(Sid("T_Beh"), 32, Sid("test")), 3);

  const std::size_t types = DttBytes::U32(good.data() + 5);
  struct SDamage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
  };
  const SDamage cases[] = {
      {"first marker", [](auto& b) { b[0] ^= 1; }},
      {"last marker", [](auto& b) { b.back() ^= 1; }},
      {"state 0", [](auto& b) { b[4] = 0; }},
      {"block size off by 4", [](auto& b) { DttBytes::Put32(b.data() + 25, DttBytes::U32(b.data() + 25) + 4); }},
      {"value count of a type too large",
       [types](auto& b) { DttBytes::Put32(b.data() + 29 + 4 * types + 13, 1000); }},
      {"cut", [](auto& b) { b.resize(b.size() / 2); }},
  };
  for (const SDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = good;
    c.apply(bytes);
    WriteBytes(HostFile(CEnumTypeDB::kFileName), bytes);
    EXPECT_EQ(db->ImportDB(), -1);
    EXPECT_FALSE(db->IsInitialised());
    std::uint32_t v = 0;
    EXPECT_EQ(db->GetFirstEnumValue(Sid("T_Beh"), 32, v, 1), -1);
    EXPECT_EQ(db->FindOrdByField(Sid("T_Beh"), 32, Sid("test")), kEnumNoOrd);
  }
  WriteBytes(HostFile(CEnumTypeDB::kFileName), good);
  EXPECT_EQ(db->ImportDB(), 0);
}

TEST_F(DttEnumTypes, CursorAttachesToAnFcPartRecord) {
  Orvanta::Korvelan::Scl::CDocument document;
  ASSERT_TRUE(FeedBuilder(document, DataPath("sample.scd"), false));
  std::vector<std::uint8_t> image = PackToFileImage();
  ASSERT_EQ(CDTT_DataProcessor::GetInstance()->AttachImage(image.data(), image.size()), 0);
  // T_INS's ST part: stVal, q, t = 16 bytes.
  alignas(4) std::uint8_t record[20 + 16] = {};
  DttBytes::Put32(record, Sid("T_INS"));
  DttBytes::Put32(record + 4, DTT_FC_PART);
  DttBytes::Put32(record + 12, 16);
  DttBytes::Put32(record + 16, Sid("ST"));
  CDTT_Access a;
  ASSERT_EQ(a.InitFromRecord(record), 0);
  ASSERT_GT(a.GotoPath(DTTPath(Sid("stVal"))), 0);
  ASSERT_EQ(a.SetInt32(99), 0);
  EXPECT_EQ(DttBytes::U32(record + 20), 99u);
  DttBytes::Put32(record + 12, 12);
  CDTT_Access b;
  EXPECT_EQ(b.InitFromRecord(record), -1);
}

}  // namespace

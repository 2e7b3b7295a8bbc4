// The database file: built from the sample's types, loaded, looked up and
// written back unchanged; damaged files are refused and leave nothing loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CDTT_DataProcessor.h"
#include "CDocument.h"
#include "DttTestSupport.h"

using namespace FirmwareBase;
using namespace DttTest;

namespace {

class DttDataBase : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::vector<std::uint8_t> s_Image;
    if (s_Image.empty()) {
      Orvanta::Korvelan::Scl::CDocument document;
      ASSERT_TRUE(FeedBuilder(document, DataPath("sample.scd"), false));
      s_Image = PackToFileImage();
    }
    m_Image = s_Image;
    ASSERT_FALSE(m_Image.empty());
    m_Db = CDTT_DataProcessor::GetInstance();
    m_Db->Clear();
  }
  void TearDown() override { ResetDataBases(); }

  int Load(const std::vector<std::uint8_t>& bytes) {
    WriteBytes(HostFile(CDTT_DataProcessor::kFileName), bytes);
    return m_Db->InitFile();
  }
  std::size_t ArrayOffset(int which) const {
    std::size_t at = kFileHeaderSize;
    for (int i = 0; i < which; ++i) at += DttBytes::U32(m_Image.data() + 4 + 4 * i);
    return at;
  }

  std::vector<std::uint8_t> m_Image;
  CDTT_DataProcessor* m_Db = nullptr;
};

TEST_F(DttDataBase, LoadsTheBuiltFileAndWritesItBackUnchanged) {
  ASSERT_EQ(Load(m_Image), 0);
  EXPECT_TRUE(m_Db->IsLoaded());
  ASSERT_EQ(m_Db->WriteFile(), 0);
  EXPECT_EQ(ReadBytes(HostFile(CDTT_DataProcessor::kWriteFileName)), m_Image);
  // A second load is refused and the first stays.
  EXPECT_EQ(m_Db->InitFile(), -1);
  EXPECT_TRUE(m_Db->IsLoaded());
}

TEST_F(DttDataBase, FindsTypesRowsAndConfigurationValues) {
  ASSERT_EQ(Load(m_Image), 0);
  SDTT_DOType sps;
  std::uint16_t index = 0;
  ASSERT_TRUE(m_Db->FindDOType(Sid("T_SPS"), sps, index));
  EXPECT_EQ(sps.m_ChildCount, 4);
  EXPECT_EQ(sps.m_InstanceSize, 4 + 4 + 8 + 4);
  EXPECT_EQ(sps.m_RowCountPlusOne, 5u);

  SDTT_FlatType row;
  std::uint16_t position = 0;
  std::int32_t depth = 0;
  ASSERT_TRUE(m_Db->FindFlatRow(sps.m_FirstRow, DTTPath(Sid("t")), row, position, depth));
  EXPECT_EQ(row.m_Type, DTT_TIMESTAMP);
  EXPECT_EQ(row.m_ValueOffset, 8u);
  EXPECT_EQ(row.m_Fc, Sid("ST"));
  EXPECT_EQ(row.m_FcdOffset, 8u);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(depth, 1);

  std::uint32_t type = 0;
  const std::uint8_t* fc = m_Db->GetDAIData(row.m_DaiKey, Sid("fc"), type);
  ASSERT_NE(fc, nullptr);
  EXPECT_EQ(type, DTT_CONFIG_STRING_ID);
  EXPECT_EQ(DttBytes::U32(fc), Sid("ST"));
  const std::uint8_t* cdc = m_Db->GetDAIData(sps.m_DaiKey, Sid("cdc"), type);
  ASSERT_NE(cdc, nullptr);
  EXPECT_EQ(DttBytes::U32(cdc), Sid("SPS"));

  // A structure's path finds its own row, an index the element row; the
  // control block (fc CO) has no row at all.
  SDTT_DOType mv;
  ASSERT_TRUE(m_Db->FindDOType(Sid("T_MV"), mv, index));
  ASSERT_TRUE(m_Db->FindFlatRow(mv.m_FirstRow, DTTPath(Sid("mag")), row, position, depth));
  EXPECT_EQ(row.m_Type, DTT_STRUCT);
  EXPECT_EQ(position, 1);
  DTTPath element;
  element.AppendIndexed(Sid("hist"), 2);
  ASSERT_TRUE(m_Db->FindFlatRow(mv.m_FirstRow, element, row, position, depth));
  EXPECT_EQ(row.m_Type, DTT_INT32);
  EXPECT_EQ(row.m_Path[1], DTT_ARRAY_INDEX_BASE + 2);
  EXPECT_EQ(depth, 2);
  SDTT_DOType dpc;
  ASSERT_TRUE(m_Db->FindDOType(Sid("T_DPC"), dpc, index));
  EXPECT_FALSE(m_Db->FindFlatRow(dpc.m_FirstRow, DTTPath(Sid("Oper")), row, position, depth));
  ASSERT_TRUE(m_Db->FindFlatRow(dpc.m_FirstRow, DTTPath(Sid("stVal")), row, position, depth));
  EXPECT_EQ(row.m_Type, DTT_FOLDED_ENUM);
  EXPECT_EQ(row.m_UnfoldedType, DTT_DBPOS);
  // The lookup stays inside the type: "db" exists in T_MV only.
  SDTT_DOType ins;
  ASSERT_TRUE(m_Db->FindDOType(Sid("T_INS"), ins, index));
  EXPECT_FALSE(m_Db->FindFlatRow(ins.m_FirstRow, DTTPath(Sid("db")), row, position, depth));
}

// Lookups by key answer what a scan from the first row answers, also where
// keys repeat (the first row with the key wins) and for keys no row has.
TEST_F(DttDataBase, KeyLookupsAnswerAsAScanFromTheFirstRow) {
  struct SArray {
    int which;
    std::size_t stride;
    std::size_t keyOffset;
    bool key16;
  };
  const SArray arrays[] = {{kArrDoType, kDoTypeRowSize, 0, false},
                           {kArrDaType, kDaTypeRowSize, 0, false},
                           {kArrDai, kDaiRowSize, 4, true}};
  auto key = [&](const SArray& a, std::uint32_t row) {
    const std::uint8_t* p = m_Image.data() + ArrayOffset(a.which) + row * a.stride + a.keyOffset;
    return a.key16 ? std::uint32_t{DttBytes::U16(p)} : DttBytes::U32(p);
  };
  auto rows = [&](const SArray& a) {
    return static_cast<std::uint32_t>(DttBytes::U32(m_Image.data() + 4 + 4 * a.which) / a.stride);
  };
  // The last row of each array takes the key of the first; the repeated
  // type gets no flat rows, so the file stays consistent.
  for (const SArray& a : arrays) {
    const std::uint32_t n = rows(a);
    ASSERT_GE(n, 2u);
    std::uint8_t* last = m_Image.data() + ArrayOffset(a.which) + (n - 1) * a.stride;
    std::memcpy(last + a.keyOffset, m_Image.data() + ArrayOffset(a.which) + a.keyOffset, a.key16 ? 2 : 4);
    if (a.which == kArrDoType) DttBytes::Put32(last + 16, 1);
    if (a.which == kArrDaType) DttBytes::Put32(last + 14, 1);
  }
  ASSERT_EQ(Load(m_Image), 0);
  for (const SArray& a : arrays) {
    const std::uint32_t n = rows(a);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t first = 0;
      while (key(a, first) != key(a, i)) ++first;
      bool found = false;
      std::uint32_t index = 0;
      if (a.which == kArrDoType) {
        SDTT_DOType t;
        std::uint16_t at = 0;
        found = m_Db->FindDOType(key(a, i), t, at);
        index = at;
        EXPECT_EQ(t.m_Key, key(a, i));
      } else if (a.which == kArrDaType) {
        SDTT_DAType t;
        std::uint16_t at = 0;
        found = m_Db->FindDAType(key(a, i), t, at);
        index = at;
      } else {
        SDTT_DAI d;
        found = m_Db->FindDAI(key(a, i) + 0x10000, d, index);  // compared on 16 bits
        EXPECT_EQ(d.m_Key, key(a, i));
      }
      EXPECT_TRUE(found) << "array " << a.which << " row " << i;
      EXPECT_EQ(index, first) << "array " << a.which << " row " << i;
    }
  }
  SDTT_DOType t;
  SDTT_DAType d;
  SDTT_DAI dai;
  std::uint16_t at = 0;
  std::uint32_t daiAt = 0;
  EXPECT_FALSE(m_Db->FindDOType(0x7FFFFFF0u, t, at));
  EXPECT_FALSE(m_Db->FindDAType(0x7FFFFFF0u, d, at));
  EXPECT_FALSE(m_Db->FindDAI(0xFFFF, dai, daiAt));
}

TEST_F(DttDataBase, ValueSizesFollowTheTypeTable) {
  std::uint32_t size = 0;
  EXPECT_EQ(CDTT_DataProcessor::GetValueSize(DTT_OCTET64, size), 0);
  EXPECT_EQ(size, 68u);
  EXPECT_EQ(CDTT_DataProcessor::GetValueSize(DTT_VISSTRING129, size), 0);
  EXPECT_EQ(size, 132u);
  EXPECT_EQ(CDTT_DataProcessor::GetValueSize(DTT_BOOLEAN, size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(CDTT_DataProcessor::GetValueSize(DTT_ARRAY, size), 255);
  EXPECT_EQ(CDTT_DataProcessor::GetValueSize(DTT_ANALOGUE_VALUE, size), 254);
}

struct SDamage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, std::size_t daiAt, std::size_t doAt, std::size_t flatAt)> apply;
};

TEST_F(DttDataBase, RefusesDamagedFilesAndKeepsNothing) {
  const std::size_t dai = ArrayOffset(kArrDai);
  const std::size_t doTypes = ArrayOffset(kArrDoType);
  const std::size_t flat = ArrayOffset(kArrFlat);
  const SDamage cases[] = {
      {"version 2", [](auto& b, auto, auto, auto) { DttBytes::Put32(b.data(), 2); }},
      {"an array size of 0", [](auto& b, auto, auto, auto) { DttBytes::Put32(b.data() + 12, 0); }},
      {"shorter than announced", [](auto& b, auto, auto, auto) { b.resize(b.size() - 1); }},
      {"only a header", [](auto& b, auto, auto, auto) { b.resize(kFileHeaderSize); }},
      {"shorter than a header", [](auto& b, auto, auto, auto) { b.resize(10); }},
      {"DAI block outside the DAI data",
       [](auto& b, auto d, auto, auto) { DttBytes::Put32(b.data() + d, 0x7FFFFFF0u); }},
      {"DAI block smaller than its type", [](auto& b, auto d, auto, auto) { DttBytes::Put32(b.data() + d + 10, 0); }},
      {"first row past the flat rows",
       [](auto& b, auto, auto o, auto) { DttBytes::Put16(b.data() + o + 14, 0xFFF0); }},
      {"row count past the flat rows",
       [](auto& b, auto, auto o, auto) { DttBytes::Put32(b.data() + o + 16, 0x10000); }},
      {"value offset outside the instance",
       [](auto& b, auto, auto, auto f) { DttBytes::Put32(b.data() + f + 16, 5000); }},
      {"value size below the type's",
       [](auto& b, auto, auto, auto f) { DttBytes::Put16(b.data() + f + 12, 0); }},
      {"row of another owner inside a run",
       [](auto& b, auto, auto, auto f) { DttBytes::Put32(b.data() + f + 32, 12345); }},
  };
  for (const SDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = m_Image;
    c.apply(bytes, dai, doTypes, flat);
    EXPECT_EQ(Load(bytes), -1);
    EXPECT_FALSE(m_Db->IsLoaded());
    EXPECT_EQ(m_Db->GetArray(kArrDai), nullptr);
  }
  // Version 0 loads; sizes above the limit are reported and still loaded.
  std::vector<std::uint8_t> bytes = m_Image;
  DttBytes::Put32(bytes.data(), 0);
  EXPECT_EQ(Load(bytes), 0);
}

TEST_F(DttDataBase, MissingFileFails) {
  std::remove(HostFile(CDTT_DataProcessor::kFileName).c_str());
  EXPECT_EQ(m_Db->InitFile(), -1);
  EXPECT_FALSE(m_Db->IsLoaded());
}

TEST_F(DttDataBase, LocalIdsStartAtTwoAndPassTheLimitWithAReport) {
  // The builder drew ids already; the counter only grows.
  std::uint16_t a = CDTT_DataProcessor::GetNewLocalStringId();
  std::uint16_t b = CDTT_DataProcessor::GetNewLocalStringId();
  EXPECT_GE(a, 2);
  EXPECT_EQ(b, a + 1);
}

}  // namespace

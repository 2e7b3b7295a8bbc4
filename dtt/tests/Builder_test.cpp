// The builder's refusals and the shapes it gives arrays, counted by a number
// or by a sibling attribute's value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDTT_DataProcessor.h"
#include "CDTT_Packer.h"
#include "CDTT_Startup.h"
#include "CDocument.h"
#include "DttTestSupport.h"
#include "HostOutput.h"
#include "SchemaClasses.h"

using namespace FirmwareBase;
using namespace DttTest;
using namespace Orvanta::Korvelan::Scl;

namespace {

// Every test leaves the builder empty and nothing loaded.
class DttBuilder : public CDataBaseTest {};

// Feeds the first DOType of a one-type document; the builder's result.
int AddDOType(const std::string& daElements) {
  const std::string text = "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><DataTypeTemplates><DOType id=\"B_T\" cdc=\"X\">" +
                           daElements + "</DOType></DataTypeTemplates></SCL>";
  // A document of its own each time (a document read twice keeps its
  // first content); kept, as the builder's records may outlive the call.
  static std::vector<std::unique_ptr<CDocument>> documents;
  documents.push_back(std::make_unique<CDocument>());
  CDocument& document = *documents.back();
  if (document.ReadXmlString(text) != XCL_OK) return -2;
  auto* scl = dynamic_cast<CSclSCL*>(document.GetRootElement());
  CNode* templates = scl->GetDataTypeTemplates();
  return CDTT_Startup::GetInstance()->AddDOTypeNode(templates->GetChild(0)->IsKindOf(118) ? templates->GetChild(0)
                                                                                          : templates->GetChild(1));
}

TEST_F(DttBuilder, RefusesCountsOutsideOneTo256AndArraysAbove1027Bytes) {
  struct SCase {
    const char* name;
    const char* da;
  };
  const SCase cases[] = {
      {"count 0", "<DA name=\"a\" bType=\"INT32\" count=\"0\" fc=\"ST\"/>"},
      {"count 257", "<DA name=\"a\" bType=\"INT8\" count=\"257\" fc=\"ST\"/>"},
      {"8 x VisString129", "<DA name=\"a\" bType=\"VisString129\" count=\"8\" fc=\"ST\"/>"},
      {"count names nothing", "<DA name=\"a\" bType=\"INT32\" count=\"nothing\" fc=\"ST\"/>"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDTT_Packer::GetInstance()->Clear();
    EXPECT_EQ(AddDOType(c.da), -1);
  }
}

// The CallError lines made while it lives.
class CErrorLines : public General::IHostOutput {
 public:
  CErrorLines() { General::SetHostOutput(this); }
  ~CErrorLines() override { General::SetHostOutput(nullptr); }
  void TraceLine(const char* service, int, const char* line) override {
    if (std::string(service) == "CallError") m_Lines.emplace_back(line);
  }
  void ConsolePrint(const char*) override {}
  bool Has(const std::string& text) const {
    for (const std::string& l : m_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> m_Lines;
};

TEST_F(DttBuilder, ReportsOfTypesBeyondTheLimitsAndOfDuplicateIdsNameTheType) {
  CErrorLines errors;
  CDTT_Packer::GetInstance()->Clear();
  EXPECT_EQ(AddDOType("<DA name=\"txt\" bType=\"VisString129\" count=\"8\" fc=\"ST\"/>"), -1);
  EXPECT_TRUE(errors.Has("array txt of DOType B_T takes 1060 bytes (8 x 132 + 4), more than 1027")) << errors.m_Lines.size();
  // The same id twice: the text stays, the id is added.
  CDTT_Packer::GetInstance()->Clear();
  ASSERT_EQ(AddDOType("<DA name=\"a\" bType=\"INT32\" fc=\"ST\"/>"), 0);
  EXPECT_EQ(AddDOType("<DA name=\"a\" bType=\"INT32\" fc=\"ST\"/>"), -1);
  EXPECT_TRUE(errors.Has("Could not add the new DoType into the DTT data base: DOType id B_T is defined twice"));
  // A DOType of many attributes, each within the limits: 9 x 132 bytes.
  CDTT_Packer::GetInstance()->Clear();
  std::string wide;
  for (int i = 0; i < 9; ++i) wide += "<DA name=\"t" + std::to_string(i) + "\" bType=\"VisString129\" fc=\"DC\"/>";
  ASSERT_EQ(AddDOType(wide), 0);
  std::vector<std::uint8_t> image;
  EXPECT_EQ(CDTT_Packer::GetInstance()->BuildImage(image), -1);
  EXPECT_TRUE(errors.Has("DOType B_T takes 1188 bytes, more than 1027"));
}

TEST_F(DttBuilder, AnUnknownBTypeIsNamed) {
  CErrorLines errors;
  CDTT_Packer::GetInstance()->Clear();
  AddDOType("<DA name=\"a\" bType=\"FLOAT31\" fc=\"ST\"/>");
  EXPECT_TRUE(errors.Has("Unknown bType in the DCF: FLOAT31")) << errors.m_Lines.size();
  CDTT_Packer::GetInstance()->Clear();
}

TEST_F(DttBuilder, ArraysCountedByNumberOrBySiblingBecomeArrayRows) {
  CDTT_Packer::GetInstance()->Clear();
  ASSERT_EQ(AddDOType("<DA name=\"n\" bType=\"INT16U\" fc=\"CF\"><Val>2</Val></DA>"
                      "<DA name=\"a\" bType=\"INT32\" count=\"3\" fc=\"ST\"/>"
                      "<DA name=\"b\" bType=\"FLOAT32\" count=\"n\" fc=\"MX\"/>"
                      "<DA name=\"ctl\" bType=\"BOOLEAN\" fc=\"CO\"/>"),
            0);
  std::vector<std::uint8_t> image = PackToFileImage();
  ASSERT_FALSE(image.empty());
  CDTT_DataProcessor* db = CDTT_DataProcessor::GetInstance();
  ASSERT_EQ(db->AttachImage(image.data(), image.size()), 0);
  SDTT_DOType t;
  std::uint16_t index = 0;
  ASSERT_TRUE(db->FindDOType(Sid("B_T"), t, index));
  EXPECT_EQ(t.m_ChildCount, 3);  // the CO attribute is left out
  SDTT_FlatType row;
  std::uint16_t position = 0;
  std::int32_t depth = 0;
  ASSERT_TRUE(db->FindFlatRow(t.m_FirstRow, DTTPath(Sid("a")), row, position, depth));
  EXPECT_EQ(row.m_Type, DTT_ARRAY);
  EXPECT_EQ(row.m_ValueSize, 16);
  for (std::uint32_t i = 0; i < 3; ++i) {
    std::uint32_t last = 0;
    SDTT_FlatType element;
    ASSERT_TRUE(db->GetFlatRow(t.m_FirstRow + position + static_cast<std::int32_t>(i), element, last, depth));
    EXPECT_EQ(last, DTT_ARRAY_INDEX_BASE + i);
    EXPECT_EQ(element.m_Type, DTT_INT32);
    EXPECT_EQ(element.m_ValueOffset, row.m_ValueOffset + 4 + 4 * i);
  }
  std::uint32_t type = 0;
  const std::uint8_t* count = db->GetDAIData(row.m_DaiKey, Sid("count"), type);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(DttBytes::U16(count), 3);
  ASSERT_TRUE(db->FindFlatRow(t.m_FirstRow, DTTPath(Sid("b")), row, position, depth));
  EXPECT_EQ(row.m_ValueSize, 2 * 4 + 4);
  EXPECT_EQ(row.m_Fc, Sid("MX"));
}

TEST_F(DttBuilder, SecondPackIntoTheRegionFails) {
  ASSERT_EQ(AddDOType("<DA name=\"a\" bType=\"INT32\" fc=\"ST\"/>"), 0);
  ASSERT_EQ(CDTT_Packer::GetInstance()->MoveToSharedData(), 0);
  ASSERT_EQ(AddDOType("<DA name=\"a\" bType=\"INT32\" fc=\"ST\"/>"), 0);
  EXPECT_EQ(CDTT_Packer::GetInstance()->MoveToSharedData(), -1);
}

}  // namespace

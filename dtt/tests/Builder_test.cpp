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

TEST_F(DttBuilder, RefusalsNameTheElementWithItsLine) {
  // Line 1 opens the templates; each case's types follow from line 2.
  struct SCase {
    const char* name;
    const char* types;
    const char* message;
  };
  const std::string nineTexts = [] {
    std::string t;
    for (int i = 0; i < 9; ++i) t += "<DA name=\"t" + std::to_string(i) + "\" bType=\"VisString129\" fc=\"DC\"/>";
    return t;
  }();
  const std::string tooLarge = "<DOType id=\"T1\" cdc=\"SPS\">\n" + nineTexts + "</DOType>\n";
  const SCase cases[] = {
      {"unknown bType of a DA", "<DOType id=\"T1\" cdc=\"SPS\">\n  <DA name=\"a\" bType=\"FLOAT31\" fc=\"ST\"/>\n</DOType>\n",
       "Unknown bType in the DCF: FLOAT31 (DA at line 3)"},
      {"unknown bType of a BDA", "<DAType id=\"A1\">\n<BDA name=\"b\"\n  bType=\"INT33\"/></DAType>\n",
       "Unknown bType in the DCF: INT33 (BDA at line 3)"},
      {"DOType id twice",
       "<DOType id=\"T1\" cdc=\"SPS\"><DA name=\"a\" bType=\"INT32\" fc=\"ST\"/></DOType>\n"
       "<DOType id=\"T1\" cdc=\"SPS\"><DA name=\"b\" bType=\"INT32\" fc=\"ST\"/></DOType>\n",
       "Could not add the new DoType into the DTT data base: DOType id T1 is defined twice, first at line 2 "
       "(DOType at line 3)"},
      {"DAType id twice",
       "<DAType id=\"A1\"><BDA name=\"a\" bType=\"INT32\"/></DAType>\n\n"
       "<DAType id=\"A1\"><BDA name=\"a\" bType=\"INT8\"/></DAType>\n",
       "Could not add the new DaType into the DTT data base: DAType id A1 is defined twice, first at line 2 "
       "(DAType at line 4)"},
      {"DA name twice",
       "<DOType id=\"T1\" cdc=\"SPS\">\n<DA name=\"a\" bType=\"INT32\" fc=\"ST\"/>\n"
       "<DA name=\"a\" bType=\"INT8\" fc=\"MX\"/>\n</DOType>\n",
       "AddDOTypeNode error, DA a of DOType T1: the DOType has a child of that name already (DA at line 4)"},
      {"BDA name twice", "<DAType id=\"A1\">\n<BDA name=\"a\" bType=\"INT32\"/><BDA name=\"a\" bType=\"INT8\"/>\n</DAType>\n",
       "AddDATypeNode error, BDA a of DAType A1: the DAType has a child of that name already (BDA at line 3)"},
      {"array beyond the size limit",
       "<DOType id=\"T1\" cdc=\"SPS\">\n<DA name=\"txt\" bType=\"VisString129\" count=\"8\" fc=\"ST\"/></DOType>\n",
       "array txt of DOType T1 takes 1060 bytes (8 x 132 + 4), more than 1027 (DA at line 3)"},
      {"DOType beyond the size limit", tooLarge.c_str(), "DOType T1 takes 1188 bytes, more than 1027 (DOType at line 2)"},
      {"Struct of a DAType that does not exist",
       "<DOType id=\"T1\" cdc=\"SPS\">\n<DA name=\"a\" bType=\"INT32\" fc=\"ST\"/>\n"
       "<DA name=\"s\" bType=\"Struct\" type=\"NOPE\" fc=\"ST\"/></DOType>\n",
       "s of DOType T1 refers to DAType NOPE, which does not exist (DA at line 4)"},
      {"SDO of a DOType that does not exist", "<DOType id=\"T1\" cdc=\"SPS\">\n\n<SDO name=\"sub\" type=\"NOPE\"/></DOType>\n",
       "sub of DOType T1 refers to DOType NOPE, which does not exist (SDO at line 4)"},
      {"element a DOType cannot hold", "<DOType id=\"T1\" cdc=\"SPS\">\n<BDA name=\"x\" bType=\"INT8\"/></DOType>\n",
       "unknown SCL node type found in DCL DoType section (BDA at line 3)"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CErrorLines errors;
    CDTT_Packer::GetInstance()->Clear();
    CDocument document;
    ASSERT_EQ(document.ReadXmlString(std::string("<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><DataTypeTemplates>\n") +
                                     c.types + "</DataTypeTemplates></SCL>"),
              XCL_OK);
    CNode* templates = dynamic_cast<CSclSCL*>(document.GetRootElement())->GetDataTypeTemplates();
    for (std::uint32_t pass : {119u, 118u}) {
      for (int i = 0; i < templates->GetChildCount(); ++i) {
        CNode* t = templates->GetChild(i);
        if (t == nullptr || !t->IsKindOf(pass)) continue;
        if (pass == 119u) {
          CDTT_Startup::GetInstance()->AddDATypeNode(t);
        } else {
          CDTT_Startup::GetInstance()->AddDOTypeNode(t);
        }
      }
    }
    std::vector<std::uint8_t> image;
    CDTT_Packer::GetInstance()->BuildImage(image);
    EXPECT_TRUE(errors.Has(c.message)) << (errors.m_Lines.empty() ? std::string("no report") : errors.m_Lines.back());
  }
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

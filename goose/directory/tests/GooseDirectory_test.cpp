// The GOOSE configuration of the sample device: iec8build makes its object
// directory file, the MMS server's directory loads it into a VMD store, and
// the publishers and subscriptions are created from that store alone. The
// sample's data type tree, built in this process, gives the main board's
// form of whole data objects for the members' conversion tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "CMmsObjectDirectory.h"
#include "CallError.h"
#include "DttTestSupport.h"
#include "GooseDirectory.h"
#include "GooseMembers.h"
#include "InProcessHost.h"

namespace {
using namespace MMS::Goose;
using MmsKit::RtTag;

MmsKit::SKitLimits Limits() {
  MmsKit::SKitLimits l;
  l.ApplyDefaults();
  return l;
}

class CGooseDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string run = Host::BindInProcess().RunDirectory();
    const std::string command = std::string(IEC8BUILD_EXE) + " --run '" + run + "' '" + SAMPLE_SCL + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    s_Sample = new SSample;
    ASSERT_EQ(s_Sample->dir.OpenParDB({{0, "accessPointName", "", "F"}}), 0);
    ASSERT_EQ(s_Sample->dir.LoadParDB(s_Sample->vmd, s_Sample->types), 0);
    s_Result = GooseLoadDirectory(s_Sample->dir.ParDb().GetImage(), s_Sample->vmd);
  }
  struct SSample {
    MmsKit::SKitLimits limits = Limits();
    MmsKit::CTypeRegistry types{limits.maxDynamicTypes};
    MmsKit::CVmd vmd{limits};
    MMS::CMmsObjectDirectory dir;
  };
  static const MMS::SIec8ParDbImage& Image() { return s_Sample->dir.ParDb().GetImage(); }
  static const MMS::SParDbGoCb& GoCb(bool subscription) {
    for (const MMS::SParDbGoCb& g : Image().goCbs)
      if ((g.subscription != 0) == subscription) return g;
    static MMS::SParDbGoCb none;
    return none;
  }
  static SGoObjectAddress AddressOfPath(std::uint32_t path) {
    SGoObjectAddress a;
    const std::vector<std::uint8_t>& bytes = Image().paths.at(path);
    a.bytes[0] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(a.bytes + 4, bytes.data(), bytes.size());
    return a;
  }
  static inline SSample* s_Sample = nullptr;
  static inline SGooseLoadResult s_Result;
};

TEST_F(CGooseDirectoryTest, PublishesTheOwnGoCbWithTheDataSetsTypes) {
  EXPECT_EQ(s_Result.publishers, 1u);
  EXPECT_EQ(s_Result.failed, 0u);
  SGoosePublisher* p = iecGoosePubFindByRef("PR1PROT/LLN0$GO$gcbTrip");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->control.datSet, "PR1PROT/LLN0$DS_Trip");
  EXPECT_EQ(p->control.goId, "PR1_TRIP");
  EXPECT_EQ(p->control.confRev, 1u);
  EXPECT_EQ(p->control.appId, 0x3001);
  EXPECT_EQ(p->control.vlanTci, (4u << 13) | 5u);
  const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(p->destination, mac, 6), 0);
  EXPECT_EQ(p->control.timeAllowedToLive, 3000u);
  // Members: PTOC1.Op.general (BOOLEAN) and PTOC1.Op.q (quality),
  // each with memory of its own size, laid out from 0.
  ASSERT_EQ(p->types.size(), 2u);
  EXPECT_EQ(p->types[0].size(), 1u);
  EXPECT_EQ(p->types[0][0].tag, RtTag::Boolean);
  EXPECT_EQ(p->types[0][0].dataOffset, 0);
  EXPECT_EQ(p->types[1][0].tag, RtTag::BitString);
  EXPECT_EQ(p->types[1][0].value, -13);  // 13 bits at most, after its bit count
  EXPECT_EQ(p->types[1][0].dataOffset, 0);
  EXPECT_EQ(p->memory[0].size(), 1u);
  EXPECT_EQ(p->memory[1].size(), 4u);
  // Driven by data blocks that carry the GSE's path.
  EXPECT_EQ(p->address, AddressOfPath(GoCb(false).path));
  EXPECT_EQ(CManagedGooseRegistry::GetInstance().FindByAddress(p->address)->GetPublisher(), p);
  // Encodes.
  EXPECT_EQ(p->control.Encode(p->buffer, p->frame), 0);
}

TEST_F(CGooseDirectoryTest, GoCbAttributesAreWrittenIntoTheBlocksVariable) {
  const MmsKit::SDomain* domain = s_Sample->vmd.FindDomain("PR1PROT");
  ASSERT_NE(domain, nullptr);
  auto leaf = [&](const char* item) {
    MmsKit::SSubVariable sub;
    EXPECT_EQ(s_Sample->vmd.FindSubVariable(MmsKit::Scope::Domain, domain, item, sub), 0) << item;
    return sub;
  };
  EXPECT_STREQ(reinterpret_cast<const char*>(leaf("LLN0$GO$gcbTrip$GoID").data), "PR1_TRIP");
  EXPECT_STREQ(reinterpret_cast<const char*>(leaf("LLN0$GO$gcbTrip$DatSet").data), "PR1PROT/LLN0$DS_Trip");
  std::uint32_t confRev = 0;
  std::memcpy(&confRev, leaf("LLN0$GO$gcbTrip$ConfRev").data, 4);
  EXPECT_EQ(confRev, 1u);
  const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(leaf("LLN0$GO$gcbTrip$DstAddress$Addr").data, mac, 6), 0);
  std::uint16_t appId = 0, vid = 0;
  std::memcpy(&appId, leaf("LLN0$GO$gcbTrip$DstAddress$APPID").data, 2);
  std::memcpy(&vid, leaf("LLN0$GO$gcbTrip$DstAddress$VID").data, 2);
  EXPECT_EQ(appId, 0x3001);
  EXPECT_EQ(vid, 5);
  EXPECT_EQ(*leaf("LLN0$GO$gcbTrip$DstAddress$PRIORITY").data, 4);
}

TEST_F(CGooseDirectoryTest, SubscribesFromTheNamedVariableListAndTheExtRefs) {
  EXPECT_EQ(s_Result.subscriptions, 1u);
  const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x22};
  SGooseSubscription* s = iecGooseSubFind(mac, "BAY2CTRL/LLN0$GO$gcbPos");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->control.datSet, "BAY2CTRL/LLN0$DS_Pos");
  EXPECT_EQ(s->control.goId, "BAY2_POS");
  EXPECT_EQ(s->control.confRev, 3u);
  EXPECT_EQ(s->appId, 0x3022);
  // stVal (Dbpos, 2 bits) and q: one input each, at the ExtRef's path.
  ASSERT_EQ(s->types.size(), 2u);
  EXPECT_EQ(s->types[0][0].tag, RtTag::BitString);
  EXPECT_EQ(s->types[0][0].value, 2);
  EXPECT_EQ(s->qualityOffset[1], 2);  // the quality word after the bit count
  ASSERT_EQ(s->block.GetInputCount(), 2u);
  const MMS::SIec8ParDbImage& im = Image();
  ASSERT_EQ(im.extRefs.size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const CGoSubInfoMember* in = s->block.GetInput(i);
    EXPECT_EQ(in->GetAddress(), AddressOfPath(im.extRefs[i].aomPath)) << i;
    EXPECT_EQ(in->GetSource(), s->memory[i].data()) << i;
    EXPECT_EQ(in->GetValueSize(), i == 0 ? 1u : 4u);
  }
}

TEST_F(CGooseDirectoryTest, SubscriptionWithoutMatchingInputsIsNotCreated) {
  const SGooseDirectory directory{&s_Sample->vmd, &Image()};
  const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x23};
  const std::size_t before = GooseSubscriptions().size();
  // The data set exists, but no ExtRef names this block.
  EXPECT_EQ(create_subscription_from_nvl(directory, "BAY2CTRL/LLN0$DS_Pos", "BAY2CTRL/LLN0$GO$other", "x", 1,
                                         kGoSubscriptionMode, mac, 0x3023, 0),
            nullptr);
  // No such named variable list.
  EXPECT_EQ(create_subscription_from_nvl(directory, "BAY2CTRL/LLN0$DS_None", "BAY2CTRL/LLN0$GO$gcbPos", "x", 1,
                                         kGoSubscriptionMode, mac, 0x3023, 0),
            nullptr);
  EXPECT_EQ(GooseSubscriptions().size(), before);
}

// Keeps the error reports made while it is the sink.
class CReports : public General::IErrorSink {
 public:
  CReports() { General::SetErrorSink(this); }
  ~CReports() override { General::SetErrorSink(nullptr); }
  void ReportError(int id, int, int, int, const char*, const char*, const char* message) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports.push_back(std::to_string(id) + " " + (message != nullptr ? message : ""));
  }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_reports;
};

TEST_F(CGooseDirectoryTest, APublisherWhoseDataSetMemberIsMissingNamesTheMember) {
  // The sample's GoCB over a data set with a member the directory lacks.
  MmsKit::SDomain* domain = s_Sample->vmd.FindDomain("PR1PROT");
  ASSERT_NE(domain, nullptr);
  ASSERT_NE(s_Sample->vmd.AddList(MmsKit::Scope::Domain, domain, "LLN0$DS_Gap",
                                  {{MmsKit::Scope::Domain, "PR1PROT", "PTOC1$ST$Op$general"},
                                   {MmsKit::Scope::Domain, "PR1PROT", "GGIO1$ST$Ind9"}},
                                  false, true),
            nullptr);
  MMS::SIec8ParDbImage image = Image();
  MMS::SParDbGoCb gap = GoCb(false);
  gap.datSet = "PR1PROT/LLN0$DS_Gap";
  MMS::SParDbGoCb noList = gap;
  noList.datSet = "PR1PROT/LLN0$DS_None";
  image.goCbs = {gap, noList};
  CReports reports;
  const SGooseLoadResult r = GooseLoadDirectory(image, s_Sample->vmd);
  EXPECT_EQ(r.publishers, 0u);
  EXPECT_EQ(r.failed, 2u);
  EXPECT_EQ(reports.Reports(),
            (std::vector<std::string>{"5565 CIEC8ParDB: iecGoosePubCreate failed for GoCb PR1PROT/LLN0$GO$gcbTrip: "
                                      "data set member PR1PROT/GGIO1$ST$Ind9 is not in the object directory",
                                      "5565 CIEC8ParDB: iecGoosePubCreate failed for GoCb PR1PROT/LLN0$GO$gcbTrip: "
                                      "data set PR1PROT/LLN0$DS_None is not in the object directory"}));
  EXPECT_EQ(r.failures,
            (std::vector<std::string>{
                "GoCb PR1PROT/LLN0$GO$gcbTrip: data set member PR1PROT/GGIO1$ST$Ind9 is not in the object directory",
                "GoCb PR1PROT/LLN0$GO$gcbTrip: data set PR1PROT/LLN0$DS_None is not in the object directory"}));
}

// Whole data objects of the sample's DS_Meas (MMXU1.TotW, an MV, and
// MMXU1.A.phsA, a CMV) in the main board's form: the DTT value of the
// DOType with every attribute. Each basic component of the member's
// constraint gets one row, whatever structures hold it.
TEST_F(CGooseDirectoryTest, WholeDataObjectMembersWithStructuresConvertEveryComponentOnce) {
  static std::vector<std::uint8_t> dtt;
  if (dtt.empty()) {
    Orvanta::Korvelan::Scl::CDocument document;
    ASSERT_TRUE(DttTest::FeedBuilder(document, SAMPLE_SCL, true));
    dtt = DttTest::PackToFileImage();
    ASSERT_EQ(FirmwareBase::CDTT_DataProcessor::GetInstance()->AttachImage(dtt.data(), dtt.size()), 0);
    FirmwareBase::CEnumTypeDB::GetInstance()->Finalize();
  }
  std::vector<MmsKit::RtSpan> types;
  ASSERT_EQ(GooseDataSetMembers(s_Sample->vmd, "PR1PROT/LLN0$DS_Meas", types), 0);
  ASSERT_EQ(types.size(), 2u);
  const struct {
    const char* doType;
    std::vector<std::vector<const char*>> floats;  // paths set to 1, 2, ...
    std::size_t rows;
  } cases[] = {
      {"T_MV", {{"mag", "f"}}, 3},                        // mag$f, q, t
      {"T_CMV", {{"cVal", "mag", "f"}, {"cVal", "ang", "f"}}, 4},  // cVal$mag$f, cVal$ang$f, q, t
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& c = cases[i];
    const std::uint32_t key = DttTest::Sid(c.doType);
    FirmwareBase::SDTT_DOType t;
    std::uint16_t index = 0;
    ASSERT_TRUE(FirmwareBase::CDTT_DataProcessor::GetInstance()->FindDOType(key, t, index)) << c.doType;
    std::vector<std::uint8_t> value(t.m_InstanceSize, 0);
    const FirmwareBase::SDTT_ElementRef ref{value.data(), t.m_InstanceSize, FirmwareBase::DTT_SDO, key};
    FirmwareBase::CDTT_Access cursor;
    ASSERT_EQ(cursor.InitByRef(ref), 0);
    float f = 1;
    for (const auto& names : c.floats) {
      FirmwareBase::DTTPath path;
      for (const char* n : names) path.Append(DttTest::Sid(n));
      ASSERT_GT(cursor.GotoPath(path), 0) << c.doType;
      ASSERT_EQ(cursor.SetFloat(f++), 0);
    }
    TGooseMemberTable table;
    ASSERT_EQ(MmsPrepareGooseMember(ref, types[i], table), 0) << c.doType;
    EXPECT_EQ(table.size(), c.rows) << c.doType;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(types[i][0].dataSpan), 0);
    bool changed = false;
    EXPECT_EQ(MmsApplyGooseMember(table, value.data(), value.size(), memory.data(), memory.size(), changed), 0);
    EXPECT_TRUE(changed);
    // The floats set, once each at their runtime elements, in the type's
    // order; the type's other floats (instMag, instCVal ...) stay 0.
    std::vector<float> got, want;
    for (const MmsKit::SRuntimeElement& e : types[i]) {
      if (e.tag != RtTag::FloatingPoint) continue;
      float v = 0;
      std::memcpy(&v, memory.data() + e.dataOffset, 4);
      if (v != 0) got.push_back(v);
    }
    for (float k = 1; k < f; ++k) want.push_back(k);
    EXPECT_EQ(got, want) << c.doType;
  }
}

TEST(GooseObjRefParse, ScopesAndLimits) {
  struct SCase {
    const char* reference;
    int result;
    MmsKit::Scope scope;
    const char* domain;
    const char* item;
  };
  const std::string longItem = "LD/" + std::string(65, 'x');
  const std::string longRef = "LD/" + std::string(130, 'x');
  const SCase cases[] = {
      {"PR1PROT/LLN0$DS_Trip", 0, MmsKit::Scope::Domain, "PR1PROT", "LLN0$DS_Trip"},
      {"PR1PROT/LLN0.DS_Trip", 0, MmsKit::Scope::Domain, "PR1PROT", "LLN0$DS_Trip"},
      {"/vmdList", 0, MmsKit::Scope::Vmd, "", "vmdList"},
      {"@aaList", 0, MmsKit::Scope::Association, "", "aaList"},
      {"noScope", -1, MmsKit::Scope::Vmd, "", ""},
      {longItem.c_str(), -1, MmsKit::Scope::Domain, "LD", ""},
      {longRef.c_str(), -1, MmsKit::Scope::Vmd, "", ""},
  };
  for (const SCase& c : cases) {
    MmsKit::Scope scope = MmsKit::Scope::Vmd;
    std::string domain, item;
    EXPECT_EQ(iecGooseObjRefParse(c.reference, scope, domain, item), c.result) << c.reference;
    if (c.result != 0) continue;
    EXPECT_EQ(scope, c.scope) << c.reference;
    EXPECT_EQ(domain, c.domain) << c.reference;
    EXPECT_EQ(item, c.item) << c.reference;
  }
}

}  // namespace

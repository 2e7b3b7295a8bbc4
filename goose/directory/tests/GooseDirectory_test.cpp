// The GOOSE configuration of the sample device: iec8build makes its object
// directory file, the MMS server's directory loads it into a VMD store, and
// the publishers and subscriptions are created from that store alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMmsObjectDirectory.h"
#include "CallError.h"
#include "GooseDirectory.h"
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

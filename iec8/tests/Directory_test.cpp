// The object directory of the sample device: the file iec8build makes of
// the sample SCL, opened by the access point and CompKey of the settings and
// loaded into the MMS kit's VMD store; the local OSI address from the
// settings; the control cause mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CMmsObjectDirectory.h"
#include "InProcessHost.h"
#include "MmsCauseMapping.h"
#include "MmsDataCodec.h"

using namespace MMS;

namespace {

class SampleDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string run = Host::BindInProcess().RunDirectory();
        const std::string command = std::string(IEC8BUILD_EXE) + " --run '" + run + "' --compkey 4711 '" +
                                    IEC8_TEST_DATA_DIR + "/relay.scd' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(std::filesystem::exists(run + "/main/hd/cfg/IEC8ParDB_J.bin"));
    }
    static TAppSettings Settings(const char* ap, const char* compKey)
    {
        TAppSettings s;
        if (ap != nullptr) s.push_back({0, "accessPointName", "", ap});
        if (compKey != nullptr) s.push_back({0, "CompKey", "", compKey});
        return s;
    }

    MmsKit::SKitLimits Limits()
    {
        MmsKit::SKitLimits l;
        l.ApplyDefaults();
        return l;
    }
    MmsKit::SKitLimits m_limits = Limits();
    MmsKit::CTypeRegistry m_types{m_limits.maxDynamicTypes};
    MmsKit::CVmd m_vmd{m_limits};
};

}  // namespace

TEST_F(SampleDirectory, LoadsIntoTheVmdStoreWithItsSectionLines)
{
    CMmsObjectDirectory dir;
    // The load traces "IEC8ParDB successfully initialized!", one line per
    // section ("LDSection read: 51 bytes" ...) and "IEC8ParDB successfully read!".
    ASSERT_EQ(dir.OpenParDB(Settings("J", "4711")), 0);
    ASSERT_EQ(dir.LoadParDB(m_vmd, m_types), 0);
    EXPECT_EQ(CMmsObjectDirectory::GetEdition(), 2u);
    EXPECT_EQ(dir.GetMaxDynamicAssociation(), 4u);

    // Domains with their listed flags; the subscribed publisher's is unlisted.
    MmsKit::SDomain* prot = m_vmd.FindDomain("PR1PROT");
    ASSERT_NE(prot, nullptr);
    ASSERT_NE(m_vmd.FindDomain("PR1MEAS"), nullptr);
    ASSERT_NE(m_vmd.FindDomain("BAY2CTRL"), nullptr);
    EXPECT_EQ(prot->listed, 1);
    EXPECT_EQ(m_vmd.FindDomain("BAY2CTRL")->listed, 0);

    // A logical node with its dynamic type and zeroed data of the type's size.
    MmsKit::SVariable* lln0 = m_vmd.FindVariable(MmsKit::Scope::Domain, prot, "LLN0");
    ASSERT_NE(lln0, nullptr);
    EXPECT_TRUE(lln0->logicalNode);
    EXPECT_EQ(lln0->typeId, 498u);
    EXPECT_EQ(lln0->dataSize, 12510u);
    MmsKit::SSubVariable sub;
    EXPECT_EQ(m_vmd.FindSubVariable(MmsKit::Scope::Domain, m_vmd.FindDomain("PR1MEAS"), "MMXU1$MX$TotW$mag$f", sub), 0);
    // Runtime references carry the trigger options of the attributes.
    EXPECT_EQ(m_vmd.FindSubVariable(MmsKit::Scope::Domain, prot, "XCBR1$ST$Pos$stVal", sub), 0);
    ASSERT_NE(sub.variable->type[sub.element].rtRef, nullptr);
    EXPECT_EQ(static_cast<const SParDbRtRef*>(sub.variable->type[sub.element].rtRef)->trgOps & 0x02, 0x02);

    // VMD-scope extension variables, data sets, journals and featureList.
    EXPECT_NE(m_vmd.FindVariable(MmsKit::Scope::Vmd, nullptr, "featureList"), nullptr);
    EXPECT_NE(m_vmd.FindVariable(MmsKit::Scope::Vmd, nullptr, "LD001_LLN0_RP_urcbMx01"), nullptr);
    const MmsKit::SNamedVariableList* events = m_vmd.FindList(MmsKit::Scope::Domain, prot, "LLN0$DS_Events");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->members.size(), 4u);
    EXPECT_FALSE(events->deletable);
    EXPECT_EQ(events->members[2].item, "XCBR1$ST$Pos$stVal");
    EXPECT_NE(m_vmd.FindJournal(prot, "LLN0$Events"), nullptr);

    // The log control block's data holds LogRef from the file.
    ASSERT_EQ(m_vmd.FindSubVariable(MmsKit::Scope::Domain, prot, "LLN0$LG$lcbEv$LogRef", sub), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(sub.data), "PR1PROT/LLN0$Events");
}

TEST_F(SampleDirectory, TheSampledValueBlockEncodesWithTheValuesOfItsScl)
{
    CMmsObjectDirectory dir;
    ASSERT_EQ(dir.OpenParDB(Settings("J", "4711")), 0);
    ASSERT_EQ(dir.LoadParDB(m_vmd, m_types), 0);
    MmsKit::SSubVariable smv;
    ASSERT_EQ(m_vmd.FindSubVariable(MmsKit::Scope::Domain, m_vmd.FindDomain("PR1MEAS"), "LLN0$MS$smvA", smv), 0);
    std::vector<std::uint8_t> buffer(256);
    MmsKit::CBerWriter writer(buffer);
    ASSERT_EQ(MmsKit::EncodeData(smv.variable->type, smv.element, smv.variable->data, smv.variable->dataSize, writer),
              MmsKit::BerStatus::Ok);
    // The block as MMS Data, written by hand from the SCL's values.
    const std::vector<std::uint8_t> expected = {
        0xA2, 0x4B,                                       // structure
        0x83, 0x01, 0x00,                                 // SvEna false
        0x8A, 0x0C, 'P', 'R', '1', 'M', 'E', 'A', 'S', '/', 's', 'm', 'v', 'A',  // MsvID
        0x8A, 0x13, 'P', 'R', '1', 'M', 'E', 'A', 'S', '/', 'L', 'L', 'N', '0', '$', 'D', 'S', '_', 'S', 'm', 'v',
        0x86, 0x01, 0x03,                                 // ConfRev
        0x86, 0x02, 0x12, 0xC0,                           // SmpRate 4800
        0x84, 0x02, 0x03, 0xA8,                           // OptFlds: 5 bits, refresh-time, sample-rate, security
        0x85, 0x01, 0x01,                                 // SmpMod SmpPerSec
        0xA2, 0x12,                                       // DstAddress
        0x89, 0x06, 0x01, 0x0C, 0xCD, 0x04, 0x00, 0x01,  //   Addr
        0x86, 0x01, 0x05, 0x86, 0x01, 0x07,               //   PRIORITY, VID
        0x86, 0x02, 0x40, 0x01,                           //   APPID
        0x86, 0x01, 0x02,                                 // noASDU
    };
    EXPECT_EQ(std::vector<std::uint8_t>(writer.Written().begin(), writer.Written().end()), expected);
}

TEST_F(SampleDirectory, OpenNeedsTheAccessPointAndTheExpectedCompKey)
{
    const std::string run = Host::BindInProcess().RunDirectory();
    const std::string file = run + "/main/hd/cfg/IEC8ParDB_J.bin";
    const std::string cif = run + CIEC8ParDB::kDeviceCif;
    const std::string kept = run + "/main/hd/cfg/IEC8ParDB_J.kept";
    std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(cif) << "<CIF/>";

    CMmsObjectDirectory dir;
    EXPECT_EQ(dir.OpenParDB(Settings(nullptr, "4711")), -1);  // no accessPointName
    EXPECT_TRUE(std::filesystem::exists(cif));
    EXPECT_EQ(dir.OpenParDB(Settings("S1", "4711")), -1);     // no port letter: no file
    EXPECT_FALSE(std::filesystem::exists(cif));
    std::ofstream(cif) << "<CIF/>";
    // Expects CompKey 0: the file of another configuration goes with the
    // configuration, so that the main board builds both again.
    EXPECT_EQ(dir.OpenParDB(Settings("J", nullptr)), -1);
    EXPECT_EQ(dir.GetExpectedCompKey(), 0u);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(cif));
    EXPECT_EQ(dir.LoadParDB(m_vmd, m_types), -1);

    std::filesystem::rename(kept, file);
    EXPECT_EQ(dir.OpenParDB(Settings("J", "4711")), 0);
    EXPECT_EQ(dir.GetExpectedCompKey(), 4711u);
}

TEST(ParDbFileName, ByPortLetter)
{
    EXPECT_EQ(CMmsObjectDirectory::GetParDBFileName("J"), "/main/hd/cfg/IEC8ParDB_J.bin");
    EXPECT_EQ(CMmsObjectDirectory::GetParDBFileName("E"), "/main/hd/cfg/IEC8ParDB_E.bin");
    EXPECT_EQ(CMmsObjectDirectory::GetParDBFileName("X"), "");
    EXPECT_EQ(CMmsObjectDirectory::GetParDBFileName("JJ"), "");
}

TEST(LocalAddress, SelectorsAreTwoHexadecimalDigitsPerByte)
{
    struct SCase {
        const char* text;
        int result;
        std::uint8_t length;
        std::uint8_t bytes[4];
    } cases[] = {
        {"0001", 0, 2, {0x00, 0x01}},
        {"0100", 0, 2, {0x01, 0x00}},  // read in decimal this would be 00 64
        {"C1", 0, 1, {0xC1}},
        {"deadBEEF", 0, 4, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"", 0, 0, {}},
        {"1", -1, 9, {}},          // odd length
        {"0102030405", -1, 9, {}}, // five bytes
        {"0G", -1, 9, {}},
    };
    for (const SCase& c : cases) {
        SOsiSelector sel;
        sel.length = 9;
        EXPECT_EQ(ParseOsiSelector(c.text, sel), c.result) << c.text;
        EXPECT_EQ(sel.length, c.length) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::memcmp(sel.bytes, c.bytes, c.length), 0) << c.text;
        }
    }
}

TEST(LocalAddress, ApTitleQualifierAndSelectorsFromTheSettings)
{
    CMmsObjectDirectory dir;
    SLocalAddress a;
    a.tSel.length = 2;
    a.tSel.bytes[0] = 0xAB;
    const TAppSettings s = {{0, "OsiApTitle", "", "1,3,9999,33"}, {0, "OsiAeQual", "", "12"},
                            {0, "OsiPSel", "", "00000001"},      {0, "OsiSSel", "", "0001"},
                            {0, "OsiTSel", "", "xyz"},           {0, "Other", "", "1,2"}};
    dir.SetLocalAddress(s, &a);
    dir.SetLocalAddress(s, nullptr);
    EXPECT_TRUE(a.apTitlePresent);
    ASSERT_EQ(a.arcCount, 4);
    EXPECT_EQ(a.arcs[2], 9999);
    EXPECT_EQ(a.arcs[3], 33);
    EXPECT_TRUE(a.aeQualifierPresent);
    EXPECT_EQ(a.aeQualifier, 12u);
    EXPECT_EQ(a.pSel.length, 4);
    EXPECT_EQ(a.pSel.bytes[3], 1);
    EXPECT_EQ(a.sSel.length, 2);
    EXPECT_EQ(a.sSel.bytes[1], 1);
    // A refused text leaves the selector as it was.
    EXPECT_EQ(a.tSel.length, 2);
    EXPECT_EQ(a.tSel.bytes[0], 0xAB);

    // No comma, or sixteen commas: the AP title stays absent.
    for (const char* text : {"1", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"}) {
        SLocalAddress b;
        dir.SetLocalAddress({{0, "OsiApTitle", "", text}}, &b);
        EXPECT_FALSE(b.apTitlePresent) << text;
    }
}

// The kit's address after the ACSE start: the stack's defaults, overwritten
// by what the settings give; the AP title as an object identifier.
TEST(LocalAddress, KitAddressFromTheSettingsOverTheDefaults)
{
    CMmsObjectDirectory dir;
    const MmsKit::Iso::IsoAddress defaults;
    MmsKit::Iso::IsoAddress kit = defaults;
    SLocalAddress a = LocalAddressOf(kit);
    ApplyLocalAddress(a, kit);
    EXPECT_EQ(kit.tsel, defaults.tsel);
    EXPECT_EQ(kit.ssel, defaults.ssel);
    EXPECT_EQ(kit.psel, defaults.psel);
    EXPECT_TRUE(kit.ae.apTitle.empty());
    EXPECT_FALSE(kit.ae.aeQualifier.has_value());

    dir.SetLocalAddress({{0, "OsiApTitle", "", "1,3,9999,33"}, {0, "OsiAeQual", "", "33"}, {0, "OsiTSel", "", "0A0B"},
                         {0, "OsiSSel", "", ""}},
                        &a);
    ApplyLocalAddress(a, kit);
    EXPECT_EQ(kit.ae.apTitle, (std::vector<std::uint8_t>{0x2B, 0xCE, 0x0F, 0x21}));
    EXPECT_EQ(kit.ae.aeQualifier, 33);
    EXPECT_EQ(kit.tsel, (std::vector<std::uint8_t>{0x0A, 0x0B}));
    EXPECT_TRUE(kit.ssel.empty());
    EXPECT_EQ(kit.psel, defaults.psel);
    const SLocalAddress back = LocalAddressOf(kit);
    EXPECT_TRUE(back.apTitlePresent);
    EXPECT_EQ(back.arcCount, 4);
    EXPECT_EQ(back.arcs[2], 9999);

    // Arcs that form no object identifier leave the AP title out.
    SLocalAddress bad;
    dir.SetLocalAddress({{0, "OsiApTitle", "", "5,3"}}, &bad);
    ASSERT_TRUE(bad.apTitlePresent);
    ApplyLocalAddress(bad, kit);
    EXPECT_TRUE(kit.ae.apTitle.empty());
}

TEST(CauseMapping, AddCauseByEditionAndServiceError)
{
    struct SCase {
        std::int32_t code, serviceError;
        std::uint8_t ed1, ed2;
    } cases[] = {{0, 0, 2, 2},     {16, 0, 18, 18},  {17, 0, 25, 25}, {18, 0, 0, 20}, {21, 0, 0, 23},
                 {22, 7, 1, 1},    {22, 3, 0, 0},    {23, 0, 0, 24},  {24, 0, 12, 19}, {25, 0, 6, 26},
                 {26, 0, 12, 27},  {-1, 0, 16, 16},  {-2, 0, 9, 9},   {-8, 0, 9, 9},   {-9, 0, 12, 12},
                 {-10, 0, 4, 4},   {-12, 0, 9, 9},   {-13, 0, 12, 27}, {-14, 0, 8, 8}, {27, 0, 0, 0},
                 {-15, 0, 0, 0}};
    for (const SCase& c : cases) {
        EXPECT_EQ(MmsMapAddCauseForEdition(c.code, c.serviceError, 1), c.ed1) << c.code;
        EXPECT_EQ(MmsMapAddCauseForEdition(c.code, c.serviceError, 2), c.ed2) << c.code;
    }
}

TEST(CauseMapping, ErrorClassAndLastApplError)
{
    EXPECT_EQ(MmsMapRespError(0, 0), 0);
    EXPECT_EQ(MmsMapRespError(0, 1), 3);
    EXPECT_EQ(MmsMapRespError(0, 2), 1);
    const std::pair<std::int32_t, std::uint16_t> classes[] = {{1, 10}, {2, 2},  {4, 2},  {8, 2}, {3, 3}, {7, 3},
                                                              {9, 3},  {13, 3}, {5, 11}, {6, 8}, {10, 7}, {11, 1},
                                                              {12, 1}, {99, 1}};
    for (auto [error, cls] : classes) EXPECT_EQ(MmsMapRespError(error, 1), cls) << error;

    EXPECT_EQ(MmsMapLastApplError(0, 4), 2);
    EXPECT_EQ(MmsMapLastApplError(0, 16), 2);
    EXPECT_EQ(MmsMapLastApplError(2, 25), 3);
    EXPECT_EQ(MmsMapLastApplError(0, 25), 1);   // code 17 on a positive response
    EXPECT_EQ(MmsMapLastApplError(12, 25), 0);
    EXPECT_EQ(MmsMapLastApplError(0, 6), 3);    // code 25 in edition 1
    EXPECT_EQ(MmsMapLastApplError(4, 0), 3);
    EXPECT_EQ(MmsMapLastApplError(0, 0), 1);
    EXPECT_EQ(MmsMapLastApplError(0, 28), 1);
}

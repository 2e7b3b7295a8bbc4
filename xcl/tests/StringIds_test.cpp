#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "CDocument.h"
#include "CStringIdConverter.h"
#include "XclBuiltinTables.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

class XclStringIds : public XclTest::CXclFixture {
protected:
    void SetUp() override
    {
        CStringIdConverter::DeleteInstance();
        XclTest::CXclFixture::SetUp();
        conv = CStringIdConverter::GetInstance();
    }
    void TearDown() override
    {
        // Put every re-assignable cell back, the converter is process-wide.
        for (std::int32_t id = 15127; id <= 18456; ++id) conv->SetFixedStringId(id, id);
        CStringIdConverter::DeleteInstance();
        XclTest::CXclFixture::TearDown();
    }
    CStringIdConverter* conv = nullptr;
};

TEST_F(XclStringIds, BuiltInTableKeepsItsFixedTextsOrderAndUniqueness)
{
    const std::pair<std::int32_t, const char*> pinned[] = {
        {1, ""}, {2, "A"}, {3, "ACD"}, {8, "APPLICATION"}, {90, "COM1"}, {144, "Device"}, {387, "Mainboard"},
        {1005, "stVal"}, {1018, "t"}, {1037, "yVal"}, {1038, "zeroDb"}, {1195, "B"}, {2035, "DCL"}, {3826, "5"},
        {3904, "83"}, {4219, "SHA1"}, {9913, "CHK_FileValues"}, {14871, "January"}, {14894, "Sunday"},
        {15127, "Group"}, {15129, "Class"}, {18379, "MainBoard"}, {18380, "ComModule"},
        {18381, "KORVELAN5_DOType_ENG_TextList_DisRw_DirModWithoutNonDirectional_with_dataNs"}, {18456, "MaxBORet"}};
    for (const auto& [id, text] : pinned) {
        ASSERT_STREQ(conv->GetBufferFromStringId(id), text) << id;
        EXPECT_EQ(conv->GetSclStringId(text), id) << text;
    }
    for (std::int32_t id = 2; id < 1038; ++id) {
        ASSERT_LT(std::strcmp(g_XclBuiltinStrings[id], g_XclBuiltinStrings[id + 1]), 0) << id;
    }
    // Every built-in text finds its own id through the sorted index.
    for (std::int32_t id = 2; id <= 18456; ++id) {
        ASSERT_EQ(conv->FindFixedStringId(conv->GetFixedString(id)), id) << id;
    }
    EXPECT_STREQ(g_XclBuiltinStrings[18381], "MAX_STRID_LIB");
    EXPECT_EQ(conv->GetMaxStringId(), 18456);
}

TEST_F(XclStringIds, StandaloneIdsAreNegativeInOrderOfFirstUse)
{
    EXPECT_EQ(conv->GetSclStringId(nullptr), 0);
    EXPECT_EQ(conv->GetSclStringId(""), 1);
    EXPECT_EQ(conv->GetBufferFromStringId(0), nullptr);
    EXPECT_STREQ(conv->GetBufferFromStringId(1), "");
    EXPECT_EQ(conv->GetSclStringId("first new text"), -1);
    EXPECT_EQ(conv->GetSclStringId("second new text"), -2);
    EXPECT_EQ(conv->GetSclStringId("first new text"), -1);
    EXPECT_STREQ(conv->GetBufferFromStringId(-2), "second new text");
    EXPECT_EQ(conv->GetBufferFromStringId(-3), nullptr);
    EXPECT_TRUE(conv->IsValidStringId(-2));
    EXPECT_FALSE(conv->IsValidStringId(-3));
    EXPECT_TRUE(conv->IsValidStringId(18456));
    EXPECT_FALSE(conv->IsValidStringId(18457));
    // A text that sorts after the last entry of the index is not found.
    EXPECT_EQ(conv->FindFixedStringId("\xff\xff"), 0);
}

TEST_F(XclStringIds, FixedCellsAreReassignableOnlyFrom15127)
{
    EXPECT_FALSE(conv->SetFixedStringId(15126, -50));
    EXPECT_TRUE(conv->SetFixedStringId(15127, -50));
    EXPECT_EQ(conv->GetSclStringId("Group"), -50);
    EXPECT_TRUE(conv->SetFixedStringId(18456, -51));
    EXPECT_FALSE(conv->SetFixedStringId(18457, -52));
    conv->SetStringTableProvider(nullptr);
    EXPECT_FALSE(conv->SetFixedStringId(18456, -51));
}

TEST_F(XclStringIds, RegistrationChecksTextsAgainstIds)
{
    EXPECT_TRUE(conv->RegisterStringId(3, "ACD"));
    EXPECT_FALSE(conv->RegisterStringId(5000, "ACD"));
    EXPECT_TRUE(Reported("Mismatch of string to be registered and Lib's string for the same string id."));
    XclTest::Reports().clear();
    EXPECT_FALSE(conv->RegisterStringId(20000, "ACD"));
    EXPECT_TRUE(Reported("wrong rebase"));
    EXPECT_TRUE(conv->RegisterStringId(20000, "a text no table holds"));
    EXPECT_TRUE(conv->RegisterStringId(20000, "a text no table holds"));
    EXPECT_STREQ(conv->GetBufferFromStringId(20000), "a text no table holds");
    XclTest::Reports().clear();
    EXPECT_FALSE(conv->RegisterStringId(20001, "a text no table holds"));
    EXPECT_TRUE(Reported("wrong rebase"));
    EXPECT_EQ(XclTest::Reports().back().data, 20001);

    // A dynamic text registered under a file id maps both ways.
    const std::int32_t local = conv->GetSclStringId("local text");
    EXPECT_TRUE(conv->RegisterStringId(20005, "local text"));
    EXPECT_EQ(conv->GetFileStringId(local), 20005);
    EXPECT_EQ(conv->GetLocalStringId(20005), local);
    XclTest::Reports().clear();
    EXPECT_FALSE(conv->RegisterStringId(20006, "local text"));
    EXPECT_TRUE(Reported("two contradictory bix files"));
    // The file id 20005 now names "local text": no other text may take it,
    // or that text would be written under an id that reads back as this one.
    XclTest::Reports().clear();
    EXPECT_FALSE(conv->RegisterStringId(20005, "m"));
    EXPECT_TRUE(Reported("Mismatch of string to be registered and Lib's string for the same string id."));
    EXPECT_EQ(conv->GetLocalStringId(20005), local);
    EXPECT_FALSE(conv->RegisterStringId(0, "x"));
    EXPECT_FALSE(conv->RegisterStringId(30000, ""));
}

// A file whose read fails leaves none of its registrations behind, so a later
// file can give the same file id to its own text without corrupting the first
// text's later writes.
TEST_F(XclStringIds, FailedDclReadLeavesNoRegistrationBehind)
{
    auto writeWithRegistered = [&](const char* text, const std::string& path) {
        ASSERT_TRUE(conv->RegisterStringId(20000, text));
        CDocument doc;
        CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
        scl->SetAttributeValue(6, tVariant(std::int32_t(20000), VT_STRING_ID), false, false);
        scl->CreateElementChildByNameId(8, nullptr, -1, false)->SetAttribute(12, "Demo", false);
        ASSERT_EQ(doc.WriteDclFile(path), 0u);
        conv->Clear();
    };
    writeWithRegistered("KORVELAN5_DOType_Alpha", Path("alpha.dcl"));
    writeWithRegistered("KORVELAN5_DOType_Beta", Path("beta.dcl"));
    // Damage the last element byte of the first file: its registered table
    // reads, its fragment then fails.
    std::vector<std::uint8_t> alpha = ReadBytes(Path("alpha.dcl"));
    alpha.back() ^= 0x01;
    WriteBytes(Path("alpha.dcl"), alpha);

    const std::int32_t alphaId = conv->GetSclStringId("KORVELAN5_DOType_Alpha");
    ASSERT_LT(alphaId, 0);
    CDocument failed;
    EXPECT_NE(failed.ReadDclFile(Path("alpha.dcl")), 0u);
    EXPECT_EQ(conv->GetFileStringId(alphaId), alphaId);
    EXPECT_EQ(conv->GetRegistrationCount(), 0u);

    CDocument beta;
    ASSERT_EQ(beta.ReadDclFile(Path("beta.dcl")), 0u);
    EXPECT_STREQ(conv->GetBufferFromStringId(20000), "KORVELAN5_DOType_Beta");

    // The dynamic text is written as itself and reads back as itself.
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    scl->SetAttributeValue(6, tVariant(alphaId, VT_STRING_ID), false, false);
    ASSERT_EQ(doc.WriteDclFile(Path("again.dcl")), 0u);
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("again.dcl")), 0u);
    EXPECT_EQ(back.GetRootElement()->GetAttribute(6).ToString(), "KORVELAN5_DOType_Alpha");

    // A read that succeeds keeps what it registered.
    conv->Clear();
    CDocument kept;
    ASSERT_EQ(kept.ReadDclFile(Path("beta.dcl")), 0u);
    EXPECT_EQ(conv->GetRegistrationCount(), 1u);
}

// ---- synchronised mode ----
std::atomic<int> g_masterCalls{0};
std::promise<void>* g_enteredCallback = nullptr;
std::shared_future<void>* g_releaseCallback = nullptr;

std::int32_t MasterIdOf(const char* text)
{
    ++g_masterCalls;
    if (g_enteredCallback) {
        g_enteredCallback->set_value();
        g_enteredCallback = nullptr;
        g_releaseCallback->wait_for(std::chrono::seconds(10));
    }
    if (std::strcmp(text, "no answer") == 0) return 0;
    return -1000 - static_cast<std::int32_t>(std::strlen(text));
}
const char* MasterTextOf(std::int32_t id) { return id == -77 ? "text from master" : nullptr; }
bool MasterIsValid(std::int32_t id) { return id == -78; }
std::int32_t g_masterMax = 18380;
std::int32_t g_requestedMax = 0;
std::string g_correctionPath;
std::int32_t RequestCorrections(std::int32_t ownMax)
{
    g_requestedMax = ownMax;
    return g_correctionPath.empty() ? 0 : 1;
}
std::int32_t MasterMax() { return g_masterMax; }

TEST_F(XclStringIds, SynchronisedModeAsksTheMainBoardAndRemembersNegativeIds)
{
    g_masterCalls = 0;
    conv->SetCallbacks(&MasterIdOf, &MasterTextOf, &MasterIsValid, &RequestCorrections, &MasterMax);
    EXPECT_EQ(conv->GetSclStringId("ACD"), 3);  // fixed texts never ask
    EXPECT_EQ(g_masterCalls, 0);
    EXPECT_EQ(conv->GetSclStringId("abcd"), -1004);
    EXPECT_EQ(conv->GetSclStringId("abcd"), -1004);
    EXPECT_EQ(g_masterCalls, 1);
    EXPECT_STREQ(conv->GetBufferFromStringId(-1004), "abcd");
    // 0 (main board silent) is returned and not remembered.
    EXPECT_EQ(conv->GetSclStringId("no answer"), 0);
    EXPECT_EQ(conv->GetSclStringId("no answer"), 0);
    EXPECT_EQ(g_masterCalls, 3);
    EXPECT_STREQ(conv->GetBufferFromStringId(-77), "text from master");
    EXPECT_EQ(conv->GetSclStringId("text from master"), -77);
    EXPECT_TRUE(conv->IsValidStringId(-78));
    EXPECT_FALSE(conv->IsValidStringId(-79));
}

TEST_F(XclStringIds, RegistryLockIsNotHeldWhileTheMainBoardIsAsked)
{
    conv->SetCallbacks(&MasterIdOf, &MasterTextOf, &MasterIsValid, &RequestCorrections, &MasterMax);
    ASSERT_EQ(conv->GetSclStringId("known"), -1005);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> releaseFuture = release.get_future().share();
    g_enteredCallback = &entered;
    g_releaseCallback = &releaseFuture;
    auto slow = std::async(std::launch::async, [this] { return conv->GetSclStringId("slow text"); });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // While the first task waits for the main board, others still get their texts.
    auto other = std::async(std::launch::async, [this] { return conv->GetSclStringId("known"); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    release.set_value();
    EXPECT_EQ(slow.get(), -1009);
    EXPECT_EQ(other.get(), -1005);
}

TEST_F(XclStringIds, SynchronizeWritesTheOverviewAndAppliesCorrectionsToFreeIdsOnly)
{
    conv->SetCallbacks(&MasterIdOf, &MasterTextOf, &MasterIsValid, &RequestCorrections, &MasterMax);
    const std::string overview = Path("StringID.ovw");
    const std::string corrections = Path("StringID.cor");
    // The correction list the main board would write: 15128 -> -500 (free),
    // 15129 -> 3 (taken by "ACD"), 15127 -> 15127 (unchanged).
    {
        CDocument doc;
        CNode* root = doc.CreateElementChildByNameId(1193, nullptr, -1, false);
        auto add = [&](std::int32_t from, std::int32_t to) {
            CNode* c = root->CreateElementChildByNameId(1188, nullptr, -1, false);
            c->SetAttributeValue(1194, tVariant(from, VT_INT32), false, false);
            c->SetAttributeValue(1195, tVariant(to, VT_INT32), false, false);
        };
        add(15128, -500);
        add(15129, 3);
        add(15127, 15127);
        ASSERT_EQ(doc.WriteDclFile(corrections), 0u);
    }
    g_correctionPath = corrections;
    g_masterMax = 18455;
    conv->SynchronizeWithMaster(overview.c_str(), corrections.c_str());
    g_correctionPath.clear();
    EXPECT_EQ(g_requestedMax, 18456);

    CDocument written;
    ASSERT_EQ(written.ReadDclFile(overview), 0u);
    CNode* root = written.GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetNameId(), 1189);
    ASSERT_EQ(root->CountChildrenByNameId(1198), 1);  // exactly the id the main board lacks
    CNode* entry = root->GetChildByNameId(1198, 0);
    EXPECT_EQ(*entry->GetAttribute(1191).GetInt32(), 18456);
    EXPECT_EQ(entry->GetAttribute(1190).GetSclString(), "MaxBORet");
    EXPECT_EQ(root->CountChildrenByNameId(949), 1);

    EXPECT_EQ(conv->GetSclStringId("Index"), -500);
    EXPECT_STREQ(conv->GetBufferFromStringId(-500), "Index");
    EXPECT_STREQ(conv->GetBufferFromStringId(15128), "Index");
    EXPECT_EQ(conv->GetSclStringId("Class"), 15129);  // refused: 3 belongs to another text
    EXPECT_TRUE(Reported("StringID change can't be changed from 15129 to 3"));
}

TEST_F(XclStringIds, SynchronizeDoesNothingWhenTheMainBoardKnowsEveryId)
{
    conv->SetCallbacks(&MasterIdOf, &MasterTextOf, &MasterIsValid, &RequestCorrections, &MasterMax);
    g_masterMax = 18456;
    g_requestedMax = 0;
    const std::string overview = Path("none.ovw");
    conv->SynchronizeWithMaster(overview.c_str(), Path("none.cor").c_str());
    EXPECT_EQ(g_requestedMax, 0);
    EXPECT_FALSE(std::filesystem::exists(overview));
}

}  // namespace

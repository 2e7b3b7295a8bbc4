// Integer attribute texts are converted only when they are whole numbers
// inside the range of the declared type; anything else stays text and is
// reported, instead of being stored truncated or as 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CDocument.h"
#include "SchemaAttributeText.h"
#include "SchemaClasses.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

std::vector<std::string> g_reports;
void Collect(const std::string& message, const std::string&, std::uint32_t code, const CNode*, std::int64_t,
             std::uint32_t)
{
    g_reports.push_back(message + " / " + std::to_string(code));
}

}  // namespace

TEST(SchemaAttributeText, IntegersConvertOnlyInsideTheirRange)
{
    struct Case {
        const char* text;
        std::uint32_t type;
        tXclResult result;
        std::uint32_t word;  // the stored 32-bit value when converted
    };
    const Case cases[] = {
        {"255", VT_UINT8, 0, 255},
        {"256", VT_UINT8, 1, 0},
        {"300", VT_UINT8, 1, 0},
        {"-1", VT_UINT8, 1, 0},
        {"-128", VT_INT8, 0, 0x80},
        {"-129", VT_INT8, 1, 0},
        {"127", VT_INT8, 0, 127},
        {"32767", VT_INT16, 0, 32767},
        {"70000", VT_INT16, 1, 0},
        {"-32768", VT_INT16, 0, 0x8000},
        {"65535", VT_UINT16, 0, 65535},
        {"65536", VT_UINT16, 1, 0},
        {"-2147483648", VT_INT32, 0, 0x80000000u},
        {"2147483648", VT_INT32, 1, 0},
        {"4294967295", VT_UINT32, 0, 0xFFFFFFFFu},
        {"4294967296", VT_UINT32, 1, 0},
        {" +42 ", VT_UINT32, 0, 42},
        {"-0", VT_UINT16, 0, 0},
        {"abc", VT_INT32, 1, 0},
        {"", VT_INT16, 1, 0},
        {"-", VT_INT8, 1, 0},
        {"12abc", VT_UINT8, 1, 0},
        {"1.5", VT_INT32, 1, 0},
        {"99999999999999999999999", VT_UINT32, 1, 0},
    };
    for (const Case& c : cases) {
        tVariant value;
        EXPECT_EQ(SchemaStringToVariant(c.text, c.type, value), c.result) << '"' << c.text << '"';
        if (c.result == 0) {
            EXPECT_EQ(value.GetType(), c.type) << c.text;
            EXPECT_EQ(value.GetRawWord(), c.word) << c.text;
        }
    }
    tVariant big;
    ASSERT_EQ(SchemaStringToVariant("-9223372036854775808", VT_INT64, big), 0u);
    EXPECT_EQ(*big.GetInt64(), INT64_MIN);
    EXPECT_EQ(SchemaStringToVariant("9223372036854775808", VT_INT64, big), 1u);
    ASSERT_EQ(SchemaStringToVariant("18446744073709551615", VT_UINT64, big), 0u);
    EXPECT_EQ(*big.GetUint64(), UINT64_MAX);
    EXPECT_EQ(SchemaStringToVariant("18446744073709551616", VT_UINT64, big), 1u);
    // Other types keep the library's conversion.
    tVariant flag;
    ASSERT_EQ(SchemaStringToVariant("true", VT_BOOL, flag), 0u);
    EXPECT_TRUE(*flag.GetBool());
}

TEST(SchemaAttributeText, KeyTextOutOfRangeIsKeptAsTextAndReported)
{
    InstallSchemaElementFactory();
    SetErrorCallback(&Collect);
    g_reports.clear();
    CDocument doc;
    auto* assign = static_cast<CSecBaseRightAssign*>(
        doc.CreateElementChildByNameId(CSecBaseRightAssign::kNameId, nullptr, -1, false));
    EXPECT_EQ(assign->SetKey("17"), XCL_OK);
    EXPECT_EQ(*assign->GetRightRef(), 17);
    EXPECT_EQ(assign->SetKey("300"), XCL_ERR_CHANGED);  // stored, but as text
    EXPECT_EQ(*assign->GetRightRef(), 0);  // not 44 (300 truncated to 8 bits)
    EXPECT_EQ(assign->GetRightRefVariant().GetType(), VT_SCL_STRING);
    EXPECT_EQ(assign->GetRightRefVariant().GetSclString(), "300");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "Attribute could not be converted to target type. / 1");

    auto* pin = static_cast<CKor5SettingPin*>(doc.CreateElementChildByNameId(CKor5SettingPin::kNameId, nullptr, -1, false));
    EXPECT_EQ(SchemaSetAttribute(*pin, 248, "70000", true), XCL_ERR_CHANGED);
    EXPECT_EQ(pin->GetNumId(), 0);
    EXPECT_EQ(SchemaSetAttribute(*pin, 248, "-12", true), XCL_OK);
    EXPECT_EQ(pin->GetNumId(), -12);
    // An attribute the class does not declare is kept as text without a report.
    g_reports.clear();
    EXPECT_EQ(SchemaSetAttribute(*pin, 4711, "anything", true), XCL_OK);
    EXPECT_TRUE(g_reports.empty());
    SetErrorCallback(nullptr);
}

namespace {

const CNode* FindByNameId(const CNode* node, std::uint16_t nameId)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const CNode* child = node->GetChild(i);
        if (child == nullptr || child->IsSpecialNode()) continue;
        if (child->GetNameId() == nameId) return child;
        if (const CNode* found = FindByNameId(child, nameId)) return found;
    }
    return nullptr;
}

}  // namespace

// The XML reader applies the same rule: an out-of-range text stays text and
// is reported instead of being stored truncated.
TEST(SchemaAttributeText, XmlReaderKeepsOutOfRangeIntegersAsText)
{
    InstallSchemaElementFactory();
    std::ifstream in(std::string(SCHEMA_TEST_DATA_DIR) + "/device.dcf.xml");
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(sample.find("rightRef=\"3\""), std::string::npos);
    ASSERT_NE(sample.find("lnType=\"LLN0_T\""), std::string::npos);
    struct {
        const char* rightRef;  // sec:User rightRef, Uint8
        const char* numId;     // LN0 kor5:numId, Int16
        bool converted;
    } const cases[] = {{"300", "70000", false}, {"-1", "abc", false}, {"255", "-32768", true}};
    for (const auto& c : cases) {
        std::string xml = sample;
        xml.replace(xml.find("rightRef=\"3\""), 12, std::string("rightRef=\"") + c.rightRef + "\"");
        const std::string lnType = "lnType=\"LLN0_T\"";
        xml.replace(xml.find(lnType), lnType.size(), lnType + " kor5:numId=\"" + c.numId + "\"");
        SetErrorCallback(&Collect);
        g_reports.clear();
        CDocument doc;
        doc.ReadXmlString(xml);
        SetErrorCallback(nullptr);
        const CNode* user = FindByNameId(&doc, CSecUser::kNameId);
        const CNode* ln0 = FindByNameId(&doc, CSclLN0::kNameId);
        ASSERT_NE(user, nullptr);
        ASSERT_NE(ln0, nullptr);
        const tVariant& right = user->GetAttribute(788);
        const tVariant& numId = ln0->GetAttribute(283);
        EXPECT_EQ(right.ToString(), c.rightRef);
        EXPECT_EQ(numId.ToString(), c.numId);
        if (c.converted) {
            EXPECT_EQ(right.GetType(), VT_UINT8);
            EXPECT_EQ(numId.GetType(), VT_INT16);
            EXPECT_TRUE(g_reports.empty());
        } else {
            EXPECT_EQ(right.GetType(), VT_SCL_STRING) << c.rightRef;
            EXPECT_EQ(numId.GetType(), VT_SCL_STRING) << c.numId;
            const auto reported = std::count(g_reports.begin(), g_reports.end(),
                                             std::string("Attribute could not be converted to target type. / 1"));
            EXPECT_EQ(reported, 2) << c.rightRef;
        }
    }
}

// The limits the simulated main board checks before it builds the data type
// tree agree with the builder's own: a type the check passes is built, a
// type it refuses the builder refuses too, on both sides of every limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDTT_Packer.h"
#include "CDTT_Startup.h"
#include "CDocument.h"
#include "DttBuild.h"
#include "DttTestSupport.h"
#include "SchemaClasses.h"
#include "SchemaFactory.h"

using namespace FirmwareBase;
using namespace Orvanta::Korvelan::Scl;

namespace {

// DATypes D1 ... Dn, each holding the next, the last a FLOAT32.
std::string Chain(int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i) {
        text += "<DAType id=\"D" + std::to_string(i) + "\">" +
                (i < n ? "<BDA name=\"b\" bType=\"Struct\" type=\"D" + std::to_string(i + 1) + "\"/>"
                       : "<BDA name=\"f\" bType=\"FLOAT32\"/>") +
                "</DAType>";
    }
    return text;
}

// n attributes of a basic type, named with the type's name and a number.
std::string Many(const std::string& bType, int n, const char* fc = "DC", const char* element = "DA")
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += std::string("<") + element + " name=\"" + bType + std::to_string(i) + "\" bType=\"" + bType + "\"" +
                (fc != nullptr ? std::string(" fc=\"") + fc + "\"" : std::string()) + "/>";
    }
    return text;
}

TEST(DttBuildLimits, TheCheckAgreesWithTheBuilderOnBothSidesOfEveryLimit)
{
    ASSERT_FALSE(DttTest::RunDirectory().empty());  // binds the in-process host
    InstallSchemaElementFactory();
    const struct {
        const char* name;
        std::string daTypes, doType;
        bool refused;
    } cases[] = {
        {"7 levels below the DOType", Chain(7), "<DA name=\"v\" bType=\"Struct\" type=\"D1\" fc=\"MX\"/>", false},
        {"8 levels below the DOType", Chain(8), "<DA name=\"v\" bType=\"Struct\" type=\"D1\" fc=\"MX\"/>", true},
        {"255 elements of 4 bytes", "", "<DA name=\"n\" bType=\"INT16\" count=\"255\" fc=\"ST\"/>", false},
        {"257 elements", "", "<DA name=\"n\" bType=\"INT16\" count=\"257\" fc=\"ST\"/>", true},
        // 1024 bytes and the array's 4: over the limit, and the size 1028
        // would be taken for "not set".
        {"an array of 1028 bytes", "", "<DA name=\"n\" bType=\"INT8\" count=\"256\" fc=\"ST\"/>", true},
        {"an array of 1028 bytes in a DAType", "<DAType id=\"A\"><BDA name=\"n\" bType=\"INT32\" count=\"256\"/></DAType>",
         "<DA name=\"v\" bType=\"Struct\" type=\"A\" fc=\"MX\"/>", true},
        {"7 x VisString129", "", "<DA name=\"s\" bType=\"VisString129\" count=\"7\" fc=\"DC\"/>", false},
        {"8 x VisString129", "", "<DA name=\"s\" bType=\"VisString129\" count=\"8\" fc=\"DC\"/>", true},
        {"1024 bytes in members", "", Many("VisString129", 7) + Many("VisString64", 1) + Many("INT32", 8), false},
        {"1028 bytes in members", "", Many("VisString129", 7) + Many("VisString64", 1) + Many("INT32", 9), true},
        {"controls do not count", "", Many("VisString129", 7) + Many("VisString129", 3, "CO"), false},
        {"an array of structures over 1027 bytes", "<DAType id=\"S\">" + Many("VisString129", 2, nullptr, "BDA") + "</DAType>",
         "<DA name=\"x\" bType=\"Struct\" type=\"S\" count=\"4\" fc=\"DC\"/>", true},
    };
    std::vector<std::unique_ptr<CDocument>> documents;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><DataTypeTemplates>" + c.daTypes +
                                 "<DOType id=\"T\" cdc=\"X\">" + c.doType + "</DOType></DataTypeTemplates></SCL>";
        documents.push_back(std::make_unique<CDocument>());
        ASSERT_EQ(documents.back()->ReadXmlString(text), XCL_OK);
        CNode* templates = DttBuild::FindDataTypeTemplates(documents.back()->GetRootElement());
        ASSERT_NE(templates, nullptr);
        bool checked = false;
        for (const DttBuild::SRefusedType& r : DttBuild::TypesBeyondLimits(templates)) checked = checked || r.id == "T";
        EXPECT_EQ(checked, c.refused);

        CDTT_Packer::GetInstance()->Clear();
        bool built = true;
        for (std::uint32_t classId : {119u, 118u}) {
            for (int i = 0; i < templates->GetChildCount(); ++i) {
                CNode* t = templates->GetChild(i);
                if (t == nullptr || !t->IsKindOf(classId)) continue;
                const int r = classId == 119u ? CDTT_Startup::GetInstance()->AddDATypeNode(t)
                                              : CDTT_Startup::GetInstance()->AddDOTypeNode(t);
                built = built && r == 0;
            }
        }
        std::vector<std::uint8_t> image;
        built = built && CDTT_Packer::GetInstance()->BuildImage(image) == 0;
        EXPECT_EQ(built, !c.refused);
    }
    CDTT_Packer::GetInstance()->Clear();
}

// A refused build says in its one line which type of the file is the cause,
// not only that the database could not be built.
TEST(DttBuildLimits, ARefusedBuildNamesTheTypeThatCausesIt)
{
    ASSERT_FALSE(DttTest::RunDirectory().empty());
    InstallSchemaElementFactory();
    const std::string built = "the data type tree database could not be built: ";
    const struct {
        const char* name;
        std::string types, error;
    } cases[] = {
        {"an SDO of a DOType that does not exist",
         "<DOType id=\"T_WYE\" cdc=\"WYE\">\n<SDO name=\"phsA\" type=\"T_CMV\"/>\n"
         "<SDO name=\"phsB\" type=\"T_CMV_B\"/></DOType>"
         "<DOType id=\"T_CMV\" cdc=\"CMV\"><DA name=\"q\" bType=\"Quality\" fc=\"MX\"/></DOType>",
         built + "phsB of DOType T_WYE refers to DOType T_CMV_B, which does not exist (SDO at line 3)"},
        {"a Struct of a DAType that does not exist",
         "<DOType id=\"T\" cdc=\"MV\">\n<DA name=\"mag\" bType=\"Struct\" type=\"T_AV\" fc=\"MX\"/></DOType>",
         built + "mag of DOType T refers to DAType T_AV, which does not exist (DA at line 2)"},
        {"a DOType over the size limit", "\n<DOType id=\"T\" cdc=\"DPL\">" + Many("VisString129", 9) + "</DOType>",
         built + "DOType T takes 1188 bytes, more than 1027 (DOType at line 2)"},
    };
    std::vector<std::unique_ptr<CDocument>> documents;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><DataTypeTemplates>" + c.types + "</DataTypeTemplates></SCL>";
        documents.push_back(std::make_unique<CDocument>());
        ASSERT_EQ(documents.back()->ReadXmlString(text), XCL_OK);
        CDTT_Packer::GetInstance()->Clear();
        std::string error;
        EXPECT_NE(DttBuild::BuildDttFiles(DttBuild::FindDataTypeTemplates(documents.back()->GetRootElement()), error), 0);
        EXPECT_EQ(error, c.error);
    }
    CDTT_Packer::GetInstance()->Clear();
}

}  // namespace

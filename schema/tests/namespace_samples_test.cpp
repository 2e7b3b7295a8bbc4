// One sample document per document root of the tables (and one that holds, in
// an any-content root, the classes no root reaches): every element reads into
// its generated class, every attribute converts to its declared type, and the
// document survives XML to Dcl to XML with the same tree and digest.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "SchemaClasses.h"

using namespace Orvanta::Korvelan::Scl;
using namespace SchemaTest;

namespace {

std::vector<std::string> SampleNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(SCHEMA_TEST_DATA_DIR)) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("sample_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".xml") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Walks the tree: every element must have its generated class and every
// declared attribute must hold a value of its declared type.
void CheckTyped(const CNode* node, std::set<std::uint32_t>& classes, const std::string& name)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const CNode* child = node->GetChild(i);
        if (child->IsSpecialNode()) {
            continue;
        }
        EXPECT_NE(child->GetClassId(), XCL_CLASS_UNKNOWN) << name << ": " << child->GetElementNameString();
        classes.insert(child->GetClassId());
        for (int a = 0; a < child->GetAttributeCount(); ++a) {
            const tSclAttribute* attr = child->GetAttributeAt(a);
            const std::uint32_t declared = child->GetAttributeType(attr->nameId);
            if (declared != 0) {
                EXPECT_EQ(attr->value.GetType(), declared)
                    << name << ": " << child->GetElementNameString() << " attribute " << attr->nameId;
            }
        }
        CheckTyped(child, classes, name);
    }
}

class NamespaceSample : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { InstallSchemaElementFactory(); }
};

std::set<std::uint32_t> g_classesSeen;

}  // namespace

TEST_P(NamespaceSample, ReadsTypedAndSurvivesTheDclRoundTrip)
{
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlFile(DataPath(GetParam())), XCL_OK) << GetParam();
    ASSERT_NE(doc.GetRootElement(), nullptr);
    CheckTyped(&doc, g_classesSeen, GetParam());
    ExpectDclRoundTrip(doc, GetParam());
}

INSTANTIATE_TEST_SUITE_P(SchemaSamples, NamespaceSample, ::testing::ValuesIn(SampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(7, info.param.size() - 11);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The samples together use every class of every namespace.
TEST(SchemaSampleCoverage, CoverEveryElementClass)
{
    InstallSchemaElementFactory();
    std::set<std::uint32_t> seen;
    const std::vector<std::string> names = SampleNames();
    ASSERT_GE(names.size(), 29u);
    std::vector<std::string> documents = names;
    documents.push_back("substation.scd");
    for (const std::string& name : documents) {
        CDocument doc;
        ASSERT_EQ(doc.ReadXmlFile(DataPath(name)), XCL_OK) << name;
        CheckTyped(&doc, seen, name);
    }
    std::size_t count = 0;
    const std::uint16_t* ids = GetSchemaElementNameIds(count);
    CDocument scratch;
    for (std::size_t i = 0; i < count; ++i) {
        CNode* node = scratch.CreateElementChildByNameId(ids[i], nullptr, -1, false);
        EXPECT_TRUE(seen.count(node->GetClassId())) << node->GetElementNameString();
    }
}

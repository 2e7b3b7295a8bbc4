#include "CNameIdConverter.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

TEST(XclNameIds, BuiltInNamesAreFoundByBinarySearch)
{
    const std::pair<const char*, std::uint16_t> cases[] = {{"xsi:type", 1}, {"AccessControl", 142}, {"SCL", 5},
                                                           {"scl", 872}, {"sis:StringID", 1198}, {"orvque", 1269},
                                                           {"AAA", 0}, {"zzz", 0}, {"", 0}};
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(CNameIdConverter::GetFixedNameId(name), id) << name;
    }
    EXPECT_EQ(CNameIdConverter::GetFixedNameId(nullptr), 0);
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    for (std::uint16_t id = 1; id <= 1269; ++id) {
        ASSERT_EQ(CNameIdConverter::GetFixedNameId(conv->GetNameFromNameId(id)), id) << id;
    }
}

TEST(XclNameIds, NewNamesGetDynamicIdsFrom1270)
{
    CNameIdConverter::DeleteInstance();
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    EXPECT_EQ(conv->GetNameFromNameId(1270), nullptr);
    EXPECT_EQ(conv->GetNewNameId("my:first"), 1270);
    EXPECT_EQ(conv->GetNewNameId("my:second"), 1271);
    EXPECT_EQ(conv->GetNewNameId("my:first"), 1270);
    EXPECT_EQ(conv->GetNameId("my:second"), 1271);
    EXPECT_EQ(conv->GetNameId("my:unknown"), 0);
    EXPECT_EQ(conv->GetNewNameId(""), 0);
    EXPECT_STREQ(conv->GetNameFromNameId(1271), "my:second");
    EXPECT_EQ(conv->GetNameFromNameId(0), nullptr);
}

TEST(XclNameIds, SchemaWideSets)
{
    for (std::uint16_t id : {2, 3, 4, 985, 986, 1033, 1055, 1159, 1160, 1200, 1230, 1231}) {
        EXPECT_TRUE(IsNamespaceDeclarationId(id)) << id;
    }
    for (std::uint16_t id : {1, 5, 1056, 1232}) {
        EXPECT_FALSE(IsNamespaceDeclarationId(id)) << id;
    }
    EXPECT_TRUE(IsSignatureId(0));
    EXPECT_TRUE(IsSignatureId(263));
    EXPECT_FALSE(IsSignatureId(264));
    std::set<std::uint16_t> ids;
    FillDclElementIdSet(ids);
    EXPECT_EQ(std::vector<std::uint16_t>(ids.begin(), ids.end()),
              (std::vector<std::uint16_t>{56, 150, 151, 178, 221, 448, 455, 456, 1248}));
    std::uint16_t dyn = CNameIdConverter::GetInstance()->GetNewNameId("xmlns:mine");
    EXPECT_TRUE(IsNamespaceDeclaration(dyn));
}

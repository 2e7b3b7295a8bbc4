#include "CVmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MmsKit;

namespace {
SKitLimits Limits()
{
    SKitLimits l;
    l.maxDomains = 2;
    l.maxVmdVars = 2;
    l.maxVmdNvls = 1;
    l.ApplyDefaults();
    return l;
}
}  // namespace

TEST(Vmd, DomainTableIsBoundedAndEnlargedByTheLoader)
{
    CVmd vmd(Limits());
    ASSERT_NE(vmd.AddDomain("LD1", 4, 2, 1), nullptr);
    EXPECT_EQ(vmd.AddDomain("LD1", 4, 2, 1), nullptr);  // name taken
    ASSERT_NE(vmd.AddDomain("LD0", 4, 2, 1), nullptr);
    EXPECT_EQ(vmd.AddDomain("LD2", 4, 2, 1), nullptr);  // full
    vmd.EnlargeDomains(1);
    ASSERT_NE(vmd.AddDomain("LD2", 4, 2, 1), nullptr);
    // Sorted for GetNameList, continueAfter skips up to and including the name.
    EXPECT_EQ(vmd.Domains().At(0)->Name(), "LD0");
    EXPECT_EQ(vmd.Domains().FirstAfter("LD0"), 1u);
    EXPECT_EQ(vmd.Domains().FirstAfter("LD05"), 1u);
    EXPECT_EQ(vmd.Domains().FirstAfter("LD2"), 3u);
}

TEST(Vmd, VariablesResolveDollarPathsIntoTheirType)
{
    CTypeRegistry types;
    CVmd vmd(Limits());
    SDomain* ld = vmd.AddDomain("LD1", 2, 2, 0);
    ASSERT_NE(ld, nullptr);
    std::vector<std::uint8_t> data(200, 0);
    // Names are not copied unless asked: the text must stay alive.
    std::string name = "GGIO1";
    SVariable* v = vmd.AddVariable(Scope::Domain, ld, name, 481, types, data.data(), data.size(), true);
    ASSERT_NE(v, nullptr);
    name = "changed";
    EXPECT_EQ(vmd.FindVariable(Scope::Domain, ld, "GGIO1"), v);
    EXPECT_EQ(vmd.FindVariable(Scope::Vmd, nullptr, "GGIO1"), nullptr);
    // Data smaller than the type, unknown type: refused.
    EXPECT_EQ(vmd.AddVariable(Scope::Domain, ld, "X", 481, types, data.data(), 154), nullptr);
    EXPECT_EQ(vmd.AddVariable(Scope::Domain, ld, "X", 9000, types, data.data(), data.size()), nullptr);

    SVariable* found = nullptr;
    std::size_t index = 99;
    ASSERT_EQ(vmd.Resolve(Scope::Domain, ld, "GGIO1$ConfRev", found, index), 0);
    EXPECT_EQ(found, v);
    EXPECT_STREQ(v->type[index].name, "ConfRev");
    EXPECT_EQ(v->type[index].dataOffset, 134);
    ASSERT_EQ(vmd.Resolve(Scope::Domain, ld, "GGIO1", found, index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(vmd.Resolve(Scope::Domain, ld, "GGIO1$Nothing", found, index), -1);
    EXPECT_EQ(vmd.Resolve(Scope::Domain, ld, "GGIO1$ConfRev$x", found, index), -1);  // below a leaf
    EXPECT_EQ(vmd.Resolve(Scope::Domain, ld, "GGIO1$", found, index), -1);

    // Nested components of a static type.
    std::vector<std::uint8_t> gcb(149, 0);
    ASSERT_NE(vmd.AddVariable(Scope::Domain, ld, "LLN0", 488, types, gcb.data(), gcb.size()), nullptr);
    ASSERT_EQ(vmd.Resolve(Scope::Domain, ld, "LLN0$DstAddress$APPID", found, index), 0);
    EXPECT_EQ(found->type[index].dataOffset, 147);
    EXPECT_EQ(vmd.AddVariable(Scope::Domain, ld, "Third", 0, types, gcb.data(), gcb.size()), nullptr);  // domain full
}

TEST(Vmd, ListsAtEachScopeAndTheirDeletion)
{
    CVmd vmd(Limits());
    SDomain* ld = vmd.AddDomain("LD1", 2, 1, 0);
    SAssociationObjects aa(vmd.Limits());
    const std::vector<SObjectName> members = {{Scope::Domain, "LD1", "GGIO1$ST$Ind1"}};
    ASSERT_NE(vmd.AddList(Scope::Domain, ld, "DS1", members, false), nullptr);
    EXPECT_EQ(vmd.AddList(Scope::Domain, ld, "DS2", members, true), nullptr);  // domain table full
    EXPECT_EQ(vmd.AddList(Scope::Vmd, nullptr, "Empty", {}, true), nullptr);     // a list needs members
    ASSERT_NE(vmd.AddList(Scope::Association, nullptr, "@A", members, true, true, &aa), nullptr);
    EXPECT_EQ(vmd.FindList(Scope::Association, nullptr, "@A"), nullptr);  // no association given
    EXPECT_NE(vmd.FindList(Scope::Association, nullptr, "@A", &aa), nullptr);
    EXPECT_EQ(vmd.DeleteList(Scope::Domain, ld, "DS1"), -2);  // configured lists stay
    EXPECT_EQ(vmd.DeleteList(Scope::Domain, ld, "DSx"), -1);
    EXPECT_EQ(vmd.DeleteList(Scope::Association, nullptr, "@A", &aa), 0);
    EXPECT_EQ(aa.lists.Count(), 0u);
}

TEST(Vmd, JournalsAreBoundedByTheVmdTable)
{
    CVmd vmd(Limits());  // journal limit 0: no journal until enlarged
    SDomain* ld = vmd.AddDomain("LD1", 1, 1, 0);
    EXPECT_EQ(vmd.AddJournal(ld, "Log1"), nullptr);
    vmd.EnlargeJournals(1);
    SJournal* j = vmd.AddJournal(ld, "Log1");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(vmd.FindJournal(ld, "Log1"), j);
    EXPECT_EQ(vmd.AddJournal(ld, "Log2"), nullptr);
    vmd.EnlargeJournals(1);
    EXPECT_EQ(vmd.AddJournal(ld, "Log1"), nullptr);  // name taken, count unchanged
    EXPECT_EQ(vmd.JournalCount(), 1u);
    EXPECT_NE(vmd.AddJournal(ld, "Log2"), nullptr);
}

TEST(Vmd, SubVariablesAndClearingTheStore)
{
    CTypeRegistry types;
    CVmd vmd(Limits());
    SDomain* ld = vmd.AddDomain("LD1", 1, 1, 0);
    std::vector<std::uint8_t> data(149, 0);
    ASSERT_NE(vmd.AddVariable(Scope::Domain, ld, "LLN0", 488, types, data.data(), data.size()), nullptr);
    SSubVariable sub;
    ASSERT_EQ(vmd.FindSubVariable(Scope::Domain, ld, "LLN0$DstAddress", sub), 0);
    EXPECT_EQ(sub.offset, 138u);
    EXPECT_EQ(sub.dataSize, 11u);
    EXPECT_EQ(sub.data, data.data() + 138);
    EXPECT_EQ(vmd.FindSubVariable(Scope::Domain, ld, "LLN0$None", sub), -1);

    vmd.EnlargeJournals(2);
    ASSERT_NE(vmd.AddJournal(ld, "Log"), nullptr);
    ASSERT_NE(vmd.AddList(Scope::Vmd, nullptr, "L", {{Scope::Domain, "LD1", "LLN0"}}, true), nullptr);
    EXPECT_EQ(vmd.DeleteDomain("LDx"), -1);
    vmd.Clear();
    EXPECT_EQ(vmd.Domains().Count(), 0u);
    EXPECT_EQ(vmd.VmdLists().Count(), 0u);
    EXPECT_EQ(vmd.JournalCount(), 0u);
    EXPECT_EQ(vmd.Domains().Capacity(), 2u);
}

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

// GetNameList's lists: ascending byte order in every scope, a logical node's
// components among the other names, each name once.
TEST(Vmd, NameListsAreInByteOrderWithTheComponentsOfLogicalNodesAmongThem)
{
    SKitLimits l;
    l.maxDomains = 4;
    l.maxVmdVars = 8;
    l.maxVmdNvls = 4;
    l.maxAaVars = 8;
    l.ApplyDefaults();
    CVmd vmd(l);
    CTypeRegistry types;
    std::uint32_t ln = 0;
    // Components in type order ST, MX, Cf: byte order puts "Cf" < "MX" < "ST".
    ASSERT_EQ(types.CreateFromText("{(ST){(stVal)Bool,(q)Bvstring13},(MX){(mag){(f)Float}},(Cf)Bool}", "LN_T", ln),
              0);
    std::vector<std::uint8_t> data(256 * 3, 0);
    SDomain* ld = vmd.AddDomain("LD0", 8, 4, 2);
    SAssociationObjects aa(vmd.Limits());
    const char* const vars[] = {"LN1_x", "LN1", "LN1#", "Z", "a"};
    std::size_t at = 0;
    for (Scope scope : {Scope::Vmd, Scope::Domain, Scope::Association}) {
        for (const char* v : vars) {
            SVariable* var = vmd.AddVariable(scope, ld, v, ln, types, data.data() + at, 256, false, &aa);
            ASSERT_NE(var, nullptr) << v;
            var->logicalNode = std::string(v) == "LN1";
        }
        at += 256;
    }
    const std::vector<std::string> expected{"LN1",           "LN1#",       "LN1$Cf", "LN1$MX", "LN1$MX$mag",
                                            "LN1$MX$mag$f", "LN1$ST",     "LN1$ST$q", "LN1$ST$stVal", "LN1_x",
                                            "Z",             "a"};
    std::vector<std::string> names;
    for (Scope scope : {Scope::Vmd, Scope::Domain, Scope::Association}) {
        vmd.ListNames(NameClass::Variable, scope, ld, &aa, names);
        EXPECT_EQ(names, expected) << static_cast<int>(scope);
    }
    // Bytes above 0x7F sort after ASCII.
    const std::vector<SObjectName> member{{Scope::Domain, "LD0", "LN1$ST"}};
    for (const char* list : {"\xC3\xA4nderung", "zeta", "Alpha"})
        ASSERT_NE(vmd.AddList(Scope::Domain, ld, list, member, true, true), nullptr) << list;
    vmd.ListNames(NameClass::List, Scope::Domain, ld, nullptr, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "zeta", "\xC3\xA4nderung"}));
    // A page continues after its last name, whether or not that name exists.
    vmd.ListNames(NameClass::Variable, Scope::Domain, ld, nullptr, names);
    EXPECT_EQ(FirstNameAfter(names, ""), 0u);
    EXPECT_EQ(FirstNameAfter(names, "LN1$MX"), 4u);
    EXPECT_EQ(FirstNameAfter(names, "LN1$N"), 6u);   // gone since the page before
    EXPECT_EQ(FirstNameAfter(names, "b"), names.size());
    // The sorted names are kept between calls and follow every change of
    // their table: a variable added or deleted, a domain deleted and made
    // again under the same name.
    ASSERT_NE(vmd.AddVariable(Scope::Domain, ld, "B", ln, types, data.data(), 256), nullptr);
    const std::vector<std::string>& kept = vmd.SortedNames(NameClass::Variable, Scope::Domain, ld, nullptr);
    EXPECT_EQ(kept.front(), "B");
    EXPECT_EQ(kept.size(), expected.size() + 1);
    ASSERT_EQ(vmd.DeleteVariable(Scope::Domain, ld, "LN1"), 0);
    vmd.ListNames(NameClass::Variable, Scope::Domain, ld, nullptr, names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "LN1#", "LN1_x", "Z", "a"}));
    ASSERT_EQ(vmd.DeleteDomain("LD0"), 0);
    SDomain* again = vmd.AddDomain("LD0", 8, 4, 2);
    ASSERT_NE(again, nullptr);
    vmd.ListNames(NameClass::Variable, Scope::Domain, again, nullptr, names);
    EXPECT_TRUE(names.empty());
    ASSERT_NE(vmd.AddVariable(Scope::Domain, again, "N", ln, types, data.data(), 256), nullptr);
    vmd.ListNames(NameClass::Variable, Scope::Domain, again, nullptr, names);
    EXPECT_EQ(names, std::vector<std::string>{"N"});
    vmd.ListNames(NameClass::Domain, Scope::Vmd, nullptr, nullptr, names);
    EXPECT_EQ(names, std::vector<std::string>{"LD0"});
}

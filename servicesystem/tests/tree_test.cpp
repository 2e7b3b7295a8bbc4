#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "CTreeLock.h"
#include "CWatchAgent.h"
#include "TestHost.h"
#include "WatchVars.h"

using namespace ServiceSystem;

TEST(Tree, CreatesBothPartsOfADottedPathAndFindsThemAgain)
{
    CWatchAgent root("DARU");
    CWatchAgent* b = root.GetFolder("a.b", true);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetName(), "b");
    EXPECT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(root.GetFolder("a.b", false), b);
    EXPECT_EQ(root.GetFolder("a", false)->GetChildCount(), 1);
}

TEST(Tree, PathPartsMatchWholeNamesOnly)
{
    CWatchAgent root("DARU");
    CWatchAgent* abc = root.GetFolder("abc", true);
    CWatchAgent* ab = root.GetFolder("ab", true);
    struct { const char* path; CWatchAgent* expected; } cases[] = {
        {"abc", abc}, {"ab", ab}, {"a", nullptr}, {"abcd", nullptr},
        {"ab.", ab},          // a trailing dot names the folder of the part
        {"", &root}, {nullptr, &root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(root.GetFolder(c.path, false), c.expected) << (c.path ? c.path : "(null)");
}

TEST(Tree, OwnerParameterIsKeptOnceSet)
{
    CWatchAgent root("DARU");
    CWatchAgent* page = root.GetFolderWithOwner("Page", 0x0000FFFF, true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(DiagParamFirst(page->GetParameter()), -1);
    EXPECT_EQ(DiagParamSecond(page->GetParameter()), 0);
    EXPECT_EQ(root.GetFolderWithOwner("Page", 0x00020003, true), page);
    EXPECT_EQ(page->GetParameter(), 0x0000FFFFu);
    EXPECT_EQ(root.GetFolderWithOwner("Other", 7, false), nullptr);
}

TEST(Tree, NumberKindsConvertTextByTheirRules)
{
    CWatchAgent root("DARU");
    CWatchInt i(&root, "i", nullptr, nullptr, CBaseVar::eAccessWritable, 5);
    CWatchUInt u(&root, "u", nullptr, nullptr, CBaseVar::eAccessWritable, 5);
    CWatchFloat f(&root, "f", nullptr, nullptr, CBaseVar::eAccessWritable, 1.5f);
    struct { CBaseVar* var; const char* text; bool taken; const char* after; } cases[] = {
        {&i, "", false, "5"},        {&i, nullptr, false, "5"},      {&i, "-42", true, "-42"},
        {&i, "12x", false, "-42"},   {&i, "99999999999", false, "-42"},
        {&u, "", true, "0"},         {&u, "4294967295", true, "4294967295"},
        {&u, "-1", false, "4294967295"}, {&u, nullptr, false, "4294967295"},
        {&f, "2.25", true, "2.250000"},  {&f, "nope", false, "2.250000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.var->SetFromText(c.text), c.taken) << c.var->GetName() << " " << (c.text ? c.text : "(null)");
        char text[32];
        ASSERT_TRUE(c.var->ToText(text, sizeof text));
        EXPECT_STREQ(text, c.after);
    }
    char small[3];
    ASSERT_TRUE(u.ToText(small, sizeof small));
    EXPECT_STREQ(small, "42");   // cut to the buffer, always terminated
    EXPECT_FALSE(u.ToText(nullptr, 10));
    EXPECT_FALSE(u.ToText(small, 0));
}

TEST(Tree, TextKinds)
{
    CWatchString owned(nullptr, "s", 1, nullptr, nullptr, CBaseVar::eAccessWritable);
    char text[16];
    ASSERT_TRUE(owned.ToText(text, sizeof text));
    EXPECT_STREQ(text, "<empty>");
    EXPECT_EQ(owned.GetMaxLength(), 3);
    EXPECT_TRUE(owned.SetFromText("abcdef"));
    owned.ToText(text, sizeof text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(owned.GetSize(), 112);

    const char* caller = "running";
    CWatchStringRef ref(nullptr, "r", caller);
    EXPECT_FALSE(ref.SetFromText("x"));
    ref.ToText(text, sizeof text);
    EXPECT_STREQ(text, "running");
    ref.SetValue(nullptr);
    ref.ToText(text, sizeof text);
    EXPECT_STREQ(text, "<empty>");

    CWatchString other(nullptr, "o", 10);
    other.SetValue("abc");
    EXPECT_TRUE(owned.Equals(other));
    other.SetValue("abd");
    EXPECT_FALSE(owned.Equals(other));
    CWatchInt number(nullptr, "n");
    EXPECT_FALSE(owned.Equals(number));
}

namespace {
int g_reads = 0;
int g_writes = 0;
void ReadHook() { ++g_reads; }
void WriteHook() { ++g_writes; }
} // namespace

TEST(Tree, HooksRunAroundReadsAndWrites)
{
    CWatchUInt u(nullptr, "u");
    CWatchInt i(nullptr, "i");
    u.SetHooks(ReadHook, WriteHook);
    i.SetHooks(ReadHook, WriteHook);
    g_reads = g_writes = 0;
    char text[16];
    u.ToText(text, sizeof text);
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(u.Value(), 0u);
    EXPECT_EQ(g_reads, 1);  // Value() bypasses the read hook
    ++u;
    u++;
    EXPECT_EQ(g_writes, 2); // unsigned kinds count through SetValue
    ++i;
    EXPECT_EQ(g_writes, 2); // signed kinds count directly
    EXPECT_TRUE(i.SetFromText("7"));
    EXPECT_EQ(g_writes, 3);
    EXPECT_EQ(u.Value(), 2u);
    EXPECT_TRUE(i == 7);
}

TEST(Tree, ReferringKindsReadTheCallersValueAndRefuseText)
{
    uint32_t counter = 17;
    CDiagVarUIntRef ref(nullptr, "count", &counter, 0x0000FFFF, 0);
    char text[16];
    counter = 18;
    ref.ToText(text, sizeof text);
    EXPECT_STREQ(text, "18");
    EXPECT_FALSE(ref.SetFromText("3"));
    EXPECT_EQ(ref.GetAccess(), CBaseVar::eAccessReadOnly);
    EXPECT_EQ(ref.GetState(), CBaseVar::eStateDiag);
    EXPECT_EQ(ref.GetSize(), 116);
}

TEST(Tree, FolderAccessByPathAndName)
{
    CWatchAgent root("DARU");
    CWatchAgent* trace = root.GetFolder("Trace", true);
    CWatchUInt writable(trace, "w", nullptr, nullptr, CBaseVar::eAccessWritable3);
    CDiagVarUInt readOnly(trace, "r", 0x0000FFFF, 0, 3);
    EXPECT_EQ(trace->GetVarCount(), 2);
    EXPECT_EQ(trace->GetDiagVarCount(), 1);
    EXPECT_EQ(trace->GetVarByIndex(true, 0), &readOnly);
    EXPECT_EQ(trace->GetVarByIndex(true, 1), nullptr);
    EXPECT_EQ(trace->GetVarByIndex(false, 0), &writable);
    EXPECT_EQ(trace->FindVar(nullptr), nullptr);

    char text[16];
    EXPECT_TRUE(root.GetVarText("Trace", "r", text, sizeof text));
    EXPECT_STREQ(text, "3");
    EXPECT_FALSE(root.GetVarText("Trace", "missing", text, sizeof text));
    EXPECT_FALSE(root.GetVarText("Nowhere", "r", text, sizeof text));
    EXPECT_TRUE(root.SetVarFromText("Trace", "w", "9"));
    EXPECT_EQ(writable.Value(), 9u);
    EXPECT_FALSE(root.SetVarFromText("Trace", "r", "9"));  // read only from outside
    EXPECT_EQ(readOnly.Value(), 3u);
}

TEST(Tree, ListGrowthSteps)
{
    TDynArray<int*> list("list");
    int dummy = 0;
    const int32_t expected[] = {1, 5, 5, 5, 5, 9, 9, 9, 9, 13};
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(list.Append(&dummy), i);
        EXPECT_EQ(list.Capacity(), expected[i]) << "append " << i + 1;
    }
    TDynArray<int*> big("big");
    ASSERT_TRUE(big.SetSize(80));
    EXPECT_EQ(big.Capacity(), 80);
    big.Append(&dummy);
    EXPECT_EQ(big.Capacity(), 90);
    EXPECT_EQ(big.Get(80), &dummy);
    EXPECT_EQ(big.Get(81), nullptr);
    EXPECT_EQ(big.Status(), TDynArray<int*>::eBadIndex);
    EXPECT_FALSE(big.SetSize(-1));
    EXPECT_TRUE(big.SetSize(0));
    EXPECT_EQ(big.Capacity(), 0);
}

TEST(Tree, DestroyedVariablesAndFoldersLeaveTheTree)
{
    CWatchAgent root("DARU");
    CWatchAgent* page = root.GetFolder("Connections", true);
    {
        CWatchUInt gone(page, "gone");
        CWatchUInt kept(page, "kept");
        EXPECT_EQ(page->GetVarCount(), 2);
    }
    EXPECT_EQ(page->GetVarCount(), 0);
    EXPECT_EQ(page->FindVar("gone"), nullptr);

    CWatchUInt survivor(nullptr, "survivor");
    {
        auto* connection = new CWatchAgent("Conn1");
        page->AddFolder(connection);
        connection->AddVar(&survivor);
        EXPECT_EQ(root.GetFolder("Connections.Conn1", false), connection);
        delete connection;
    }
    EXPECT_EQ(root.GetFolder("Connections.Conn1", false), nullptr);
    EXPECT_EQ(survivor.GetFolder(), nullptr);
}

TEST(Tree, BrowsingWhileVariablesComeAndGoNeverReachesFreedObjects)
{
    CTestHost host;   // the tree lock is the platform's
    CWatchAgent root("DARU");
    CWatchAgent* page = root.GetFolder("Reports", true);
    std::atomic<bool> stop{false};
    std::thread browser([&] {
        char text[80];
        while (!stop) {
            CTreeLock lock;  // pointers from the tree are valid under the lock
            for (int32_t i = 0; i < page->GetVarCount(); ++i) {
                CBaseVar* v = page->GetVarByIndex(false, i);
                if (v != nullptr)
                    v->ToText(text, sizeof text);
            }
            root.GetVarText("Reports", "rcb", text, sizeof text);
        }
    });
    for (int round = 0; round < 2000; ++round) {
        auto* s = new CWatchString(page, "rcb", 40);
        s->SetValue("enabled");
        auto* n = new CDiagVarUInt(page, "count", 1, 2, static_cast<uint32_t>(round));
        delete s;
        delete n;
    }
    stop = true;
    browser.join();
    EXPECT_EQ(page->GetVarCount(), 0);
}

TEST(Tree, RecordsCarryNameFormatAndParameters)
{
    CWatchAgent root("DARU");
    CWatchAgent* page = root.GetFolderWithOwner("Page", 0x0000FFFF, true);
    CDiagVarString s(page, "State", 20, 0x11112222, 0x33334444);
    uint8_t record[CBaseVar::kMaxRecordSize];
    s.EncodeRecord(record, static_cast<size_t>(s.GetSize()));
    SVarRecord decoded;
    ASSERT_TRUE(DecodeVarRecord(record, static_cast<size_t>(s.GetSize()), decoded));
    EXPECT_STREQ(decoded.name, "State");
    EXPECT_EQ(decoded.state, 0);
    EXPECT_EQ(decoded.valueType, 4);
    EXPECT_EQ(decoded.access, 1);
    EXPECT_EQ(decoded.diagParam1, 0x11112222u);
    EXPECT_EQ(decoded.diagParam2, 0x33334444u);

    uint8_t node[CWatchAgent::kNodeRecordSize];
    page->EncodeNodeRecord(node);
    SNodeRecord n;
    ASSERT_TRUE(DecodeNodeRecord(node, sizeof node, n));
    EXPECT_STREQ(n.name, "Page");
    EXPECT_EQ(n.parameter, 0x0000FFFFu);
    EXPECT_EQ(n.varCount, 1);
    EXPECT_EQ(n.folderCount, 0);
    EXPECT_FALSE(DecodeNodeRecord(node, 121, n));
}

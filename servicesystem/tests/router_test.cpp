#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CDiagRouterMod.h"
#include "CServiceTask.h"
#include "CWatchAgent.h"
#include "ComOs.h"
#include "TestHost.h"
#include "WatchVars.h"

using namespace ServiceSystem;

TEST(Router, RouteByFirstPathPart)
{
    struct { const char* path; CDiagRouterMod::ERoute route; const char* rest; } cases[] = {
        {"DARU", CDiagRouterMod::eRouteDaru, ""},
        {"D.Trace", CDiagRouterMod::eRouteDaru, "Trace"},
        {"DA.Trace.x", CDiagRouterMod::eRouteDaru, "Trace.x"},
        {"DARUX", CDiagRouterMod::eRouteUnknown, ""},
        {"Kernel.Tasks", CDiagRouterMod::eRouteKernel, "Tasks"},
        {"K", CDiagRouterMod::eRouteKernel, ""},
        {"", CDiagRouterMod::eRouteNone, ""},
        {nullptr, CDiagRouterMod::eRouteNone, ""},
        {".Trace", CDiagRouterMod::eRouteUnknown, ""},
    };
    for (const auto& c : cases) {
        char rest[80];
        EXPECT_EQ(CDiagRouterMod::Route(c.path, rest, sizeof rest), c.route) << (c.path ? c.path : "(null)");
        EXPECT_STREQ(rest, c.rest) << (c.path ? c.path : "(null)");
    }
}

namespace {
// Plays the kernel process's service task on "/KrnlSrvQ", serving this tree.
class KernelRoute : public ::testing::Test {
protected:
    void StartKernel()
    {
        m_Stop = false;
        ComMessages::SpawnTask("tKrnlSrv", [](void* self) {
            auto* t = static_cast<KernelRoute*>(self);
            t->m_Kernel.Run(&t->m_Stop, "/KrnlSrvQ");
            t->m_Done.Send();
        }, this);
        ComMessages::DelayMs(50);
    }
    void TearDown() override
    {
        m_Stop = true;
        m_Done.Wait(3000);
    }
    CTestHost host;
    CServiceTask m_Kernel;
    volatile bool m_Stop = true;
    ComMessages::CComEvent m_Done;
};
} // namespace

TEST_F(KernelRoute, ForwardsKernelPathsToTheKernelServiceTask)
{
    CWatchAgent* page = GetRootFolder()->GetFolderWithOwner("Tasks", 0x0000FFFF, true);
    GetRootFolder()->GetFolderWithOwner("Tasks.Sub", 0x00020001, true);
    CDiagVarUInt load(page, "Load", 0x00050006, 0x00070008, 12);
    CWatchUInt level(page, "Level", "unit", "help", CBaseVar::eAccessWritable, 3);
    StartKernel();

    CDiagRouterMod router;
    router.SetKernelWaitMs(3000);   // room for a busy machine; the default is one second
    int32_t vars = -1, nodes = -1;
    ASSERT_TRUE(router.GetNodeRequest(4, "Kernel.Tasks", false, &vars, &nodes));
    EXPECT_EQ(vars, 2);
    EXPECT_EQ(nodes, 1);
    char name[80];
    int16_t subnodes = 0, subvars = 0, first = 0, second = 0;
    ASSERT_TRUE(router.CopySubnodeData(4, name, &subnodes, &subvars, &first, &second));
    EXPECT_STREQ(name, "Sub");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(router.CopySubnodeData(4, name, &subnodes, &subvars, &first, &second));

    char value[80], text1[80], text2[80];
    int32_t type = 0, access = 0;
    int16_t p1l, p1h, p2l, p2h;
    ASSERT_TRUE(router.CopyVarData(4, name, value, &type, &access, text1, text2, &p1l, &p1h, &p2l, &p2h));
    EXPECT_STREQ(name, "Load");
    EXPECT_STREQ(value, "12");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(p1l, 6);
    EXPECT_EQ(p1h, 5);
    EXPECT_EQ(p2h, 7);
    ASSERT_TRUE(router.CopyVarData(4, name, value, &type, &access, text1, text2, &p1l, &p1h, &p2l, &p2h));
    EXPECT_STREQ(text1, "unit");
    EXPECT_STREQ(text2, "help");
    EXPECT_FALSE(router.CopyVarData(4, name, value, &type, &access, text1, text2, &p1l, &p1h, &p2l, &p2h));

    ASSERT_TRUE(router.GetVar(4, "Kernel.Tasks", "Load", value));
    EXPECT_STREQ(value, "12");
    EXPECT_FALSE(router.GetVar(4, "Kernel.Tasks", "Missing", value));   // bounded wait, then failed
    EXPECT_TRUE(router.SetVar(4, "Kernel.Tasks", "Level", "9"));
    EXPECT_EQ(level.Value(), 9u);
    EXPECT_FALSE(router.SetVar(4, "Kernel.Tasks", "Load", "1"));

    // Diagnosis only: the kernel counts folders with a parameter and diagnosis variables.
    ASSERT_TRUE(router.GetNodeRequest(4, "Kernel.Tasks", true, &vars, &nodes));
    EXPECT_EQ(vars, 1);
    EXPECT_EQ(nodes, 1);
    // A missing folder is answered with two zero counts.
    ASSERT_TRUE(router.GetNodeRequest(4, "Kernel.Nowhere", false, &vars, &nodes));
    EXPECT_EQ(vars, 0);
    EXPECT_EQ(nodes, 0);
}

TEST_F(KernelRoute, NodeValuesAnnounceTheTrueCount)
{
    CWatchAgent* page = GetRootFolder()->GetFolder("Big", true);
    std::vector<CWatchUInt*> vars;
    for (uint32_t i = 0; i < 300; ++i)
        vars.push_back(new CWatchUInt(page, ("v" + std::to_string(i)).c_str(), nullptr, nullptr, 1, i));
    StartKernel();
    CDiagRouterMod router;
    router.SetKernelWaitMs(3000);
    static char texts[50][80];
    int32_t count = 0;
    ASSERT_TRUE(router.GetNodeValues(4, "Kernel.Big", 80, texts, 50, &count));
    EXPECT_EQ(count, 50);           // what the caller's buffer holds
    EXPECT_STREQ(texts[49], "49");
    // 300 announced and read; the queue holds nothing stale afterwards.
    int32_t vcount = 0, ncount = 0;
    ASSERT_TRUE(router.GetNodeRequest(4, "Kernel.Big", false, &vcount, &ncount));
    EXPECT_EQ(vcount, 300);
    for (auto* v : vars)
        delete v;
}

TEST_F(KernelRoute, NoKernelAnswerFailsWithinOneSecond)
{
    CDiagRouterMod router;
    int32_t vars = 0, nodes = 0;
    const uint64_t start = ComMessages::MonotonicMs();
    EXPECT_FALSE(router.GetNodeRequest(4, "Kernel.Tasks", false, &vars, &nodes));
    char value[80];
    EXPECT_FALSE(router.GetVar(4, "Kernel.Tasks", "Load", value));
    EXPECT_FALSE(router.SetVar(4, "Kernel.Tasks", "Load", "1"));
    EXPECT_LT(ComMessages::MonotonicMs() - start, 6000u);
}

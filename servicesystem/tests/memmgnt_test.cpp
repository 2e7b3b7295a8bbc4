#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CBaseVar.h"
#include "CMemMgmt.h"
#include "CWatchAgent.h"
#include "MemMgmt.h"
#include "MemPoolVars.h"
#include "TestHost.h"

using namespace ServiceSystem;

TEST(MemMgnt, EveryPoolHasAByteVariableInTheTreeThatReadsItsCurrentFigure)
{
    CTestHost host;
    PublishMemoryPoolVars();
    PublishMemoryPoolVars();  // a second call adds nothing
    CWatchAgent* folder = GetRootFolder()->GetFolder("MemMgnt", false);
    ASSERT_NE(folder, nullptr);
    const char* pools[] = {"Undefined_C", "Common_C", "NoDelete_C", "Static_C", "Temp_C",
                           "FixedBlock_C", "IEC8_C", "IEC8_Common_C", "IEC8_WeakFB_C"};
    EXPECT_EQ(folder->GetVarCount(), 9) << "pool 8 is never set up";
    for (const char* name : pools) {
        CBaseVar* var = folder->FindVar(name);
        ASSERT_NE(var, nullptr) << name;
        EXPECT_STREQ(var->GetFirstText(), "Byte") << name;
        EXPECT_STREQ(var->GetSecondText(), "") << name;
        EXPECT_TRUE(var->IsDiagVar()) << name;
        EXPECT_FALSE(var->IsWritable()) << name;
    }

    MemMgmt::CMemMgmt& manager = MemMgmt::CMemMgmt::GetInstance();
    auto text = [&](const char* name) {
        char buffer[16] = {};
        EXPECT_TRUE(GetRootFolder()->GetVarText("MemMgnt", name, buffer, sizeof buffer));
        return std::string(buffer);
    };
    EXPECT_EQ(text("Common_C"), std::to_string(manager.GetAllocatedBytes(MemPool::Common_C)));
    // The value is the pool's figure now, not the one at publication.
    const long before = manager.GetAllocatedBytes(MemPool::Static_C);
    void* block = ::operator new(1000, MemConsumer::MEMORY_MANAGEMENT, MemPool::Static_C);
    ASSERT_NE(block, nullptr);
    const long after = std::strtol(text("Static_C").c_str(), nullptr, 10);
    EXPECT_GE(after, before + 1000);
    EXPECT_LT(after, before + 1000 + 16) << "at most an alignment gap more";

    char small[9];
    EXPECT_FALSE(folder->FindVar("Common_C")->ToText(small, sizeof small)) << "the text needs 10 characters";
}

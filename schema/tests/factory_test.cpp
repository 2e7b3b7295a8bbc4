// The element factory: which class a name id gives, where the node goes, the
// modified marks, and what happens when memory runs out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <new>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
#include "SchemaClasses.h"
#include "SchemaFactory.h"
#include "SchemaFixedIds.h"

using namespace Orvanta::Korvelan::Scl;

// Global allocation that fails the n-th call from now (counting from 1) while
// armed; it keeps to malloc and free so that the sanitizers see matching pairs.
int g_failGlobalNew = 0;

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (g_failGlobalNew > 0 && --g_failGlobalNew == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Allocation hook that fails the n-th allocation from now (counting from 1).
int g_failAfter = 0;
void* FailingAlloc(std::size_t size, std::uint8_t, std::uint8_t)
{
    if (g_failAfter > 0 && --g_failAfter == 0) {
        return nullptr;
    }
    return std::malloc(size);
}
void PlainFree(void* p) { std::free(p); }

class SchemaFactory : public ::testing::Test {
protected:
    void SetUp() override { InstallSchemaElementFactory(); }
    void TearDown() override
    {
        g_failAfter = 0;
        g_failGlobalNew = 0;
        SetXclAllocHooks(nullptr, nullptr);
    }
    CDocument m_doc;
};

}  // namespace

TEST_F(SchemaFactory, ElementNameIdsGiveTheirGeneratedClass)
{
    CNode* node = m_doc.CreateElementChildByNameId(231, nullptr, -1, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassId(), 197u);
    EXPECT_EQ(node->GetNameId(), 231);
    EXPECT_NE(dynamic_cast<CSclVoltageLevel*>(node), nullptr);
    EXPECT_EQ(m_doc.CreateElementChildByNameId(367, nullptr, -1, false)->GetClassId(), 248u);  // kor5:Synchronous
    EXPECT_EQ(m_doc.CreateElementChildByNameId(1266, nullptr, -1, false)->GetNameId(), 1266);
}

TEST_F(SchemaFactory, OtherNameIdsGiveUnknownNodesThatKeepTheirId)
{
    const std::uint16_t dynamicId = CNameIdConverter::GetInstance()->GetNewNameId("foo:NoSuchElement");
    ASSERT_GE(dynamicId, 1270);
    for (std::uint16_t id : {std::uint16_t(0), std::uint16_t(4), std::uint16_t(11), std::uint16_t(872),
                             std::uint16_t(1267), dynamicId}) {
        CNode* node = m_doc.CreateElementChildByNameId(id, nullptr, -1, false);
        ASSERT_NE(node, nullptr) << id;
        EXPECT_EQ(node->GetClassId(), XCL_CLASS_UNKNOWN) << id;
        EXPECT_EQ(node->GetNameId(), id);
    }
}

TEST_F(SchemaFactory, PositionAndModifiedMarks)
{
    auto* bay = static_cast<CSclBay*>(m_doc.CreateElementChildByNameId(CSclBay::kNameId, nullptr, -1, false));
    bay->CreateLNode();
    bay->CreateLNode();
    bay->CreateLNode();
    bay->ClearModified();
    m_doc.ClearModified();
    CNode* fourth = bay->CreateElementChildByNameId(CSclLNode::kNameId, nullptr, -1, false);
    EXPECT_EQ(bay->GetChild(3), fourth);
    EXPECT_FALSE(bay->IsModified());
    EXPECT_FALSE(fourth->IsModified());
    CNode* second = bay->CreateElementChildByNameId(CSclLNode::kNameId, nullptr, 1, true);
    EXPECT_EQ(bay->GetChild(1), second);
    EXPECT_TRUE(bay->IsModified());
    EXPECT_TRUE(second->IsModified());
    // Any element is created under any parent; the content model decides only
    // when a Dcl file is written.
    CNode* odd = bay->CreateElementChildByNameId(CTofTraceMsg::kNameId, nullptr, -1, false);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(bay->GetChildIndex(odd->GetNameId()), 0);
}

TEST_F(SchemaFactory, AllocationFailureGivesNullAndLeavesTheParentUnchanged)
{
    SetXclAllocHooks(&FailingAlloc, &PlainFree);
    const long liveBefore = CNode::GetLiveNodeCount();
    g_failAfter = 1;  // the node itself
    EXPECT_EQ(m_doc.CreateElementChildByNameId(CSclSCL::kNameId, nullptr, -1, false), nullptr);
    EXPECT_EQ(m_doc.GetChildCount(), 0);
    EXPECT_EQ(CNode::GetLiveNodeCount(), liveBefore);
}

// A node that its constructor could not link under the parent (its own child
// vector, or the parent's, could not be allocated) is deleted and the creation
// fails, instead of answering a node that the tree does not hold.
TEST_F(SchemaFactory, NodeThatCannotBeLinkedIsDeletedAndCreationFails)
{
    const long liveBefore = CNode::GetLiveNodeCount();
    tNodeCapacity hints;
    hints.children = 2;
    hints.moreChildren = 1;
    g_failGlobalNew = 1;  // the new node's own child vector
    EXPECT_EQ(m_doc.CreateElementChildByNameId(CSclIED::kNameId, &hints, -1, true), nullptr);
    EXPECT_EQ(m_doc.GetChildCount(), 0);
    EXPECT_EQ(CNode::GetLiveNodeCount(), liveBefore);

    g_failGlobalNew = 0;
    CNode* ied = m_doc.CreateElementChildByNameId(CSclIED::kNameId, nullptr, -1, false);
    ASSERT_NE(ied, nullptr);
    g_failGlobalNew = 1;  // the parent's first child vector
    EXPECT_EQ(ied->CreateElementChildByNameId(CSclAccessPoint::kNameId, nullptr, -1, true), nullptr);
    g_failGlobalNew = 0;
    EXPECT_EQ(ied->GetChildCount(), 0);
    EXPECT_EQ(CNode::GetLiveNodeCount(), liveBefore + 1);
    EXPECT_NE(ied->CreateElementChildByNameId(CSclAccessPoint::kNameId, nullptr, -1, true), nullptr);
    EXPECT_EQ(ied->GetChildCount(), 1);
}

// The elements whose attribute indexes go beyond 15, found by asking every
// class, are exactly the ones the Dcl format writes one index per byte.
TEST_F(SchemaFactory, WideAttributeElementsAgreeWithTheDclFormat)
{
    std::set<std::uint16_t> wide;
    std::size_t count = 0;
    const std::uint16_t* ids = GetSchemaElementNameIds(count);
    for (std::size_t i = 0; i < count; ++i) {
        CNode* node = m_doc.CreateElementChildByNameId(ids[i], nullptr, -1, false);
        for (int index = 16; index <= 127; ++index) {
            if (node->GetAttributeNameId(static_cast<std::int8_t>(index)) != 0) {
                wide.insert(ids[i]);
                break;
            }
        }
    }
    std::set<std::uint16_t> fixed;
    FillDclElementIdSet(fixed);
    EXPECT_EQ(wide, fixed);
    EXPECT_EQ(wide, std::set<std::uint16_t>(std::begin(kDclWideAttributeElementIds), std::end(kDclWideAttributeElementIds)));
}

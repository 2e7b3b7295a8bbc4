// The answers every generated element class gives: identity, index tables with
// their holes, attribute types through abstract bases, keys and numIds, and the
// typed accessors over the node's attributes and children.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CDocument.h"
#include "CStringIdConverter.h"
#include "SchemaClasses.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

std::int32_t Sid(const char* text) { return CStringIdConverter::GetInstance()->GetSclStringId(text); }

std::string KeyOf(const CNode* node)
{
    std::string key;
    return node->GetKey(key);
}

template <class T>
T* Make(CNode* parent)
{
    return static_cast<T*>(parent->CreateElementChildByNameId(T::kNameId, nullptr, -1, false));
}

class SchemaElementClasses : public ::testing::Test {
protected:
    void SetUp() override { InstallSchemaElementFactory(); }
    CDocument m_doc;
};

}  // namespace

// Every class of the tables, created through the factory: identity, xsi:type at
// index 1, index maps that invert exactly over the whole signed 8-bit range,
// and no data beyond CNode.
TEST_F(SchemaElementClasses, EveryClassAnswersItsTablesConsistently)
{
    std::size_t count = 0;
    const std::uint16_t* ids = GetSchemaElementNameIds(count);
    ASSERT_EQ(count, 520u);
    for (std::size_t n = 0; n < count; ++n) {
        CNode* node = m_doc.CreateElementChildByNameId(ids[n], nullptr, -1, false);
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(node->GetElementNameString());
        EXPECT_EQ(node->GetNameId(), ids[n]);
        EXPECT_GE(node->GetClassId(), 19u);
        EXPECT_TRUE(node->IsKindOf(node->GetClassId()));
        EXPECT_FALSE(node->IsKindOf(node->GetClassId() + 65536));
        EXPECT_EQ(node->GetAttributeIndex(1), 1);
        EXPECT_EQ(node->GetAttributeNameId(1), 1);
        EXPECT_EQ(node->GetAttributeType(1), VT_STRING_ID);
        EXPECT_EQ(node->GetAttributeIndex(0), 0);
        EXPECT_EQ(node->GetChildIndex(0), 0);
        for (int i = -128; i <= 127; ++i) {
            const auto index = static_cast<std::int8_t>(i);
            const std::uint16_t attr = node->GetAttributeNameId(index);
            if (i <= 0) {
                EXPECT_EQ(attr, 0);
                EXPECT_EQ(node->GetChildNameId(index), 0);
                continue;
            }
            if (attr != 0) {
                EXPECT_EQ(node->GetAttributeIndex(attr), i);
                EXPECT_NE(node->GetAttributeType(attr), 0u);
            }
            const std::uint16_t child = node->GetChildNameId(index);
            if (child != 0) {
                EXPECT_EQ(node->GetChildIndex(child), i);
            }
        }
        m_doc.DeleteChildNode(node);
    }
}

TEST_F(SchemaElementClasses, IndexTablesKeepTheirHoles)
{
    struct Case {
        std::uint16_t element;
        bool attribute;
        std::int8_t index;
        std::uint16_t nameId;  // 0: a hole or outside the table
    };
    const Case cases[] = {
        {CSclVoltageLevel::kNameId, false, 1, 10},      // Text
        {CSclVoltageLevel::kNameId, false, 3, 223},     // LNode
        {CSclVoltageLevel::kNameId, false, 6, 233},     // Voltage
        {CSclVoltageLevel::kNameId, false, 8, 232},     // Function
        {CSclVoltageLevel::kNameId, false, 9, 0},
        {CSclVoltageLevel::kNameId, true, 2, 11},       // name
        {CSclVoltageLevel::kNameId, true, 3, 9},        // desc
        {CSclSDO::kNameId, true, 8, 0},                 // hole
        {CSclSDO::kNameId, true, 9, 1214},              // kor5:minVersion after the hole
        {CSclDA::kNameId, true, 20, 0},                 // hole
        {CSclDA::kNameId, true, 21, 1214},
        {CSclDA::kNameId, true, 13, 282},               // kor5:sclExclude
        {CSclBDA::kNameId, true, 15, 282},
        {CSclSCL::kNameId, false, 3, 8},                // Header
        {CSclSCL::kNameId, false, 8, 0},
        {CSisStringIDs::kNameId, false, 2, 0},          // hole before StringID
        {CSisStringIDs::kNameId, false, 3, 1198},
        {CGcfCDC::kNameId, false, 1, 0},                // hole
        {CSclReportControl::kNameId, false, 5, 167},    // RptEnabled
        {CSclReportControl::kNameId, false, 7, 0},
        {CBaseDclPropertyTypeList::kNameId, true, 13, 0},
    };
    for (const Case& c : cases) {
        CNode* node = m_doc.CreateElementChildByNameId(c.element, nullptr, -1, false);
        SCOPED_TRACE(node->GetElementNameString() + " index " + std::to_string(c.index));
        EXPECT_EQ(c.attribute ? node->GetAttributeNameId(c.index) : node->GetChildNameId(c.index), c.nameId);
        if (c.nameId != 0) {
            EXPECT_EQ(c.attribute ? node->GetAttributeIndex(c.nameId) : node->GetChildIndex(c.nameId), c.index);
        }
    }
    // An index byte of 128 or more reads as negative and finds nothing.
    CNode* da = m_doc.CreateElementChildByNameId(CSclDA::kNameId, nullptr, -1, false);
    EXPECT_EQ(da->GetAttributeNameId(static_cast<std::int8_t>(0x81)), 0);
    EXPECT_EQ(m_doc.CreateElementChildByNameId(CSclBDA::kNameId, nullptr, -1, false)->GetAttributeIndex(1214), 0);
}

TEST_F(SchemaElementClasses, AbstractBasesAnswerKindAndAttributeTypes)
{
    auto* ln0 = Make<CSclLN0>(&m_doc);
    auto* gse = Make<CSclGSEControl>(&m_doc);
    auto* svc = Make<CSclSampledValueControl>(&m_doc);
    auto* setting = Make<CSclSettingControl>(&m_doc);
    auto* sync = Make<CKor5Synchronous>(&m_doc);
    auto* enumType = Make<CBaseDclPropertyTypeEnum>(&m_doc);
    auto* instance = Make<CBaseDclPropertyInstance>(&m_doc);
    EXPECT_TRUE(ln0->IsKindOf(12));
    EXPECT_TRUE(gse->IsKindOf(16));
    EXPECT_TRUE(gse->IsKindOf(168));
    EXPECT_FALSE(gse->IsKindOf(189));
    EXPECT_FALSE(setting->IsKindOf(16));
    EXPECT_TRUE(sync->IsKindOf(18));
    EXPECT_TRUE(sync->IsKindOf(248));
    EXPECT_FALSE(sync->IsKindOf(248 + 65536));
    EXPECT_TRUE(enumType->IsKindOf(17));
    EXPECT_FALSE(instance->IsKindOf(17));
    // Types come from the base first.
    EXPECT_EQ(Make<CSclReportControl>(&m_doc)->GetAttributeType(11), VT_STRING_ID);
    EXPECT_EQ(gse->GetAttributeType(283), VT_INT16);     // kor5:numId
    EXPECT_EQ(svc->GetAttributeType(283), 0u);
    EXPECT_TRUE(gse->HasNumId());
    EXPECT_FALSE(svc->HasNumId());
    EXPECT_EQ(Make<CSclDOType>(&m_doc)->GetAttributeType(310), VT_REAL32);  // kor5:ticks
    EXPECT_EQ(Make<CBaseDclHeader>(&m_doc)->GetAttributeType(0), 0u);
    // The first property type of any kind is found through the base's class id.
    auto* types = Make<CBaseDclPropertyTypes>(&m_doc);
    types->CreateDclPropertyTypeFloat();
    types->CreateDclPropertyTypeBool();
    EXPECT_EQ(types->GetChildByClassId(17, 0)->GetClassId(), CBaseDclPropertyTypeFloat::kClassId);
}

TEST_F(SchemaElementClasses, KeysOfEveryKind)
{
    auto* history = Make<CSclHistory>(&m_doc);
    history->CreateHitem();
    history->CreateHitem();
    auto* third = history->CreateHitem();
    EXPECT_EQ(KeyOf(third), "#2");
    EXPECT_EQ(history->FindHitem("#2"), third);
    tSclAttribute pair;
    ASSERT_EQ(third->GetKeyPair(&pair), 1);
    EXPECT_EQ(pair.nameId, 0);
    EXPECT_EQ(*pair.value.GetStringId(), Sid("#2"));
    EXPECT_EQ(third->GetKeyPair(nullptr), 0);

    auto* ldevice = Make<CSclLDevice>(&m_doc);
    auto* ln = ldevice->CreateLN();
    ln->SetLnClass(Sid("XCBR"));
    ln->SetInst(Sid("1"));
    EXPECT_EQ(KeyOf(ln), "XCBR1");
    ln->SetPrefix(Sid("Q"));
    EXPECT_EQ(KeyOf(ln), "QXCBR1");
    EXPECT_EQ(ln->GetKeyStringId(), Sid("QXCBR1"));
    tSclAttribute pairs[3];
    ASSERT_EQ(ln->GetKeyPair(pairs), 3);
    EXPECT_EQ(pairs[0].nameId, 85);
    EXPECT_EQ(pairs[1].nameId, 52);
    EXPECT_EQ(pairs[2].nameId, 143);
    EXPECT_EQ(ldevice->FindLN("QXCBR1"), ln);

    auto* ln0 = ldevice->CreateLN0();
    EXPECT_EQ(KeyOf(ln0), "LLN0");
    EXPECT_TRUE(ln0->HasKey());
    EXPECT_EQ(ln0->GetKeyPair(pairs), 0);
    EXPECT_EQ(ldevice->FindChildByKey(CSclLN0::kNameId, Sid("LLN0")), ln0);

    auto* doi = ln->CreateDOI();
    doi->SetName(Sid("Ind"));
    EXPECT_EQ(KeyOf(doi), "Ind");
    doi->SetIx(3u);
    EXPECT_EQ(KeyOf(doi), "Ind3");
    EXPECT_EQ(ln->FindDOIById(Sid("Ind3")), doi);
    auto* sdi = doi->CreateSDI();
    sdi->SetName(Sid("q"));
    sdi->SetIx(0u);
    EXPECT_EQ(KeyOf(sdi), "q0");

    // Numeric key attributes are found through their text.
    auto* enumType = Make<CSclEnumType>(&m_doc);
    auto* minus = enumType->CreateEnumVal();
    minus->SetOrd(-1);
    auto* three = enumType->CreateEnumVal();
    ASSERT_EQ(three->SetKey("3"), XCL_OK);
    EXPECT_EQ(*three->GetOrd(), 3);
    EXPECT_EQ(KeyOf(minus), "-1");
    EXPECT_EQ(minus->GetKeyStringId(), 0);
    EXPECT_EQ(enumType->FindEnumValById(Sid("3")), three);
    EXPECT_EQ(enumType->FindEnumVal("-1"), minus);

    // A keyless or empty key matches string ids 0 and 1.
    auto* daType = Make<CSclDAType>(&m_doc);
    auto* protNs = daType->CreateProtNs();
    EXPECT_EQ(protNs->GetKeyStringId(), 0);
    EXPECT_EQ(daType->FindProtNsById(0), protNs);
    EXPECT_EQ(daType->FindProtNsById(1), protNs);
    EXPECT_EQ(daType->FindProtNs(""), protNs);

    auto* checksums = Make<CBaseChecksums>(&m_doc);
    auto* checksum = checksums->CreateChecksum();
    checksum->SetName(Sid("CHK_FileValues"));
    EXPECT_EQ(checksum->GetKeyStringId(), Sid("CHK_FileValues"));
    EXPECT_EQ(KeyOf(checksum), "CHK_FileValues");
    EXPECT_EQ(checksums->FindChecksumById(Sid("CHK_FileValues")), checksum);
}

TEST_F(SchemaElementClasses, PositionKeyCountsOnlySiblingsOfTheSameClass)
{
    auto* refs = Make<COrvqueExtRefs>(&m_doc);
    refs->CreateElementChildByNameId(CBaseDclPropertyInstance::kNameId, nullptr, -1, false);
    auto* first = refs->CreateExtRef();
    refs->CreateElementChildByNameId(CBaseDclPropertyInstance::kNameId, nullptr, -1, false);
    auto* second = refs->CreateExtRef();
    EXPECT_EQ(KeyOf(first), "#0");
    EXPECT_EQ(KeyOf(second), "#1");
    std::vector<tSclAttribute> path;
    second->AppendKeyPair(path);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(*path[0].value.GetStringId(), Sid("#1"));
    // A node without parent answers "#-1".
    std::unique_ptr<CNode> lone(new COrvqueExtRef(nullptr, nullptr, -1));
    EXPECT_EQ(KeyOf(lone.get()), "#-1");
}

TEST_F(SchemaElementClasses, AccessorsReadDefaultsAndKeepUnchangedNodesUnmodified)
{
    auto* trg = Make<CSclTrgOps>(&m_doc);
    EXPECT_FALSE(trg->HasDchg());
    EXPECT_FALSE(*trg->GetDchg());
    EXPECT_EQ(trg->GetDchgVariant().GetType(), VT_EMPTY);
    ASSERT_EQ(trg->SetDchg(true), XCL_OK);
    EXPECT_TRUE(trg->HasDchg());
    EXPECT_TRUE(*trg->GetDchg());
    EXPECT_TRUE(trg->IsModified());
    EXPECT_TRUE(m_doc.IsModified());

    auto* header = Make<CBaseDclHeader>(&m_doc);
    EXPECT_EQ(*header->GetFileVersion(), 0u);
    header->SetToolVersion(10100u);
    header->ClearModified();
    m_doc.ClearModified();
    EXPECT_EQ(header->SetToolVersion(10100u), XCL_OK);
    EXPECT_FALSE(header->IsModified());
    EXPECT_EQ(header->SetToolVersion(10101u), XCL_OK);
    EXPECT_TRUE(header->IsModified());

    // An attribute stored with another type reads as the type's default.
    header->SetAttributeValue(946, tVariant("not a version"), false, false);
    EXPECT_EQ(*header->GetToolVersion(), 0u);

    auto* sdoParent = Make<CSclDOType>(&m_doc);
    auto* sdo = sdoParent->CreateSDO();
    EXPECT_EQ(sdo->GetAttributeType(49), VT_STRING_ID);  // count is a string id
    EXPECT_EQ(sdoParent->FindSDOById(0), sdo);

    auto* text = Make<CSclText>(&m_doc);
    EXPECT_EQ(*text->GetContent(), 0);
    ASSERT_EQ(text->SetContent(Sid("hello")), XCL_OK);
    EXPECT_EQ(*text->GetContent(), Sid("hello"));
    EXPECT_EQ(text->GetContentAsString(), "hello");
}

// Two attributes of one type: each getter reads its own attribute, also
// while the other's value is held.
TEST_F(SchemaElementClasses, GettersOfOneTypeReadTheirOwnAttributes)
{
    auto* in = Make<CKor5InterfaceIn>(&m_doc);
    ASSERT_EQ(in->SetConnectionMinCount(std::uint8_t(1)), XCL_OK);
    ASSERT_EQ(in->SetConnectionMaxCount(std::uint8_t(5)), XCL_OK);
    const std::uint8_t* p = in->GetConnectionMinCount();
    const std::uint8_t* q = in->GetConnectionMaxCount();
    EXPECT_EQ(*p, 1);
    EXPECT_EQ(*q, 5);

    auto* trg = Make<CSclTrgOps>(&m_doc);
    ASSERT_EQ(trg->SetDchg(true), XCL_OK);
    ASSERT_EQ(trg->SetQchg(false), XCL_OK);
    const bool* dchg = trg->GetDchg();
    const bool* qchg = trg->GetQchg();
    EXPECT_TRUE(*dchg);
    EXPECT_FALSE(*qchg);
}

TEST_F(SchemaElementClasses, NumIdOperations)
{
    auto* fb = Make<CKor5FB>(&m_doc);
    EXPECT_TRUE(fb->HasNumId());
    EXPECT_EQ(fb->GetNumId(), 0);
    ASSERT_EQ(fb->SetNumId(42), XCL_OK);
    EXPECT_EQ(fb->GetNumId(), 42);
    EXPECT_EQ(*fb->GetNumIdAttribute(), 42);
    EXPECT_EQ(fb->SetNumIdAttribute(-7), XCL_OK);
    EXPECT_EQ(fb->GetNumId(), -7);
    EXPECT_EQ(fb->GetNumIdVariant().GetType(), VT_INT16);

    auto* doi = Make<CSclDOI>(&m_doc);
    EXPECT_TRUE(doi->HasNumId());
    doi->SetKor5NumId(5);
    EXPECT_EQ(doi->GetNumId(), 5);
    EXPECT_FALSE(Make<CSclVoltageLevel>(&m_doc)->HasNumId());
    EXPECT_EQ(Make<CSclVoltageLevel>(&m_doc)->SetNumId(1), 1u);
}

TEST_F(SchemaElementClasses, CreateAppendsAndMarksParentAndChildModified)
{
    auto* dataSet = Make<CSclDataSet>(&m_doc);
    dataSet->ClearModified();
    auto* a = dataSet->CreateFCDA();
    auto* b = dataSet->CreateFCDA();
    auto* c = dataSet->CreateFCDA();
    EXPECT_EQ(dataSet->GetFCDACount(), 3);
    EXPECT_EQ(dataSet->GetChild(2), c);
    EXPECT_EQ(KeyOf(a), "#0");
    EXPECT_EQ(KeyOf(b), "#1");
    EXPECT_EQ(KeyOf(c), "#2");
    EXPECT_TRUE(dataSet->IsModified());
    EXPECT_TRUE(c->IsModified());
    auto* first = dataSet->CreateFCDA(nullptr, 0);
    EXPECT_EQ(dataSet->GetChild(0), first);
    EXPECT_EQ(KeyOf(a), "#1");
}

TEST_F(SchemaElementClasses, AnyContentAndSimpleContentKinds)
{
    auto* priv = Make<CSclPrivate>(&m_doc);
    EXPECT_TRUE(priv->AcceptsAnyContent());
    EXPECT_EQ(priv->GetChildIndex(CSclText::kNameId), 0);
    EXPECT_EQ(priv->GetSimpleContentType(), VT_STRING_ID);
    ASSERT_EQ(priv->SetKey("orvque:storage"), XCL_OK);
    EXPECT_EQ(KeyOf(priv), "orvque:storage");
    EXPECT_EQ(priv->GetType()[0], Sid("orvque:storage"));
    auto* chunk = Make<CBaseChunkRoot>(&m_doc);
    EXPECT_TRUE(chunk->AcceptsAnyContent());
    EXPECT_EQ(chunk->GetChildIndex(CBaseDclHeader::kNameId), 1);
    EXPECT_EQ(chunk->GetChildIndex(CSclText::kNameId), 0);
    EXPECT_TRUE(Make<COrvedcElementStore>(&m_doc)->AcceptsAnyContent());
    EXPECT_FALSE(Make<CSclSCL>(&m_doc)->AcceptsAnyContent());
    auto* appId = Make<COrvqueAppId>(&m_doc);
    EXPECT_EQ(appId->GetNamespaceId(), 1269);
    EXPECT_TRUE(appId->HasSimpleContent());
    EXPECT_EQ(appId->GetAttributeType(14), VT_STRING_ID);
    EXPECT_EQ(appId->GetKeyStringId(), 0);
    EXPECT_EQ(Make<CSclSmpRate>(&m_doc)->GetChildIndex(10), 0);
}

TEST_F(SchemaElementClasses, KeysAndHolesOfTheMakerNamespaces)
{
    // Extended-version keys are found by their text.
    auto* versions = Make<CDepDeviceTypeVersions>(&m_doc);
    auto* v1 = versions->CreateDeviceTypeVersion();
    auto* v2 = versions->CreateDeviceTypeVersion();
    ASSERT_EQ(v1->SetKey("V01.02.03.004"), XCL_OK);
    v2->SetCfgVersion(20000005u);
    EXPECT_EQ(*v1->GetCfgVersion(), 10203004u);
    EXPECT_EQ(KeyOf(v2), "V02.00.00.005");
    EXPECT_EQ(v1->GetKeyStringId(), 0);
    EXPECT_EQ(versions->FindDeviceTypeVersion("V02.00.00.005"), v2);
    EXPECT_EQ(versions->FindDeviceTypeVersion("V01.02.03.004"), v1);

    // Uint8 keys of the rights schema.
    auto* rights = Make<CSecBaseRights>(&m_doc);
    auto* r3 = rights->CreateBaseRight();
    auto* r200 = rights->CreateBaseRight();
    r3->SetRightId(3);
    ASSERT_EQ(r200->SetKey("200"), XCL_OK);
    EXPECT_EQ(rights->FindBaseRight("200"), r200);
    EXPECT_EQ(rights->FindBaseRight("3"), r3);
    EXPECT_EQ(rights->FindBaseRight("4"), nullptr);
    EXPECT_EQ(Make<CSecUser>(&m_doc)->GetAttributeType(795), VT_BLOB);
    EXPECT_EQ(Make<CSecUser>(&m_doc)->GetAttributeType(255), 0u);  // textRef here is base:textRef

    // Attribute holes keep the indexes behind them.
    auto* app = Make<CKor5App>(&m_doc);
    EXPECT_EQ(app->GetAttributeNameId(6), 0);
    EXPECT_EQ(app->GetAttributeNameId(7), 930);
    EXPECT_EQ(app->GetAttributeIndex(930), 7);
    EXPECT_FALSE(app->HasNumId());
    auto* fb = Make<CKor5FB>(&m_doc);
    EXPECT_EQ(fb->GetAttributeNameId(9), 0);
    EXPECT_EQ(fb->GetAttributeNameId(10), 143);
    auto* cdc = Make<CGcfCDC>(&m_doc);
    EXPECT_EQ(cdc->GetChildNameId(1), 0);
    EXPECT_EQ(cdc->GetChildIndex(1023), 2);  // gcf:Conversion
    auto* extRef = Make<COrvqueExtRef>(&m_doc);
    EXPECT_EQ(extRef->GetAttributeNameId(17) != 0, true);
    EXPECT_EQ(extRef->GetAttributeNameId(18), 0);
}

#include "CTypeRegistry.h"
#include "CTypeText.h"
#include "CVmd.h"
#include "StaticTypes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MmsKit;

namespace {
SParsedType Parse(const char* text)
{
    SParsedType p;
    std::string error;
    EXPECT_EQ(ParseTypeText(text, p, error), 0) << error;
    return p;
}

const SRuntimeElement* Component(RtSpan type, const char* name)
{
    for (const SRuntimeElement& e : type) {
        if (e.name != nullptr && std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}
}  // namespace

// Ids, names, data sizes and element counts that the object-directory file
// and the report engine depend on (-1: not fixed).
TEST(TypeRegistry, StaticRowsHaveTheirFixedNamesAndSizes)
{
    struct Row {
        std::uint32_t id;
        const char* name;
        int dataSize;
        int elementCount;
    };
    const Row rows[] = {
        {0, "BOOLEAN", 1, 1},
        {1, "INT8", 1, 1},
        {2, "INT16", 2, 1},
        {3, "INT32", 4, 1},
        {4, "INT64", 8, 1},
        {5, "INT128", 4, 1},
        {6, "INT8U", 1, 1},
        {7, "INT16U", 2, 1},
        {8, "INT32U", 4, 1},
        {9, "FLOAT32", 4, 1},
        {10, "FLOAT64", 8, 1},
        {11, "ENUMERATED8", 1, 1},
        {12, "ENUMERATED16", 2, 1},
        {13, "OCTET_STRING6", 6, 1},
        {14, "OCTET_STRING8", 8, 1},
        {15, "OCTET_STRING64", 66, 1},
        {16, "VISIBLE_STRING255", 256, 1},
        {17, "VISIBLE_STRING64", 65, 1},
        {18, "VISIBLE_STRING97", 98, 1},
        {19, "VISIBLE_STRING3", 4, 1},
        {20, "UTC_TM", 12, 1},
        {21, "CODED_ENUM2", 1, 1},
        {22, "UNICODE_STRING255", 512, 1},
        {23, "OBJECT_REFERENCE_ED1", 66, 1},
        {24, "OBJECT_REFERENCE_ED2", 130, 1},
        {25, "TimeStamp", 12, 1},
        {26, "EntryTime", 8, 1},
        {27, "Quality", 4, 1},
        {28, "BSTR3", 1, 1},
        {29, "IDENT", 66, 1},
        {30, "BOOL", 1, 1},
        {31, "B2", 1, 1},
        {32, "D", 33, 1},
        {33, "DB", 2, 1},
        {34, "F", 4, 1},
        {35, "FF", 4, 1},
        {36, "HL", 2, 1},
        {37, "HHL", 2, 1},
        {38, "LL", 2, 1},
        {39, "LLL", 2, 1},
        {40, "I", 2, 1},
        {41, "FI", 2, 1},
        {42, "O", 4, 1},
        {43, "Q", 4, 1},
        {44, "R", 4, 1},
        {45, "FR", 4, 1},
        {46, "S", 4, 1},
        {47, "T", 8, 1},
        {48, "FT", 8, 1},
        {49, "PP", 1, 1},
        {50, "U", 2, 1},
        {51, "VSTR8", 9, 1},
        {52, "VSTR16", 17, 1},
        {53, "VSTR32", 33, 1},
        {54, "VSTR64", 65, 1},
        {55, "VSTR65", 66, 1},
        {56, "VSTR128", 129, 1},
        {57, "BSTR1", 1, 1},
        {58, "BSTR2", 1, 1},
        {59, "BSTR8", 1, 1},
        {60, "BSTR16", 2, 1},
        {61, "BSTR32", 4, 1},
        {62, "VBSTR6", 3, 1},
        {63, "VBSTR8", 3, 1},
        {64, "VBSTR10", 4, 1},
        {65, "VBSTR16", 4, 1},
        {66, "VBSTR32", 6, 1},
        {67, "INT8S", 1, 1},
        {68, "INT16S", 2, 1},
        {69, "INT32S", 4, 1},
        {70, "FLT32", 4, 1},
        {71, "FLT64", 8, 1},
        {72, "BTIME4", 4, 1},
        {73, "BTIME6", 8, 1},
        {74, "ENUM8", 1, 1},
        {75, "ENUM16", 2, 1},
        {76, "MAG", 4, 1},
        {211, "SPS_ST", 17, -1},
        {480, "SGCB_SP", 16, -1},
        {481, "URCB_RP_ED1", 155, 13},
        {482, "URCB_RP_ED2", 283, -1},
        {483, "URCB_EX", 65, -1},
        {484, "BRCB_BR_ED1", 174, 16},
        {485, "BRCB_BR_ED2", 302, -1},
        {486, "BRCB_EX", 82, -1},
        {488, "GCB_GO_ED1", 149, -1},
        {489, "GCB_GO_ED2", 277, -1},
        {490, "GCB_EX", 8, -1},
        {495, "LCB_LG_ED1", 176, -1},
        {496, "LCB_LG_ED2", 304, -1}
    };
    CTypeRegistry reg;
    for (const Row& r : rows) {
        const STypeRow* row = reg.Row(r.id);
        ASSERT_NE(row, nullptr) << r.id;
        EXPECT_STREQ(row->name, r.name);
        EXPECT_EQ(static_cast<int>(row->dataSize), r.dataSize) << r.name;
        if (r.elementCount >= 0) {
            EXPECT_EQ(static_cast<int>(row->count), r.elementCount) << r.name;
        }
    }
    // Every static row is a well-formed type with a name.
    for (std::uint32_t id = 0; id < CTypeRegistry::kStaticTypeCount; ++id) {
        RtSpan t;
        ASSERT_EQ(reg.GetType(id, t), 0) << id;
        EXPECT_EQ(CheckRuntimeType(t), 0) << id;
        EXPECT_STRNE(reg.Row(id)->name, "");
    }
}

TEST(TypeRegistry, ControlBlockRowsCarryTheirLayoutAndLeafFunctions)
{
    CTypeRegistry reg;
    struct Leaf {
        std::uint32_t id;
        const char* component;
        RtTag tag;
        int size;
        int offset;
        int read;
        int write;
    };
    const Leaf leaves[] = {
        {482, "ConfRev", RtTag::Unsigned, 4, 262, 9, 5},   {482, "OptFlds", RtTag::BitString, 4, 266, 10, 6},
        {481, "SqNum", RtTag::Unsigned, 1, 146, 12, 5},    {485, "TimeofEntry", RtTag::BinaryTime, 8, 292, 20, 5},
        {485, "ResvTms", RtTag::Integer, 2, 300, 21, 13},  {486, "Memory", RtTag::FloatingPoint, 4, 66, 23, 5},
        {489, "APPID", RtTag::Unsigned, 2, 275, 0, 0},     {489, "GoEna", RtTag::Boolean, 1, 0, 2, 0},
        {496, "TrgOps", RtTag::BitString, 3, 293, 0, 0},   {480, "LActTm", RtTag::UtcTime, 12, 4, 2, 0},
        {211, "q", RtTag::BitString, 4, 1, 1, 0},          {211, "t", RtTag::UtcTime, 12, 5, 0, 0},
        {492, "OptFlds", RtTag::BitString, 1, 267, 0, 0},  {491, "SvEna", RtTag::Boolean, 1, 0, 0, 5},
        {494, "Resv", RtTag::Boolean, 1, 1, 0, 5},         {495, "LogEna", RtTag::Boolean, 1, 0, 0, 5},
        {496, "LogEna", RtTag::Boolean, 1, 0, 0, 5},       {496, "IntgPd", RtTag::Unsigned, 4, 296, 0, 0},
    };
    for (const Leaf& l : leaves) {
        RtSpan t;
        ASSERT_EQ(reg.GetType(l.id, t), 0);
        const SRuntimeElement* e = Component(t, l.component);
        ASSERT_NE(e, nullptr) << l.component;
        EXPECT_EQ(e->tag, l.tag) << l.component;
        EXPECT_EQ(e->dataSize, l.size) << l.component;
        EXPECT_EQ(e->dataOffset, l.offset) << l.component;
        EXPECT_EQ(e->readLeaf, l.read) << l.component;
        EXPECT_EQ(e->writeLeaf, l.write) << l.component;
    }
    RtSpan sps;
    ASSERT_EQ(reg.GetType(211, sps), 0);
    EXPECT_EQ(Component(sps, "q")->value, -13);  // up to 13 bits
    // A sampled-value block's OptFlds is a bit string of exactly 5 bits.
    for (std::uint32_t id : {491u, 492u, 493u, 494u}) {
        RtSpan t;
        ASSERT_EQ(reg.GetType(id, t), 0);
        EXPECT_EQ(Component(t, "OptFlds")->value, 5) << id;
    }
}

TEST(TypeRegistry, DynamicRowsAreAddedFoundAndFreedOnlyInTheirRange)
{
    CTypeRegistry reg;
    EXPECT_EQ(reg.LastDynamicId(), 10497u);
    RtSpan t;
    EXPECT_EQ(reg.GetType(498, t), CTypeRegistry::kErrInvalidTypeId);
    EXPECT_EQ(reg.GetType(10498, t), CTypeRegistry::kErrInvalidTypeId);

    SParsedType parsed;
    std::string error;
    ASSERT_EQ(ParseTypeText("{(stVal)Bool,(q)Bvstring13,(t)Utctime}", parsed, error), 0) << error;
    EXPECT_EQ(reg.AddTypeAt(parsed.elements, 497), 1);    // static id
    EXPECT_EQ(reg.AddTypeAt(parsed.elements, 10498), 1);  // beyond the table
    EXPECT_EQ(reg.AddTypeAt(parsed.elements, 10497), 0);
    EXPECT_EQ(reg.AddTypeAt(parsed.elements, 10497), 1);  // taken
    ASSERT_EQ(reg.GetType(10497, t), 0);
    EXPECT_EQ(reg.Row(10497)->dataSize, 17u);

    // A damaged element array (leaf beyond the type's span) is refused.
    std::vector<SRuntimeElement> bad = parsed.elements;
    bad[3].dataOffset = 10;
    EXPECT_EQ(reg.AddTypeAt(bad, 600), 1);

    std::uint32_t id = 0;
    EXPECT_EQ(reg.FindByName("RTYP_VSTR129", id), -1);
    ASSERT_EQ(reg.CreateFromText("Vstring129", "RTYP_VSTR129", id), 0);
    EXPECT_EQ(id, 498u);
    std::uint32_t found = 0;
    ASSERT_EQ(reg.FindByName("RTYP_VSTR129", found), 0);
    EXPECT_EQ(found, id);
    EXPECT_EQ(reg.Row(id)->dataSize, 130u);
    EXPECT_EQ(reg.FindByName("RTYP_BOOL", found), 0);
    EXPECT_EQ(found, 185u);
    EXPECT_EQ(reg.CreateFromText("{(a)Bool", "x", id), -1);
    EXPECT_EQ(reg.FreeType(61), -1);
    EXPECT_EQ(reg.FreeType(498), 0);
    EXPECT_EQ(reg.GetType(498, t), CTypeRegistry::kErrInvalidTypeId);
    EXPECT_EQ(reg.FindByName("RTYP_VSTR129", found), -1);
}

TEST(TypeRegistry, ReportTypeTextsMatchTheirStaticRows)
{
    // The report engine creates a basic report type from its text when the
    // named row is missing: the text must give the row's layout.
    struct Pair {
        const char* name;
        const char* text;
    };
    const Pair pairs[] = {
        {"RTYP_BOOL", "Bool"},         {"RTYP_INT8U", "Ubyte"},       {"RTYP_INT16U", "Ushort"},
        {"RTYP_INT32U", "Ulong"},      {"RTYP_VSTR65", "Vstring65"},  {"RTYP_BTIME6", "Btime6"},
        {"RTYP_OSTR8", "Ostring8"},    {"RTYP_VSTR32", "Vstring32"},  {"RTYP_BVSTR6", "Bvstring6"},
        {"RTYP_BVSTR8", "Bvstring8"},  {"RTYP_BVSTR10", "Bvstring10"}, {"RTYP_BSTR6", "Bstring6"},
        {"RTYP_BSTR8", "Bstring8"},
    };
    CTypeRegistry reg(20);
    for (const Pair& p : pairs) {
        std::uint32_t staticId = 0, dynamicId = 0;
        ASSERT_EQ(reg.FindByName(p.name, staticId), 0) << p.name;
        ASSERT_EQ(reg.CreateFromText(p.text, std::string(p.name) + "_copy", dynamicId), 0) << p.text;
        const STypeRow* a = reg.Row(staticId);
        const STypeRow* b = reg.Row(dynamicId);
        EXPECT_EQ(a->dataSize, b->dataSize) << p.name;
        ASSERT_EQ(a->count, 1u);
        ASSERT_EQ(b->count, 1u);
        EXPECT_EQ(a->elements[0].tag, b->elements[0].tag) << p.name;
        EXPECT_EQ(a->elements[0].value, b->elements[0].value) << p.name;
    }
    // A full dynamic table refuses further types.
    std::uint32_t id = 0;
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(reg.CreateFromText("Bool", "", id), 0);
    }
    EXPECT_EQ(reg.CreateFromText("Bool", "", id), -1);
}

TEST(TypeRegistry, LimitsTakeDefaultsOnlyWhereUnset)
{
    SKitLimits limits;
    limits.maxVmdVars = 5;
    limits.ApplyDefaults();
    EXPECT_EQ(limits.maxVmdVars, 5u);
    EXPECT_EQ(limits.maxDomains, 10u);
    EXPECT_EQ(limits.maxDynamicTypes, 10000u);
    EXPECT_EQ(limits.maxAaVars, 0u);
    EXPECT_EQ(limits.maxJournals, 0u);
    const SKitLimits again = limits;
    limits.ApplyDefaults();
    EXPECT_EQ(limits.maxVmdNvls, again.maxVmdNvls);
}

TEST(TypeText, BuildsPackedStructuresAndArrays)
{
    SParsedType p;
    std::string error;
    ASSERT_EQ(ParseTypeText(" { (a) Ubyte , (b) [3 : {(x)Short,(y)Ostring2}] , (c) Double } ", p, error), 0) << error;
    // start, a, array start, struct start, x, y, struct end, array end, c, end
    ASSERT_EQ(p.elements.size(), 10u);
    EXPECT_EQ(p.elements[0].dataSpan, 1 + 3 * 4 + 8);
    EXPECT_EQ(p.elements[0].value, 8);
    EXPECT_EQ(p.elements[2].tag, RtTag::ArrayStart);
    EXPECT_EQ(p.elements[2].value, 3);
    EXPECT_EQ(p.elements[2].arrayElementCount, 4);
    EXPECT_EQ(p.elements[2].dataSpan, 12);
    EXPECT_EQ(p.elements[5].dataOffset, 3);
    EXPECT_EQ(p.elements[8].dataOffset, 13);
    EXPECT_STREQ(p.elements[8].name, "c");
    EXPECT_EQ(LeafCount(p.elements), 1u + 3 * 2 + 1);
    EXPECT_EQ(CheckRuntimeType(p.elements), 0);

    const char* bad[] = {"", "Bool,", "{}", "{(a)}", "Vstring0", "Vstring", "[0:Bool]", "{(a)Bool", "Nothing",
                         "Vstring99999999"};
    for (const char* text : bad) {
        SParsedType q;
        EXPECT_EQ(ParseTypeText(text, q, error), -1) << text;
    }
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "{(a)";
    deep += "Bool";
    for (int i = 0; i < 40; ++i) deep += "}";
    EXPECT_EQ(ParseTypeText(deep, p, error), -1);
}

TEST(RuntimeElement, StoredFormRoundTripsFieldByField)
{
    SRuntimeElement e;
    e.tag = RtTag::VisibleString;
    e.dataSize = 130;
    e.dataSpan = 130;
    e.value = -129;
    e.arrayElementCount = 0x1234;
    e.extra1 = 0xBEEF;
    e.extra2 = 7;
    e.dataOffset = 262;
    e.readLeaf = -1;
    e.writeLeaf = 5;
    std::uint8_t buf[kRuntimeElementSize] = {};
    ASSERT_EQ(WriteRuntimeElement(e, SStoredElementRefs{0x11223344, 1}, buf), 0);
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(buf[9], 0x7F);  // -129 little-endian: 7F FF FF FF
    EXPECT_EQ(buf[12], 0xFF);
    EXPECT_EQ(buf[15], 0x44);
    EXPECT_EQ(buf[27], 0xFF);
    EXPECT_EQ(buf[31], 1);
    SRuntimeElement back;
    SStoredElementRefs refs;
    ASSERT_EQ(ReadRuntimeElement(buf, back, refs), 0);
    EXPECT_EQ(back.value, -129);
    EXPECT_EQ(back.dataOffset, 262);
    EXPECT_EQ(back.readLeaf, -1);
    EXPECT_EQ(back.writeLeaf, 5);
    EXPECT_EQ(back.arrayElementCount, 0x1234);
    EXPECT_EQ(back.extra1, 0xBEEF);
    EXPECT_EQ(refs.name, 0x11223344u);
    EXPECT_EQ(refs.rtRef, 1u);
    buf[0] = 8;  // no such tag
    EXPECT_EQ(ReadRuntimeElement(buf, back, refs), -1);
    EXPECT_EQ(ReadRuntimeElement(std::span<const std::uint8_t>(buf, 34), back, refs), -1);
}

TEST(RuntimeLayout, ComposedTypesGetPackedOffsetsAndArrayCounts)
{
    // A logical node: { ST { Ind1 <SPS_ST> }, GO { gcb <GCB_GO_ED1> }, MX { har [n:...] } }
    // assembled from static rows with stale offsets and distances, then laid out.
    CTypeRegistry reg;
    RtSpan sps, gcb;
    ASSERT_EQ(reg.GetType(211, sps), 0);
    ASSERT_EQ(reg.GetType(488, gcb), 0);
    SParsedType har = Parse("[16:{(mag){(i)Long,(f)Float},(ang){(i)Long,(f)Float}}]");
    std::vector<SRuntimeElement> t;
    auto open = [&](const char* name) {
        SRuntimeElement s;
        s.tag = RtTag::StructStart;
        s.name = name;
        t.push_back(s);
    };
    auto close = [&] {
        SRuntimeElement e;
        e.tag = RtTag::StructEnd;
        e.value = 12345;  // stale
        t.push_back(e);
    };
    open(nullptr);
    open("ST");
    const std::size_t ind1 = t.size();
    t.insert(t.end(), sps.begin(), sps.end());
    t[ind1].name = "Ind1";
    close();
    open("GO");
    t.insert(t.end(), gcb.begin(), gcb.end());
    t[t.size() - gcb.size()].name = "gcb01";
    close();
    open("MX");
    const std::size_t harAt = t.size();
    t.insert(t.end(), har.elements.begin(), har.elements.end());
    close();
    close();
    for (auto& e : t) e.dataOffset = 999;  // stale offsets
    ASSERT_EQ(SetArrayCount(t, harAt, 13), 0);
    EXPECT_EQ(SetArrayCount(t, ind1, 3), -1);  // not an array
    ASSERT_EQ(LayoutRuntimeType(t), 0);
    EXPECT_EQ(t[0].dataSpan, 17 + 149 + 13 * 16);
    EXPECT_EQ(t[0].value, static_cast<std::int32_t>(t.size() - 2));
    EXPECT_EQ(t[ind1 + 3].dataOffset, 5);  // Ind1$t
    const std::size_t goAt = ind1 + sps.size() + 1;
    EXPECT_STREQ(t[goAt].name, "GO");
    EXPECT_EQ(t[goAt].dataOffset, 17);
    EXPECT_EQ(t[harAt].dataOffset, 17 + 149);
    EXPECT_EQ(t[harAt].value, 13);
    EXPECT_EQ(t[harAt].dataSpan, 13 * 16);
    std::size_t index = 0;
    ASSERT_EQ(FindComponent(t, 0, "GO$gcb01$DstAddress$APPID", index), 0);
    EXPECT_EQ(t[index].dataOffset, 17 + 147);

    std::vector<SRuntimeElement> unpaired(t.begin(), t.end() - 1);
    EXPECT_EQ(LayoutRuntimeType(unpaired), -1);
}

TEST(TypeRegistry, EveryStaticRowKeepsTheSizeAndCountStoredFilesRelyOn)
{
    CTypeRegistry reg;
    int checked = 0;
    for (std::uint32_t id = 0; id < CTypeRegistry::kStaticTypeCount; ++id) {
        const SStaticTypeExpectation& want = kStaticTypeExpectations[id];
        const STypeRow* row = reg.Row(id);
        ASSERT_NE(row, nullptr) << id;
        if (want.dataSize >= 0) {
            EXPECT_EQ(static_cast<std::int32_t>(row->dataSize), want.dataSize) << row->name;
            ++checked;
        }
        if (want.elementCount >= 0) {
            EXPECT_EQ(static_cast<std::int32_t>(row->count), want.elementCount) << row->name;
        }
    }
    EXPECT_GE(checked, 90);
}

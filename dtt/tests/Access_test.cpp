// Values read and written by path through the cursor, inside containers of
// the sample's data objects: every basic type, quality and time stamps,
// structures, arrays, enumerations, and the cursor's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_ValueContainer.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "DttLeaves.h"
#include "DttTestSupport.h"

using namespace FirmwareBase;
using namespace DttTest;
using Orvanta::Korvelan::Scl::tBinDataVarLength;

namespace {

class DttAccess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Orvanta::Korvelan::Scl::CDocument document;
    ASSERT_TRUE(FeedBuilder(document, DataPath("sample.scd"), true));
    s_Image = PackToFileImage();
    ASSERT_EQ(CDTT_DataProcessor::GetInstance()->AttachImage(s_Image.data(), s_Image.size()), 0);
    ASSERT_EQ(CEnumTypeDB::GetInstance()->Finalize(), 0);
  }
  static void TearDownTestSuite() { ResetDataBases(); }

  // A container holding a whole data object of the type.
  IDTT_Container* DataObject(const char* typeId) {
    SDTT_DOType t;
    std::uint16_t index = 0;
    if (!CDTT_DataProcessor::GetInstance()->FindDOType(Sid(typeId), t, index)) return nullptr;
    SDTT_ContainerHeader h;
    h.m_Key = Sid(typeId);
    h.m_Type = DTT_SDO;
    h.m_ValueSize = t.m_InstanceSize;
    m_Containers.push_back(CreateDttContainerFromRef(h, tBinDataVarLength()));
    return m_Containers.back();
  }
  void TearDown() override {
    for (IDTT_Container* c : m_Containers) delete c;
  }

  static inline std::vector<std::uint8_t> s_Image;
  std::vector<IDTT_Container*> m_Containers;
};

struct SBasicCase {
  const char* name;
  std::uint32_t type;
  std::function<int(CDTT_Access&)> write;
  std::function<bool(CDTT_Access&)> readBack;
};

TEST_F(DttAccess, ReadsAndWritesEveryBasicTypeByPath) {
  IDTT_Container* c = DataObject("T_ALL");
  ASSERT_NE(c, nullptr);
  CDTT_Access a;
  ASSERT_EQ(a.Init(*c), 0);
  const SBasicCase cases[] = {
      {"b", DTT_BOOLEAN, [](auto& x) { return x.SetBool(true); },
       [](auto& x) { bool v = false; return x.GetBool(v) == 0 && v; }},
      {"i8", DTT_INT8, [](auto& x) { return x.SetInt8(-5); },
       [](auto& x) { std::int8_t v = 0; return x.GetInt8(v) == 0 && v == -5; }},
      {"u8", DTT_INT8U, [](auto& x) { return x.SetUInt8(250); },
       [](auto& x) { std::uint8_t v = 0; return x.GetUInt8(v) == 0 && v == 250; }},
      {"i16", DTT_INT16, [](auto& x) { return x.SetInt16(-30000); },
       [](auto& x) { std::int16_t v = 0; return x.GetInt16(v) == 0 && v == -30000; }},
      {"u16", DTT_INT16U, [](auto& x) { return x.SetUInt16(65000); },
       [](auto& x) { std::uint16_t v = 0; return x.GetUInt16(v) == 0 && v == 65000; }},
      {"i24", DTT_INT24, [](auto& x) { return x.SetInt32(-70000); },
       [](auto& x) { std::int32_t v = 0; return x.GetInt32(v) == 0 && v == -70000; }},
      {"u24", DTT_INT24U, [](auto& x) { return x.SetUInt32(70000); },
       [](auto& x) { std::uint32_t v = 0; return x.GetUInt32(v) == 0 && v == 70000; }},
      {"i32", DTT_INT32, [](auto& x) { return x.SetInt32(-2000000000); },
       [](auto& x) { std::int32_t v = 0; return x.GetInt32(v) == 0 && v == -2000000000; }},
      {"u32", DTT_INT32U, [](auto& x) { return x.SetUInt32(4000000000u); },
       [](auto& x) { std::uint32_t v = 0; return x.GetUInt32(v) == 0 && v == 4000000000u; }},
      {"i64", DTT_INT64, [](auto& x) { return x.SetInt64(-(1LL << 40)); },
       [](auto& x) { std::int64_t v = 0; return x.GetInt64(v) == 0 && v == -(1LL << 40); }},
      {"f32", DTT_FLOAT32, [](auto& x) { return x.SetFloat(2.5f); },
       [](auto& x) { float v = 0; return x.GetFloat(v) == 0 && v == 2.5f; }},
      {"e", DTT_ENUM, [](auto& x) { return x.SetInt32(3); },
       [](auto& x) { std::int32_t v = 0; return x.GetInt32(v) == 0 && v == 3; }},
      {"dp", DTT_FOLDED_ENUM, [](auto& x) { return x.SetDbpos(CDTT_DbposValue(2)); },
       [](auto& x) { CDTT_DbposValue v(0); return x.GetDbpos(v) == 0 && v.GetInt() == 2; }},
      {"tc", DTT_FOLDED_ENUM, [](auto& x) { return x.SetTcmd(CDTT_TcmdValue(1)); },
       [](auto& x) { CDTT_TcmdValue v(0); return x.GetTcmd(v) == 0 && v.GetInt() == 1; }},
      {"ck", DTT_CHECK, [](auto& x) { return x.SetCheck(CDTT_TcmdValue(std::uint8_t{0x80})); },
       [](auto& x) { CDTT_TcmdValue v(0); return x.GetCheck(v) == 0 && v.GetByte() == 0x80; }},
      {"o64", DTT_OCTET64,
       [](auto& x) { CDTT_Octet64Value v; v.Set(3, "\x01\x02\x03"); return x.SetOctet64(v); },
       [](auto& x) { CDTT_Octet64Value v; return x.GetOctet64(v) == 0 && v.GetLength() == 3 && v.GetText()[2] == 3; }},
      {"v64", DTT_VISSTRING64, [](auto& x) { CDTT_VisString64Value v; v.Set(5, "hello"); return x.SetVisString64(v); },
       [](auto& x) {
         CDTT_VisString64Value v;
         return x.GetVisString64(v) == 0 && std::strcmp(reinterpret_cast<const char*>(v.GetText()), "hello") == 0;
       }},
      {"v129", DTT_VISSTRING129, [](auto& x) { return x.SetText(6, "feeder"); },
       [](auto& x) {
         CDTT_VisString129Value v;
         return x.GetVisString129(v) == 0 && v.GetLength() == 6;
       }},
      {"v255", DTT_VISSTRING255, [](auto& x) { return x.SetText(4, "bay 1 long"); },
       [](auto& x) { CDTT_VisString255Value v; return x.GetVisString255(v) == 0 && v.GetId() == Sid("bay "); }},
      {"u255", DTT_UNICODE255, [](auto& x) { const std::uint16_t w[2] = {7, 9}; return x.SetUnicode255(w); },
       [](auto& x) { std::uint16_t w[2] = {}; return x.GetUnicode255(w) == 0 && w[0] == 7 && w[1] == 9; }},
      {"ts", DTT_TIMESTAMP, [](auto& x) { return x.SetTimeStamp(0x5F5E100012345600ull); },
       [](auto& x) { std::uint64_t v = 0; return x.GetTimeStamp(v) == 0 && v == 0x5F5E100012345600ull; }},
      {"et", DTT_ENTRY_TIME, [](auto& x) { return x.SetTimeStamp(77); },
       [](auto& x) { std::uint64_t v = 0; return x.GetTimeStamp(v) == 0 && v == 77; }},
      {"qu", DTT_QUALITY,
       [](auto& x) {
         CDTT_Quality q;
         q.SetValidity(3);
         q.SetTest(true);
         q.SetOldData(true);
         return x.SetQuality(q);
       },
       [](auto& x) {
         CDTT_Quality q;
         x.GetQuality(q);
         return q.GetValue() == 0xC110 && q.GetValidity() == 3 && q.GetTest() && q.GetOldData();
       }},
      {"ref", DTT_OBJREF,
       [](auto& x) {
         std::uint8_t raw[32] = {3, 0, 0, 0, 'a', 'b', 'c'};
         CDTT_ObjRefValue v;
         v.SetRaw(raw);
         return x.SetObjRef(v);
       },
       [](auto& x) { CDTT_ObjRefValue v; return x.GetObjRef(v) == 0 && v.GetRaw()[6] == 'c'; }},
  };
  for (const SBasicCase& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_GT(a.GotoPath(DTTPath(Sid(k.name))), 0);
    EXPECT_EQ(a.GetType(), k.type);
    EXPECT_EQ(k.write(a), 0);
  }
  // Every value is still there once all were written.
  for (const SBasicCase& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_GT(a.GotoPath(DTTPath(Sid(k.name))), 0);
    EXPECT_TRUE(k.readBack(a));
  }
  // A getter of another type refuses and leaves the output alone.
  ASSERT_GT(a.GotoPath(DTTPath(Sid("i8"))), 0);
  bool untouched = true;
  EXPECT_EQ(a.GetBool(untouched), -1);
  EXPECT_TRUE(untouched);
  EXPECT_EQ(a.SetFloat(1.0f), -1);
  // Oversized texts are refused.
  ASSERT_GT(a.GotoPath(DTTPath(Sid("v64"))), 0);
  EXPECT_EQ(a.SetText(65, std::string(65, 'x').c_str()), -1);
}

TEST_F(DttAccess, WalksStructuresArraysAndSubDataObjects) {
  IDTT_Container* c = DataObject("T_MV");
  ASSERT_NE(c, nullptr);
  CDTT_Access a;
  ASSERT_EQ(a.Init(*c), 0);
  DTTPath f(Sid("mag"));
  f.Append(Sid("f"));
  ASSERT_GT(a.GotoPath(f), 0);
  EXPECT_EQ(a.SetFloat(49.95f), 0);
  EXPECT_EQ(a.GetFc(), 0u);  // the root was attached without a constraint

  ASSERT_GT(a.GotoPath(DTTPath(Sid("hist"))), 0);
  EXPECT_EQ(a.GetType(), DTT_ARRAY);
  std::uint16_t count = 0;
  ASSERT_EQ(a.GetArrayCount(count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(a.SetUInt16(3), 0);
  EXPECT_EQ(a.SetUInt16(4), -1);
  DTTPath second;
  second.AppendIndexed(Sid("hist"), 1);
  ASSERT_GT(a.GotoPath(second), 0);
  EXPECT_EQ(a.GetNameId(), Sid("ARRAY"));
  EXPECT_EQ(a.SetInt32(-42), 0);

  // Walking all children by number visits every row once.
  int visited = 0;
  a.GotoChild(0);
  while (a.GotoNextChild() > 0) ++visited;
  EXPECT_EQ(static_cast<std::uint32_t>(visited), a.GetChildCount());
  EXPECT_EQ(a.GotoChild(0), 0);
  EXPECT_EQ(a.GotoChild(a.GetChildCount() + 1), -1);

  // A sub data object's attributes by path.
  IDTT_Container* all = DataObject("T_ALL");
  CDTT_Access b;
  ASSERT_EQ(b.Init(*all), 0);
  DTTPath sub(Sid("sub"));
  sub.Append(Sid("stVal"));
  ASSERT_GT(b.GotoPath(sub), 0);
  EXPECT_EQ(b.SetInt32(17), 0);
  DTTPath relative;
  EXPECT_EQ(b.GetRelativePath(relative), 0);
  EXPECT_EQ(relative, sub);
}

TEST_F(DttAccess, LeavesOfAValueEachOnceWithTheirNames) {
  // A structure inside the object (mag), a sub data object (sub), an array
  // (hist, left out).
  const struct {
    const char* type;
    std::vector<std::string> names;
  } cases[] = {
      {"T_MV", {"mag$f", "mag$i", "q", "t", "db"}},
      {"T_INS", {"stVal", "q", "t"}},
  };
  for (const auto& c : cases) {
    IDTT_Container* value = DataObject(c.type);
    ASSERT_NE(value, nullptr);
    CDTT_Access root;
    ASSERT_EQ(root.Init(*value), 0);
    std::vector<std::string> names;
    ForEachDttLeaf(root, '$', [&](const CDTT_Access& leaf, const std::string& name) {
      EXPECT_NE(leaf.GetType(), DTT_STRUCT) << name;
      names.push_back(name);
    });
    EXPECT_EQ(names, c.names) << c.type;
  }
  IDTT_Container* all = DataObject("T_ALL");
  ASSERT_NE(all, nullptr);
  CDTT_Access root;
  ASSERT_EQ(root.Init(*all), 0);
  std::vector<std::string> names;
  ForEachDttLeaf(root, '.', [&](const CDTT_Access&, const std::string& name) { names.push_back(name); });
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"sub.stVal", "sub.q", "sub.t"}));
}

TEST_F(DttAccess, EnumerationsByOrdAndByLiteral) {
  IDTT_Container* c = DataObject("T_ENS_Beh");
  CDTT_Access a;
  ASSERT_EQ(a.Init(*c), 0);
  ASSERT_GT(a.GotoPath(DTTPath(Sid("stVal"))), 0);
  ASSERT_EQ(a.SetInt32(2), 0);
  std::uint32_t literal = 0;
  ASSERT_EQ(a.GetEnumText(32, literal), 0);
  EXPECT_EQ(literal, Sid("blocked"));
  ASSERT_EQ(a.SetEnumByText(32, Sid("off")), 0);
  std::int32_t ord = 0;
  ASSERT_EQ(a.GetInt32(ord), 0);
  EXPECT_EQ(ord, 5);
  EXPECT_EQ(a.SetEnumByText(32, Sid("no such literal")), -1);

  IDTT_Container* dpc = DataObject("T_DPC");
  CDTT_Access d;
  ASSERT_EQ(d.Init(*dpc), 0);
  ASSERT_GT(d.GotoPath(DTTPath(Sid("stVal"))), 0);
  int kind = 0;
  ASSERT_EQ(d.GetEnumKind(kind), 0);
  EXPECT_EQ(kind, static_cast<int>(DTT_DBPOS));
  ASSERT_EQ(d.SetInt32(7), 0);  // a stored value outside 0..3 reads as bad
  CDTT_DbposValue pos(0);
  ASSERT_EQ(d.GetDbpos(pos), 0);
  EXPECT_EQ(pos.GetInt(), 3);
  EXPECT_EQ(d.GetConfigValue(Sid("fc")), Sid("ST"));
  EXPECT_EQ(d.GetConfigValue(Sid("dchg")), Sid("true"));
}

TEST_F(DttAccess, EnumerationIterationWrapsPerContext) {
  CEnumTypeDB* db = CEnumTypeDB::GetInstance();
  std::uint32_t v = 0;
  ASSERT_EQ(db->GetLastEnumValue(Sid("T_ctlModel"), 2, v, 1), 0);
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(db->GetNextEnumValue(Sid("T_ctlModel"), 2, v, 1), 0);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(db->GetFirstEnumValue(Sid("T_ctlModel"), 2, v, 2), 0);
  ASSERT_EQ(db->GetPrevEnumValue(Sid("T_ctlModel"), 2, v, 2), 0);
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(db->GetNextEnumValue(Sid("T_ctlModel"), 2, v, 1), 0);
  EXPECT_EQ(v, 1u);  // context 1 kept its own place
  EXPECT_EQ(db->GetEnumValueByOrd(Sid("T_ctlModel"), 1, 3, v, 1), -1);
  EXPECT_EQ(db->FindOrdByField(Sid("T_ctlModel"), 2, 1), kEnumNoOrd);
  EXPECT_EQ(db->GetValueCount(Sid("T_orCat")), 4u);
}

TEST_F(DttAccess, FunctionalConstraintPartsAndSizeChecks) {
  IDTT_Container* c = DataObject("T_SPS");
  CDTT_Access a;
  ASSERT_EQ(a.Init(*c), 0);
  ASSERT_GT(a.GotoPath(DTTPath(Sid("q"))), 0);
  CDTT_Quality q;
  q.SetValidity(1);
  ASSERT_EQ(a.SetQuality(q), 0);
  a.GotoChild(0);
  std::unique_ptr<IDTT_Container> part(a.CreateFcPartContainer(Sid("ST"), tBinDataVarLength()));
  ASSERT_NE(part, nullptr);
  std::uint32_t size = 0;
  part->GetSize(size);
  EXPECT_EQ(size, 16u);  // stVal, q, t
  CDTT_Access p;
  ASSERT_EQ(p.Init(*part), 0);
  ASSERT_GT(p.GotoPath(DTTPath(Sid("q"))), 0);
  CDTT_Quality read;
  p.GetQuality(read);
  EXPECT_EQ(read.GetValidity(), 1);
  // "d" is of another constraint: outside the part, it cannot be selected.
  EXPECT_EQ(p.GotoPath(DTTPath(Sid("d"))), 0);
  CDTT_VisString255Value text;
  EXPECT_EQ(p.GetVisString255(text), -1);

  // A container whose size is not the type's is refused.
  SDTT_ContainerHeader h;
  h.m_Key = Sid("T_SPS");
  h.m_Type = DTT_SDO;
  h.m_ValueSize = 8;
  std::unique_ptr<IDTT_Container> small(CreateDttContainerFromRef(h, tBinDataVarLength()));
  CDTT_Access s;
  EXPECT_EQ(s.Init(*small), -1);
  EXPECT_EQ(s.GetSize(), 20u);
}

}  // namespace

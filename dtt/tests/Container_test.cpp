// Value containers: their serialised form against bytes written by hand from
// the layout, round trips, refusal of malformed input, and the quality word.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDTT_Quality.h"
#include "CDTT_ValueContainer.h"
#include "CDTT_Values.h"
#include "DTTPath.h"
#include "DttRecords.h"
#include "DttTestSupport.h"

using namespace FirmwareBase;
using namespace DttTest;
using Orvanta::Korvelan::Scl::tBinDataVarLength;

namespace {

std::vector<std::uint8_t> Serialise(const IDTT_Container& c) {
  std::uint32_t bound = 0;
  c.GetBufferSize(bound);
  std::vector<std::uint8_t> buffer(bound, 0xEE);
  std::uint8_t* p = buffer.data();
  int position = 0;
  if (c.WriteToBuffer(&p, &position) != 0) return {};
  buffer.resize(static_cast<std::size_t>(position));
  return buffer;
}

TEST(DttContainer, BooleanWithoutPathMatchesTheLayout) {
  const std::uint8_t value[1] = {1};
  std::unique_ptr<IDTT_Container> c(CreateDttContainer(tBinDataVarLength(), DTT_BOOLEAN, value));
  ASSERT_NE(c, nullptr);
  std::uint32_t size = 0;
  c->GetSize(size);
  EXPECT_EQ(size, 4u);
  const std::vector<std::uint8_t> expected = {
      0x04, 0x00, 0x00, 0x00,              // path size 4
      0x00, 0x00, 0x00, 0x00,              // path block: length 0
      0x00, 0x00, 0x00, 0x00,              // key
      0x04, 0x00, 0x00, 0x00,              // type BOOLEAN
      0x00, 0x00, 0x00, 0x00,              // enum type id
      0x00, 0x00, 0x00, 0x00,              // fc
      0x04, 0x00, 0x00, 0x00,              // value size
      0x00, 0x00, 0x00, 0x00,              // aux words
      0x00, 0xFF, 0x00, 0x00, 0x01,        // reason, aux byte 1, elements, aux byte 2, aux flags
      0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  // aux long, aux short
      0x01, 0x00, 0x00, 0x00,              // value
  };
  EXPECT_EQ(Serialise(*c), expected);
  EXPECT_EQ(expected.size(), 39u + 4u + 4u);
}

TEST(DttContainer, RoundTripKeepsPathFieldsValueAndElementWords) {
  DTTPath path(Sid("TotW"));
  path.Append(Sid("mag"));
  tBinDataVarLength compressed;
  ASSERT_EQ(path.ToCompressedPath(compressed), 0);
  SDTT_ContainerHeader h;
  h.m_Key = 958;
  h.m_Type = DTT_INT32;
  h.m_Fc = Sid("MX");
  h.m_ValueSize = 4;
  h.m_Reason = kReasonDchg | kReasonGi;
  h.m_ElementCount = 2;
  h.m_AuxWord1 = 0x1234;
  h.m_AuxByte2 = 7;
  h.m_AuxLong = 0xCAFE;
  std::unique_ptr<IDTT_Container> c(CreateDttContainerFromRef(h, compressed));
  ASSERT_NE(c, nullptr);
  const std::int32_t v = -12345;
  ASSERT_EQ(c->SetValue(&v), 0);
  const std::uint16_t w0[2] = {1, 2};
  const std::uint16_t w1[2] = {3, 4};
  ASSERT_EQ(c->SetElementWords(0, w0), 0);
  ASSERT_EQ(c->SetElementWords(1, w1), 0);
  EXPECT_EQ(c->SetElementWords(2, w1), -1);

  std::vector<std::uint8_t> bytes = Serialise(*c);
  std::uint32_t pathSize = 0;
  c->GetPathSize(pathSize);
  EXPECT_EQ(bytes.size(), 39u + pathSize + 4u + 8u);
  std::uint8_t reason = 0;
  std::uint8_t aux2 = 0;
  PeekDttContainerFlags(bytes.data(), bytes.size(), &reason, &aux2);
  EXPECT_EQ(reason, kReasonDchg | kReasonGi);
  EXPECT_EQ(aux2, 7);

  int position = 0;
  std::unique_ptr<IDTT_Container> back(CreateDttContainerFromBuffer(bytes.data(), bytes.size(), &position));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(position, static_cast<int>(bytes.size()));
  EXPECT_EQ(Serialise(*back), bytes);
  tBinDataVarLength readPath;
  ASSERT_EQ(back->GetPath(readPath), 0);
  EXPECT_EQ(DTTPath(static_cast<const Orvanta::Korvelan::Scl::tCompressedPath&>(readPath)), path);
  EXPECT_TRUE(back->HasReasonGi());
  EXPECT_FALSE(back->HasReasonQchg());
  EXPECT_EQ(back->GetAuxLong(), 0xCAFEu);
  std::uint16_t words[2] = {};
  ASSERT_EQ(back->GetElementWords(1, words), 0);
  EXPECT_EQ(words[1], 4);
}

TEST(DttContainer, RefusesMalformedSerialisedContainers) {
  const std::uint8_t value[4] = {9, 0, 0, 0};
  std::unique_ptr<IDTT_Container> c(CreateDttContainer(tBinDataVarLength(), DTT_INT32, value));
  const std::vector<std::uint8_t> good = Serialise(*c);
  struct SCase {
    const char* name;
    std::size_t at;
    std::uint32_t word;
    std::size_t cut;
  };
  const SCase cases[] = {
      {"path block above 32 bytes", 0, 36, 0},
      {"path block not a multiple of 4", 0, 6, 0},
      {"path length beyond its block", 4, 1, 0},
      {"value size beyond the buffer", 24, 64, 0},
      {"value size beyond any value", 24, 0x7FFFFFFF, 0},
      {"cut inside the fields", 0, 4, 20},
      {"cut inside the value", 0, 4, good.size() - 1},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::uint8_t> bytes = good;
    DttBytes::Put32(bytes.data() + k.at, k.word);
    if (k.cut != 0) bytes.resize(k.cut);
    int position = 0;
    EXPECT_EQ(CreateDttContainerFromBuffer(bytes.data(), bytes.size(), &position), nullptr);
    EXPECT_EQ(position, 0);
  }
  // A path of 29 bytes needs a 36-byte block: it cannot be serialised.
  std::vector<std::uint8_t> payload(29, 1);
  tBinDataVarLength longPath;
  longPath.Set(29, payload.data());
  std::unique_ptr<IDTT_Container> big(CreateDttContainerByType(longPath, DTT_INT32));
  std::vector<std::uint8_t> buffer(200);
  std::uint8_t* p = buffer.data();
  int position = 0;
  EXPECT_EQ(big->WriteToBuffer(&p, &position), -1);
  EXPECT_EQ(position, 0);
}

TEST(DttContainer, TypesSizesAndTexts) {
  EXPECT_EQ(CreateDttContainerByType(tBinDataVarLength(), DTT_STRUCT), nullptr);
  struct SSize {
    std::uint32_t type;
    std::uint32_t size;
  };
  for (SSize s : {SSize{DTT_INT16, 4}, SSize{DTT_INT64, 8}, SSize{DTT_OCTET64, 68}, SSize{DTT_VISSTRING129, 132},
                  SSize{DTT_OBJREF, 32}, SSize{DTT_TEXT255, 256}}) {
    std::unique_ptr<IDTT_Container> c(CreateDttContainerByType(tBinDataVarLength(), s.type));
    ASSERT_NE(c, nullptr);
    std::uint32_t size = 0;
    c->GetSize(size);
    EXPECT_EQ(size, s.size) << s.type;
  }
  const std::string text(255, 'a');
  std::unique_ptr<IDTT_Container> t(CreateDttContainer(tBinDataVarLength(), DTT_TEXT255, text.c_str()));
  void* data = nullptr;
  t->GetDataPtr(&data);
  auto* bytes = static_cast<std::uint8_t*>(data);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[254], 'a');
  EXPECT_EQ(bytes[255], 0);
  EXPECT_EQ(CreateDttContainer(tBinDataVarLength(), DTT_INT32, nullptr), nullptr);
  CDTT_Quality q(0x4000);
  std::unique_ptr<IDTT_Container> qc(CreateDttContainer(tBinDataVarLength(), DTT_QUALITY, &q));
  qc->GetDataPtr(&data);
  EXPECT_EQ(DttBytes::U16(static_cast<std::uint8_t*>(data)), 0x4000);
}

TEST(DttQuality, BitsFollowTheStandardsOrder) {
  CDTT_Quality q(0x4000);
  q.SetValidity(2);
  EXPECT_EQ(q.GetValue(), 0x8000);
  EXPECT_EQ(q.GetValidityTextId(), CDTT_Quality::kTextReserved);
  q.SetValidity(7);
  EXPECT_EQ(q.GetValue(), 0x8000);
  q.SetOverflow(true);
  q.SetOperatorBlocked(true);
  q.SetBit2(true);
  EXPECT_EQ(q.GetValue(), 0x8000 | 0x2000 | 0x0008 | 0x0004);
  q.SetSource(1);
  EXPECT_EQ(q.GetSourceTextId(), CDTT_Quality::kTextSubstituted);
  q.SetSource(5);
  EXPECT_EQ(q.GetSource(), 1);
  q.ClearBits(0xFFFF);
  EXPECT_EQ(q.GetValidityTextId(), CDTT_Quality::kTextGood);
}

TEST(DttValues, TypedValueObjectsKeepTheirRanges) {
  EXPECT_EQ(CDTT_DbposValue(-1).GetInt(), 3);
  EXPECT_EQ(CDTT_DbposValue(7).GetInt(), 3);
  EXPECT_EQ(CDTT_DbposValue(2).GetInt(), 2);
  CDTT_VisString64Value v;
  ASSERT_EQ(v.Set(3, "abc"), 0);
  EXPECT_EQ(v.Set(65, std::string(65, 'x').c_str()), -1);
  EXPECT_EQ(v.GetLength(), 3);
  ASSERT_EQ(v.Set(64, std::string(64, 'y').c_str()), 0);
  EXPECT_EQ(v.GetText()[64], 0);
  std::uint8_t stored[66] = {70};
  EXPECT_EQ(CDTT_Octet64Value(stored).GetLength(), 0);
  std::vector<std::uint8_t> payload(28, 2);
  tBinDataVarLength path;
  path.Set(28, payload.data());
  CDTT_ObjRefValue ref;
  EXPECT_EQ(ref.Set(path), 0);
  payload.push_back(2);
  path.Set(29, payload.data());
  EXPECT_EQ(ref.Set(path), -1);
}

TEST(DttPath, ElementsIdListsAndLimits) {
  DTTPath p;
  for (std::uint32_t i = 1; i <= 8; ++i) EXPECT_EQ(p.Append(i), 0);
  EXPECT_EQ(p.Append(9), -1);
  EXPECT_EQ(p.GetCount(), 8u);
  EXPECT_EQ(p.GetElement(8).m_NameId, 0u);
  EXPECT_EQ(p.GetElement(8).m_Index, -1);
  EXPECT_EQ(p.GetElement(9).m_NameId, 0u);  // reported, static empty element
  const std::int32_t startsWithIndex[9] = {0x40000001, 5};
  DTTPath q;
  EXPECT_FALSE(q.FromIdList(startsWithIndex));
  const std::int32_t list[9] = {7, 0x40000002, -5};
  ASSERT_TRUE(q.FromIdList(list));
  EXPECT_EQ(q.GetCount(), 2u);
  EXPECT_EQ(q.GetElement(0).m_Index, 2);
  EXPECT_EQ(static_cast<std::int32_t>(q.GetElement(1).m_NameId), -5);
  DTTPath flat;
  ASSERT_TRUE(flat.AssignIdList(q));
  EXPECT_EQ(flat.GetCount(), 3u);
  EXPECT_TRUE(q.RemoveName(7));
  EXPECT_EQ(q.GetCount(), 1u);
}

}  // namespace

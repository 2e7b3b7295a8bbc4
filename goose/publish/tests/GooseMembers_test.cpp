// Data-set members from the data type tree's memory form into the MMS
// memory form the GOOSE encoder reads; both forms written by hand from
// their layouts (DTT: little-endian numbers, Dbpos a 32-bit two-bit state,
// Timestamp one 64-bit word with the seconds on top, Quality the 16-bit
// word; MMS: the kit's memory form, a Quality a 13-bit string after its
// i16 count, a Timestamp three 32-bit words).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CStringIdConverter.h"
#include "DttRecords.h"
#include "GooseMembers.h"

namespace {
using namespace MMS::Goose;
using Bytes = std::vector<std::uint8_t>;
using namespace FirmwareBase;

TEST(GooseMembers, EveryBasicTypeOfTheTableConverts) {
  struct SCase {
    std::uint32_t type;
    Bytes dtt;
    std::size_t mmsSize;
    Bytes mms;
  };
  const SCase cases[] = {
      {DTT_BOOLEAN, {1}, 1, {1}},
      {DTT_INT8, {0xFE}, 1, {0xFE}},
      {DTT_INT8U, {0xC8}, 1, {0xC8}},
      {DTT_INT16, {0x34, 0x12}, 2, {0x34, 0x12}},
      {DTT_INT16U, {0xFF, 0xFF}, 2, {0xFF, 0xFF}},
      {DTT_INT24, {1, 2, 3, 0}, 4, {1, 2, 3, 0}},
      {DTT_INT32, {0xFE, 0xFF, 0xFF, 0xFF}, 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {DTT_INT32U, {4, 3, 2, 1}, 4, {4, 3, 2, 1}},
      {DTT_INT64, {1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      // Four MMS bytes: the low 31 bits and the sign as bit 31.
      {DTT_INT64, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {DTT_INT64, {0x05, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}, 4, {0x05, 0x00, 0x00, 0x00}},
      {DTT_FLOAT32, {0x00, 0x00, 0x80, 0x3F}, 4, {0x00, 0x00, 0x80, 0x3F}},
      {DTT_ENUM, {0x03, 0x00, 0x00, 0x00}, 1, {0x03}},
      // Dbpos on (2), off (1), bad (3) into bits 7-6.
      {DTT_DBPOS, {2, 0, 0, 0}, 1, {0x80}},
      {DTT_DBPOS, {1, 0, 0, 0}, 1, {0x40}},
      {DTT_FOLDED_ENUM, {3, 0, 0, 0}, 1, {0xC0}},
      {DTT_TCMD, {1, 0, 0, 0}, 1, {0x40}},
      // seconds 0x6553F100, fraction 0x800000, time quality 0x0A.
      {DTT_TIMESTAMP,
       {0x0A, 0x00, 0x00, 0x80, 0x00, 0xF1, 0x53, 0x65},
       12,
       {0x00, 0xF1, 0x53, 0x65, 0x00, 0x00, 0x80, 0x00, 0x0A, 0x00, 0x00, 0x00}},
      // Quality: questionable + oldData (0xC000 | 0x0400 bit 5 of the
      // string) and with bit 2 set: shown invalid.
      {DTT_QUALITY, {0x00, 0xC4}, 4, {13, 0, 0xC4, 0x00}},
      {DTT_QUALITY, {0x04, 0x00}, 4, {13, 0, 0x40, 0x04}},
  };
  for (const SCase& c : cases) {
    Bytes mms(c.mmsSize, 0);
    EXPECT_TRUE(MmsConvertRawValue(c.dtt.data(), c.dtt.size(), 0, c.type, mms.data(), mms.size()) ||
                c.mms == Bytes(c.mmsSize, 0))
        << c.type;
    EXPECT_EQ(mms, c.mms) << "type " << c.type;
    // The same value again changes nothing.
    EXPECT_FALSE(MmsConvertRawValue(c.dtt.data(), c.dtt.size(), 0, c.type, mms.data(), mms.size())) << c.type;
  }
}

TEST(GooseMembers, Octet64AndEditionOneTimeAndValuesOutsideTheDataChangeNothing) {
  Bytes dtt(66, 0);
  dtt[0] = 3;
  dtt[1] = 'a';
  dtt[2] = 'b';
  dtt[3] = 'c';
  Bytes mms(66, 0);
  EXPECT_TRUE(MmsConvertRawValue(dtt.data(), dtt.size(), 0, DTT_OCTET64, mms.data(), mms.size()));
  EXPECT_EQ(Bytes(mms.begin(), mms.begin() + 5), (Bytes{3, 0, 'a', 'b', 'c'}));

  const Bytes stamp = {0x14, 0x00, 0x00, 0x00, 1, 0, 0, 0};  // accuracy 20
  Bytes t(12, 0);
  EXPECT_TRUE(MmsConvertRawValue(stamp.data(), stamp.size(), 0, DTT_TIMESTAMP, t.data(), t.size(), 1));
  EXPECT_EQ(t[8], 0x0A);  // edition 1: accuracy 10

  // A value that does not fit the data, a type without a form, a place too small.
  Bytes two = {1, 0};
  Bytes out(4, 0x55);
  EXPECT_FALSE(MmsConvertRawValue(two.data(), two.size(), 0, DTT_INT32, out.data(), out.size()));
  EXPECT_FALSE(MmsConvertRawValue(two.data(), two.size(), 1, DTT_INT16, out.data(), out.size()));
  EXPECT_FALSE(MmsConvertRawValue(two.data(), two.size(), 0, DTT_VISSTRING129, out.data(), out.size()));
  EXPECT_FALSE(MmsConvertRawValue(stamp.data(), stamp.size(), 0, DTT_TIMESTAMP, out.data(), out.size()));
  EXPECT_EQ(out, Bytes(4, 0x55));
}

TEST(GooseMembers, ASingleValueMemberIsOneRowAndFollowsItsBlocks) {
  const MmsKit::SRuntimeElement quality[] = {{MmsKit::RtTag::BitString, 4, 4, -13, 0, "q"}};
  Bytes value = {0x00, 0xC0};  // questionable
  FirmwareBase::SDTT_ElementRef ref{value.data(), 2, DTT_QUALITY, 0};
  TGooseMemberTable table;
  ASSERT_EQ(MmsPrepareGooseMember(ref, MmsKit::RtSpan(quality), table), 0);
  ASSERT_EQ(table.size(), 1u);
  Bytes memory(4, 0);
  bool changed = false;
  EXPECT_EQ(MmsApplyGooseMember(table, value.data(), value.size(), memory.data(), memory.size(), changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(memory, (Bytes{13, 0, 0xC0, 0x00}));
  changed = false;
  EXPECT_EQ(MmsApplyGooseMember(table, value.data(), value.size(), memory.data(), memory.size(), changed), 0);
  EXPECT_FALSE(changed);
  // A block whose value is shorter than the table needs.
  EXPECT_EQ(MmsApplyGooseMember(table, value.data(), 1, memory.data(), memory.size(), changed), -1);
  // A time stamp of an edition-1 model is published with the accuracy 10.
  const MmsKit::SRuntimeElement utc[] = {{MmsKit::RtTag::UtcTime, 12, 12, 8, 0, "t"}};
  Bytes stamp = {0x14, 0, 0, 0x80, 1, 0, 0, 0};  // accuracy 20
  FirmwareBase::SDTT_ElementRef t{stamp.data(), 8, DTT_TIMESTAMP, 0};
  TGooseMemberTable times;
  ASSERT_EQ(MmsPrepareGooseMember(t, MmsKit::RtSpan(utc), times), 0);
  Bytes mmsTime(12, 0);
  EXPECT_EQ(MmsApplyGooseMember(times, stamp.data(), stamp.size(), mmsTime.data(), mmsTime.size(), changed, 1), 0);
  EXPECT_EQ(mmsTime[8], 0x0A);
  // A type without a conversion makes no table.
  FirmwareBase::SDTT_ElementRef text{value.data(), 2, DTT_VISSTRING129, 0};
  EXPECT_EQ(MmsPrepareGooseMember(text, MmsKit::RtSpan(quality), table), -1);
}

// A visible string travels as its text, as the MMS variable holds it: a
// VisString64 is a length byte and 65 bytes (text and zero), a VisString255
// the string id of its text; the MMS form is the zero-terminated text.
TEST(GooseMembers, VisibleStringsTravelAsTheirTexts) {
  auto visString64 = [](const std::string& text) {
    Bytes b(66, 0);
    b[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(&b[1], text.data(), text.size());
    return b;
  };
  auto stringId = [](const std::string& text) {
    const std::int32_t id = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text.c_str());
    Bytes b(4);
    std::memcpy(b.data(), &id, 4);
    return b;
  };
  auto mmsText = [](const std::string& text, std::size_t size) {
    Bytes b(size, 0);
    std::memcpy(b.data(), text.data(), text.size());
    return b;
  };
  const std::string longText(300, 'x');
  struct SCase {
    std::uint32_t type;
    Bytes dtt;
    std::size_t mmsSize;
    Bytes mms;
  };
  // In order on one place each: a text, a shorter one that leaves nothing of
  // the first, the empty text; a text longer than the place is cut.
  const SCase cases[] = {
      {DTT_VISSTRING64, visString64("login from 10.0.0.9"), 65, mmsText("login from 10.0.0.9", 65)},
      {DTT_VISSTRING64, visString64("port 102"), 65, mmsText("port 102", 65)},
      {DTT_VISSTRING64, visString64(""), 65, Bytes(65, 0)},
      {DTT_VISSTRING64, visString64(std::string(64, 'y')), 65, mmsText(std::string(64, 'y'), 65)},
      // A VisString64 value in a VisString255 place: the rest stays clear.
      {DTT_VISSTRING64, visString64("addr"), 256, mmsText("addr", 256)},
      {DTT_VISSTRING255, stringId("Unknown user at the front port"), 256,
       mmsText("Unknown user at the front port", 256)},
      {DTT_VISSTRING255, stringId("HMI"), 256, mmsText("HMI", 256)},
      {DTT_VISSTRING255, Bytes(4, 0), 256, Bytes(256, 0)},  // id 0: no text
      {DTT_VISSTRING255, stringId(longText), 256, mmsText(longText.substr(0, 255), 256)},
      {DTT_VISSTRING255, stringId(longText), 65, mmsText(longText.substr(0, 64), 65)},
  };
  std::map<std::size_t, Bytes> places;
  for (const SCase& c : cases) {
    Bytes& mms = places.try_emplace(c.mmsSize * 100 + c.type, Bytes(c.mmsSize, 0)).first->second;
    const bool differs = mms != c.mms;
    EXPECT_EQ(MmsConvertRawValue(c.dtt.data(), c.dtt.size(), 0, c.type, mms.data(), mms.size()), differs) << c.type;
    EXPECT_EQ(mms, c.mms) << "type " << c.type << " into " << c.mmsSize;
    EXPECT_FALSE(MmsConvertRawValue(c.dtt.data(), c.dtt.size(), 0, c.type, mms.data(), mms.size())) << c.type;
  }

  // A member that is one visible string makes one row and follows its blocks.
  const MmsKit::SRuntimeElement text[] = {{MmsKit::RtTag::VisibleString, 256, 256, 255, 0, "stVal"}};
  Bytes value = stringId("first");
  FirmwareBase::SDTT_ElementRef ref{value.data(), 4, DTT_VISSTRING255, 0};
  TGooseMemberTable table;
  ASSERT_EQ(MmsPrepareGooseMember(ref, MmsKit::RtSpan(text), table), 0);
  Bytes memory(256, 0);
  bool changed = false;
  EXPECT_EQ(MmsApplyGooseMember(table, value.data(), value.size(), memory.data(), memory.size(), changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(memory, mmsText("first", 256));
  // A value shorter than its string id.
  EXPECT_EQ(MmsApplyGooseMember(table, value.data(), 3, memory.data(), memory.size(), changed), -1);
}

}  // namespace

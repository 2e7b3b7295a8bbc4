// Request bodies against bytes written by hand from their layouts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CReqBuffer.h"
#include "ComlinkTestSupport.h"

using namespace IEC61850;
using namespace ComlinkTest;
using Bytes = std::vector<std::uint8_t>;

namespace {

void AppendU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Body pair (-1, 0) and the 32-byte reference field of a path 0x11.. of L bytes.
Bytes Base(std::uint32_t length) {
  Bytes b = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  AppendU32(b, length);
  for (std::uint32_t i = 0; i < 28; ++i) b.push_back(i < length ? static_cast<std::uint8_t>(0x11 + i) : 0);
  return b;
}

}  // namespace

TEST(RequestBodies, GetDataValuesOfATwentyBytePathIsFortyFourBytes) {
  CRwObjRef_FC request;
  ASSERT_EQ(request.SetObjectReference(PathOfLength(20)), 0);
  const std::int32_t st = StringId("ST");
  request.SetFC(st);
  Bytes expected = Base(20);
  AppendU32(expected, static_cast<std::uint32_t>(st));
  int result = -1;
  EXPECT_EQ(Serialise(request, &result), expected);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(request.GetSize(), 44);
}

TEST(RequestBodies, ReferenceLongerThanTwentyEightBytesIsRefusedAndTheOldOneKept) {
  CReqBuffer request;
  ASSERT_EQ(request.SetObjectReference(PathOfLength(28)), 0);
  EXPECT_EQ(request.SetObjectReference(PathOfLength(29, 0x40)), -1);
  EXPECT_EQ(request.GetObjectReference(), PathOfLength(28));
  EXPECT_EQ(request.SetObjectReference(tCompressedPath()), -1);
}

TEST(RequestBodies, ShorterReferenceLeavesTheTailOfTheLongerOne) {
  CReqBuffer request;
  request.SetObjectReference(PathOfLength(20));
  request.SetObjectReference(PathOfLength(10, 0x80));
  const Bytes body = Serialise(request);
  ASSERT_EQ(body.size(), 40u);
  EXPECT_EQ(U32At(body, 8), 10u);
  // Field bytes 14 to 23 (body bytes 22 to 31) still hold the 20-byte path.
  for (int i = 14; i < 24; ++i) EXPECT_EQ(body[8 + i], 0x11 + (i - 4)) << i;
  EXPECT_EQ(request.GetObjectReference(), PathOfLength(10, 0x80));
}

TEST(RequestBodies, WritingWithoutReferenceOrBufferFails) {
  CRwObjRef_FC request;
  Bytes buffer(64, 0xEE);
  int position = 3;
  EXPECT_EQ(request.Write(buffer.data(), &position), -1);
  EXPECT_EQ(position, 3);
  request.SetObjectReference(PathOfLength(4));
  EXPECT_EQ(request.Write(nullptr, &position), -1);
  EXPECT_EQ(request.Read(nullptr, 10, &position), -1);
}

TEST(RequestBodies, ViewReadIsFortyFiveBytesWithTheSelectorLast) {
  CGetViewDataValues request;
  request.SetObjectReference(PathOfLength(8));
  request.SetFC(0x01020304);
  request.SetViewSelector(0xA5);
  Bytes expected = Base(8);
  AppendU32(expected, 0x01020304);
  expected.push_back(0xA5);
  EXPECT_EQ(Serialise(request), expected);
}

TEST(RequestBodies, SetViewDataValuesCountsItsLengthAndValues) {
  CSetViewDataValues request;
  request.SetObjectReference(PathOfLength(4));
  request.SetFC(7);
  request.SetViewSelector(2);
  request.SetFlag(5);
  std::unique_ptr<FirmwareBase::IDTT_Container> a(Int32Value(1));
  std::unique_ptr<FirmwareBase::IDTT_Container> b(Int32Value(2, PathOfLength(12)));
  request.GetValues().Add(a.release());
  request.GetValues().Add(b.release());
  const int size = request.GetSize();
  const Bytes body = Serialise(request);
  ASSERT_EQ(static_cast<int>(body.size()), size);
  EXPECT_EQ(U32At(body, 0), static_cast<std::uint32_t>(size));
  EXPECT_EQ(U32At(body, 44), 7u);  // FC after length and base
  EXPECT_EQ(body[48], 2);          // view selector
  EXPECT_EQ(body[49], 1);          // flag normalised to 1
  EXPECT_EQ(U32At(body, 50), 2u);  // count
  // Round trip through the reader.
  CSetViewDataValues back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
  EXPECT_EQ(position, size);
  EXPECT_EQ(back.GetValues().GetCount(), 2u);
  EXPECT_EQ(back.GetFlag(), 1);
}

TEST(RequestBodies, SetDataValuesWithoutValuesIsFiftyThreeBytesEndingInCountZero) {
  CSetSGOrDataValuesReq request;
  request.SetObjectReference(PathOfLength(4));
  request.SetFC(3);
  request.SetFlag(1);
  Bytes expected;
  AppendU32(expected, 53);
  const Bytes base = Base(4);
  expected.insert(expected.end(), base.begin(), base.end());
  AppendU32(expected, 3);
  expected.push_back(1);
  AppendU32(expected, 0);
  EXPECT_EQ(Serialise(request), expected);
}

TEST(RequestBodies, ClassesWithoutTelegramRefuseAndHaveSizeZero) {
  std::unique_ptr<CReqBuffer> requests[] = {std::make_unique<CSetDataSetValuesReq>(),
                                            std::make_unique<CGetGoReferenceReq>(),
                                            std::make_unique<CGetGoElemNumberReq>()};
  Bytes buffer(64, 0);
  for (auto& r : requests) {
    r->SetObjectReference(PathOfLength(4));
    int position = 0;
    EXPECT_EQ(r->Write(buffer.data(), &position), -1);
    EXPECT_EQ(r->GetSize(), 0);
    EXPECT_EQ(r->Read(buffer.data(), 64, &position), -1);
  }
}

TEST(RequestBodies, CreateDataSetWritesEveryMemberItCanAndReportsTheOneWithoutReference) {
  CCreateDataSetReq request;
  request.SetObjectReference(PathOfLength(6));
  for (int i = 0; i < 3; ++i) {
    auto* member = new CReqBuffer();
    if (i != 1) member->SetObjectReference(PathOfLength(5, static_cast<std::uint8_t>(0x30 + i)));
    request.GetMembers().Add(member);
  }
  EXPECT_EQ(request.GetSize(), 168);
  int result = 0;
  const Bytes body = Serialise(request, &result);
  EXPECT_EQ(result, -1);
  ASSERT_EQ(body.size(), 168u - 40u);
  EXPECT_EQ(U32At(body, 0), 168u);
  EXPECT_EQ(U32At(body, 44), 3u);
  EXPECT_EQ(body[48 + 12], 0x30);  // first member's path
  EXPECT_EQ(body[88 + 12], 0x32);  // the third follows directly
}

TEST(RequestBodies, ReadersStopAtTheReceivedEnd) {
  CSetSGOrDataValuesReq request;
  request.SetObjectReference(PathOfLength(9));
  request.GetValues().Add(Int32Value(42, PathOfLength(8)));
  const Bytes body = Serialise(request);
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    CSetSGOrDataValuesReq back;
    int position = 0;
    EXPECT_EQ(back.Read(body.data(), static_cast<int>(cut), &position), -1) << cut;
    EXPECT_EQ(position, 0);
  }
  // A total length beyond what was received is refused as well.
  Bytes longer = body;
  longer[0] = static_cast<std::uint8_t>(body.size() + 1);
  CSetSGOrDataValuesReq back;
  int position = 0;
  EXPECT_EQ(back.Read(longer.data(), static_cast<int>(longer.size()), &position), -1);
  position = 0;
  EXPECT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
  EXPECT_EQ(position, static_cast<int>(body.size()));
}

TEST(RequestBodies, ReceivedReferenceLengthAboveTwentyEightIsRefused) {
  Bytes body = Base(4);
  body[8] = 29;
  CReqBuffer request;
  int position = 0;
  EXPECT_EQ(request.Read(body.data(), static_cast<int>(body.size()), &position), -1);
  EXPECT_EQ(position, 0);
}

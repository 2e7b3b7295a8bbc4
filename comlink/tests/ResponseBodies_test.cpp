// Response, entry and report bodies against bytes written by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CEntry.h"
#include "CRespBuffer.h"
#include "ComlinkTestSupport.h"

using namespace IEC61850;
using namespace ComlinkTest;
using Bytes = std::vector<std::uint8_t>;

namespace {

void AppendU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes ValueBytes(FirmwareBase::IDTT_Container& v) {
  Bytes b(ContainerWireSize(v));
  std::uint8_t* p = b.data();
  int position = 0;
  v.WriteToBuffer(&p, &position);
  return b;
}

Bytes PositiveBase() { return {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

}  // namespace

TEST(ResponseBodies, PositivePlainResponseReadsSixteenBytes) {
  Bytes body = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0};
  CRespBuffer response;
  int position = 0;
  ASSERT_EQ(response.Read(body.data(), 16, &position), 0);
  EXPECT_EQ(position, 16);
  EXPECT_EQ(response.GetServiceError(), 12);
  EXPECT_TRUE(response.IsNegative());
  CRespBuffer fresh;
  EXPECT_EQ(Serialise(fresh), PositiveBase());
  position = 0;
  EXPECT_EQ(fresh.Read(body.data(), 15, &position), -1);
  EXPECT_EQ(position, 0);
}

TEST(ResponseBodies, GetDataValuesWithoutValuesIsTwentyFourBytes) {
  CGetDataValResp response;
  Bytes expected;
  AppendU32(expected, 24);
  Append(expected, PositiveBase());
  AppendU32(expected, 0);
  int result = -1;
  EXPECT_EQ(Serialise(response, &result), expected);
  EXPECT_EQ(result, 0);
}

TEST(ResponseBodies, ValueThatDoesNotParseEndsTheReadAndKeepsTheFirst) {
  std::unique_ptr<FirmwareBase::IDTT_Container> v(Int32Value(5, PathOfLength(4)));
  const Bytes value = ValueBytes(*v);
  Bytes broken = value;
  broken[0] = 36;  // path block above 32 bytes
  Bytes body;
  AppendU32(body, static_cast<std::uint32_t>(24 + 3 * value.size()));
  Append(body, PositiveBase());
  AppendU32(body, 3);
  Append(body, value);
  Append(body, broken);
  Append(body, value);
  CGetDataValResp response;
  response.GetValues().Add(Int32Value(99));
  response.GetValues().Add(Int32Value(98));
  int position = 0;
  EXPECT_EQ(response.Read(body.data(), static_cast<int>(body.size()), &position), -1);
  EXPECT_EQ(response.GetValues().GetCount(), 1u);

  // A second read drops the values of the first.
  Bytes good;
  AppendU32(good, static_cast<std::uint32_t>(24 + value.size()));
  Append(good, PositiveBase());
  AppendU32(good, 1);
  Append(good, value);
  position = 0;
  ASSERT_EQ(response.Read(good.data(), static_cast<int>(good.size()), &position), 0);
  EXPECT_EQ(response.GetValues().GetCount(), 1u);
  EXPECT_EQ(position, static_cast<int>(good.size()));
}

TEST(ResponseBodies, AnnouncedValuesBeyondTheBodyAreNotRead) {
  Bytes body;
  AppendU32(body, 24);
  Append(body, PositiveBase());
  AppendU32(body, 0x7FFFFFFF);
  CGetDataValResp response;
  int position = 0;
  EXPECT_EQ(response.Read(body.data(), static_cast<int>(body.size()), &position), -1);
  EXPECT_EQ(response.GetValues().GetCount(), 0u);
}

TEST(ResponseBodies, DataDefinitionWithTwoDefinitionsIsFiftySixBytes) {
  CGetDataDefinitionResp response;
  response.SetValue(0, 0x0A0B0C0D);
  for (int i = 0; i < 2; ++i) {
    auto* d = new CDaDefinition();
    for (int k = 0; k < 3; ++k) d->SetValue(k, static_cast<std::uint32_t>(10 * i + k));
    response.GetDefinitions().Add(d);
  }
  const Bytes body = Serialise(response);
  Bytes expected;
  AppendU32(expected, 56);
  Append(expected, PositiveBase());
  AppendU32(expected, 0x0A0B0C0D);
  AppendU32(expected, 0);
  AppendU32(expected, 2);
  for (std::uint32_t v : {0u, 1u, 2u, 10u, 11u, 12u}) AppendU32(expected, v);
  EXPECT_EQ(body, expected);
  CGetDataDefinitionResp back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
  EXPECT_EQ(back.GetDefinitions().Get(1)->GetValue(2), 12u);
}

TEST(ResponseBodies, DataSetValuesAnswerCannotBeRead) {
  const Bytes body(64, 0);
  CGetDataSetValuesResp response;
  int position = 0;
  EXPECT_EQ(response.Read(body.data(), 64, &position), -1);
}

TEST(ResponseBodies, AllDataValuesCarriesItsReferenceBeforeTheValues) {
  CGetAllDataValuesResp response;
  response.SetObjectReference(PathOfLength(3));
  response.GetValues().Add(Int32Value(1));
  const Bytes body = Serialise(response);
  EXPECT_EQ(static_cast<int>(body.size()), response.GetSize());
  EXPECT_EQ(U32At(body, 20), 3u);
  EXPECT_EQ(body[24], 0x11);
  EXPECT_EQ(U32At(body, 52), 1u);
  CGetAllDataValuesResp back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
  EXPECT_EQ(back.GetObjectReference(), PathOfLength(3));
}

// A report with one entry datum under W; `value` is the datum's value.
static EntryContainer* MakeReport(std::uint16_t w, std::uint32_t pathLength) {
  auto* report = new EntryContainer();
  report->SetRptID("Rp_Status");
  report->SetOptFlds(SFlagWord16{w});
  report->SetConfRev(0x01020304);
  report->GetRptSeqInfo()->m_SeqNum = 0x0506;
  report->GetRptSeqInfo()->m_SubSeqNum = 0x0708;
  report->GetRptSeqInfo()->m_MoreSegmentsFollow = 1;
  report->SetBufOvfl(1);
  report->SetRptClientId(0x11223344);
  report->SetClientCompanion(0x55667788);
  report->GetReportEntry().SetEntryId(0x99);
  report->GetReportEntry().SetTimeOfEntry(CUtcTimeStamp(0xAABBCC00, 0x5F000000));
  auto* data = new CEntryData();
  data->SetDataReference(PathOfLength(pathLength));
  data->GetReasonCode()->SetGi(1);
  data->SetValue(Int32Value(77));
  report->GetReportEntry().AddEntryData(data);
  return report;
}

TEST(ResponseBodies, ReportBodyUnderW0x35HasTheSelectedPartsOnly) {
  std::unique_ptr<EntryContainer> report(MakeReport(0x35, 12));
  std::unique_ptr<FirmwareBase::IDTT_Container> v(Int32Value(77));
  const Bytes value = ValueBytes(*v);
  const Bytes body = Serialise(*report);
  // 65 + 2 + 5 + 1 + 4 + 4, count 4, entry data 4 + 16 + 4 + 1 + value.
  ASSERT_EQ(body.size(), 81u + 4u + 25u + value.size());
  EXPECT_EQ(std::memcmp(body.data(), "Rp_Status", 10), 0);
  EXPECT_EQ(U16At(body, 65), 0x35);
  EXPECT_EQ(U16At(body, 67), 0x0506);  // no ConfRev: the sequence block follows
  EXPECT_EQ(U16At(body, 69), 0x0708);
  EXPECT_EQ(body[71], 1);
  EXPECT_EQ(body[72], 1);               // buffer overflow
  EXPECT_EQ(U32At(body, 73), 0x11223344u);
  EXPECT_EQ(U32At(body, 77), 0x55667788u);
  EXPECT_EQ(U32At(body, 81), 1u);      // entry data count; no time, no entry id
  EXPECT_EQ(U32At(body, 85), 25u + value.size());
  EXPECT_EQ(U32At(body, 89), 12u);
  EXPECT_EQ(body[93], 0x11);
  EXPECT_EQ(U32At(body, 105), 0u);     // companion
  EXPECT_EQ(body[109], 0x20);          // reason: general interrogation
  EXPECT_EQ(Bytes(body.begin() + 110, body.end()), value);

  EntryContainer back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position, SFlagWord16{0x35}), 0);
  EXPECT_EQ(position, static_cast<int>(body.size()));
  EXPECT_STREQ(back.GetRptID(), "Rp_Status");
  EXPECT_EQ(back.GetRptClientId(), 0x11223344u);
  ASSERT_EQ(back.GetReportEntry().GetEntryDataCount(), 1u);
  EXPECT_EQ(back.GetReportEntry().GetEntryData(0)->GetReasonCode()->IsGi(), 1);
}

TEST(ResponseBodies, ReportBodyUnderW0xF7AddsConfRevTimeAndEntryId) {
  std::unique_ptr<EntryContainer> a(MakeReport(0x35, 12));
  std::unique_ptr<EntryContainer> b(MakeReport(0xF7, 12));
  const Bytes small = Serialise(*a);
  const Bytes large = Serialise(*b);
  EXPECT_EQ(large.size(), small.size() + 16);
  EXPECT_EQ(U32At(large, 67), 0x01020304u);  // ConfRev right after the word
  EXPECT_EQ(static_cast<int>(large.size()), b->GetSize());
  // Entry: count, time (low, high), entry id.
  EXPECT_EQ(U32At(large, 85), 1u);
  EXPECT_EQ(U32At(large, 89), 0xAABBCC00u);
  EXPECT_EQ(U32At(large, 93), 0x5F000000u);
  EXPECT_EQ(U32At(large, 97), 0x99u);
}

TEST(ResponseBodies, EntryWithoutDataAndDatumWithEmptyReference) {
  CEntry entry;
  entry.SetEntryId(4);
  Bytes buffer(200, 0xEE);
  int position = 0;
  ASSERT_EQ(entry.Write(buffer.data(), &position, SFlagWord16{0x10}), 0);
  EXPECT_EQ(position, 4);  // count 0; no time or entry id selected
  EXPECT_EQ(U32At(buffer, 0), 0u);
  CEntryData data;
  data.SetValue(Int32Value(1));
  position = 0;
  ASSERT_EQ(data.Write(buffer.data(), &position, SFlagWord16{0x10}), 0);
  EXPECT_EQ(U32At(buffer, 4), 0u);  // reference length 0
  EXPECT_EQ(U32At(buffer, 8), 0u);  // companion
  EXPECT_EQ(position, data.GetSize(SFlagWord16{0x10}));
  CEntryData empty;
  position = 0;
  EXPECT_EQ(empty.Write(buffer.data(), &position, SFlagWord16{0x10}), -1);
  EXPECT_EQ(position, 0);
}

TEST(ResponseBodies, ReportWhoseSecondDatumIsBrokenFailsAsAWhole) {
  std::unique_ptr<EntryContainer> report(MakeReport(0x15, 4));
  for (int i = 0; i < 2; ++i) {
    auto* d = new CEntryData();
    d->SetValue(Int32Value(i));
    report->GetReportEntry().AddEntryData(d);
  }
  Bytes body = Serialise(*report);
  // 65 + 2 + 5 (sequence block) + 4 + 4, then the count at 80.
  ASSERT_EQ(U32At(body, 80), 3u);
  const std::uint32_t first = U32At(body, 84);
  // The second datum (empty reference): length, reference length 0,
  // companion, reason, then its value's path block size, made 36.
  const std::size_t second = 84 + first;
  const std::size_t pathBlock = second + 4 + 4 + 4 + 1;
  ASSERT_EQ(U32At(body, pathBlock), 4u);
  body[pathBlock] = 36;
  EntryContainer back;
  int position = 0;
  EXPECT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position, SFlagWord16{0x15}), -1);
  EXPECT_EQ(position, 0);
}

TEST(ResponseBodies, ReportReaderStopsAtEveryCut) {
  std::unique_ptr<EntryContainer> report(MakeReport(0xFF, 12));
  const Bytes body = Serialise(*report);
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    EntryContainer back;
    int position = 0;
    EXPECT_EQ(back.Read(body.data(), static_cast<int>(cut), &position, SFlagWord16{0xFF}), -1) << cut;
  }
}

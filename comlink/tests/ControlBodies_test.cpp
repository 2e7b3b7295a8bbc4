// Control-block, control and log bodies against hand-written bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CControl.h"
#include "CControlBlocks.h"
#include "CLogBodies.h"
#include "ComlinkTestSupport.h"

using namespace IEC61850;
using namespace ComlinkTest;
using Bytes = std::vector<std::uint8_t>;

namespace {
// Offsets inside a SetRCBValues body: 40-byte base, then the RCB values.
constexpr std::size_t kClientId = 44;
constexpr std::size_t kFlags = 40 + 4 + 4 + 2 + 4 + 4 + 1 + 32;
constexpr std::size_t kRptId = kFlags + 1 + 4 + 2;
constexpr std::size_t kPresence = kRptId + 65;

CSetRCBValuesReq& Urcb(CSetRCBValuesReq& r) {
  r.SetObjectReference(PathOfLength(16));
  return r;
}
}  // namespace

TEST(ControlBlockBodies, RptEnaAloneCarriesItsFlagAndPresenceBit) {
  CSetRCBValuesReq on;
  Urcb(on).SetRptEna(true);
  on.SetRptClientId(0xCAFE0001);
  const Bytes body = Serialise(on);
  ASSERT_EQ(body.size(), 167u);
  EXPECT_EQ(U32At(body, kClientId), 0xCAFE0001u);
  EXPECT_EQ(body[kFlags], 0x01);
  EXPECT_EQ(U32At(body, kPresence), 0x002u);
  CSetRCBValuesReq off;
  Urcb(off).SetRptEna(false);
  const Bytes offBody = Serialise(off);
  EXPECT_EQ(offBody[kFlags], 0x00);
  EXPECT_EQ(U32At(offBody, kPresence), 0x002u);
}

TEST(ControlBlockBodies, GiAndResvSetTheirFlagsAndBits) {
  CSetRCBValuesReq r;
  Urcb(r).SetGI(true);
  r.SetResv(true);
  const Bytes body = Serialise(r);
  EXPECT_EQ(body[kFlags], 0x0A);
  EXPECT_EQ(U32At(body, kPresence), 0x880u);
}

TEST(ControlBlockBodies, RptIdIsCutToSixtyFourCharacters) {
  CSetRCBValuesReq r;
  Urcb(r).SetRptID(std::string(70, 'x').c_str());
  EXPECT_EQ(std::strlen(r.GetRptID()), 64u);
  const Bytes body = Serialise(r);
  EXPECT_EQ(body[kRptId + 63], 'x');
  EXPECT_EQ(body[kRptId + 64], 0);
  EXPECT_EQ(U32At(body, kPresence), 0x001u);
}

TEST(ControlBlockBodies, AllFieldsTravelInTheirOrder) {
  CSetRCBValuesReq r;
  Urcb(r).SetRptClientId(1);
  r.SetResvTms(0x0203);
  r.SetEntryID(0x04050607);
  r.SetIntgPd(0x08090A0B);
  r.SetTrgOps(tTrgOps(0x2A));
  ASSERT_EQ(r.SetDatSet(PathOfLength(5, 0x60)), 0);
  r.SetBufTm(0x0C0D0E0F);
  r.SetOptFlds(SFlagWord16{0x35});
  const Bytes body = Serialise(r);
  EXPECT_EQ(U16At(body, 48), 0x0203);
  EXPECT_EQ(U32At(body, 50), 0x04050607u);
  EXPECT_EQ(U32At(body, 54), 0x08090A0Bu);
  EXPECT_EQ(body[58], 0x2A);
  EXPECT_EQ(U32At(body, 59), 5u);
  EXPECT_EQ(body[63], 0x60);
  EXPECT_EQ(U32At(body, kFlags + 1), 0x0C0D0E0Fu);
  EXPECT_EQ(U16At(body, kFlags + 5), 0x35);
  EXPECT_EQ(U32At(body, kPresence), 0x67Cu);
  CSetRCBValuesReq back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
  EXPECT_EQ(position, 167);
  EXPECT_EQ(back.GetDatSet(), PathOfLength(5, 0x60));
  EXPECT_EQ(back.GetPresenceMask(), 0x67Cu);
  CSetRCBValuesReq copy;
  copy = back;
  EXPECT_EQ(Serialise(copy), body);
}

TEST(ControlBlockBodies, RefusedDatSetStaysAbsentAndTheSetterFails) {
  CSetRCBValuesReq r;
  Urcb(r);
  EXPECT_EQ(r.SetDatSet(PathOfLength(29)), -1);
  EXPECT_FALSE(r.IsDatSetPresent());
  EXPECT_EQ(r.SetDatSet(tCompressedPath()), -1);
  EXPECT_EQ(r.GetPresenceMask(), 0u);
  ASSERT_EQ(r.SetDatSet(PathOfLength(8)), 0);
  EXPECT_EQ(r.SetDatSet(PathOfLength(30)), -1);
  EXPECT_TRUE(r.IsDatSetPresent());
  EXPECT_EQ(r.GetDatSet(), PathOfLength(8));
}

TEST(ControlBlockBodies, GetSgcbValuesReadsItsThreeBytesAfterTheBase) {
  Bytes body = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  CGetSGCBValuesResp r;
  int position = 0;
  ASSERT_EQ(r.Read(body.data(), 27, &position), 0);
  EXPECT_EQ(position, 27);
  EXPECT_EQ(r.GetNumOfSG(), 4);
  EXPECT_EQ(r.GetActSG(), 1);
  EXPECT_EQ(r.GetEditSG(), 0);
  EXPECT_EQ(r.GetLActTm().GetLow(), 0x04030201u);
  EXPECT_EQ(r.GetLActTm().GetHigh(), 0x08070605u);
  position = 0;
  EXPECT_EQ(r.Read(body.data(), 26, &position), -1);
}

TEST(ControlBlockBodies, LcbAndGocbBodiesHaveTheirSizesAndOrder) {
  CGetLCBValuesResp lcb;
  lcb.SetFlagWord(3);
  lcb.SetValue(9);
  lcb.SetOptionWord(0x1234);
  lcb.SetTrgOps(tTrgOps(0x02));
  lcb.SetFirstReference(PathOfLength(4, 0xA0));
  lcb.SetSecondReference(PathOfLength(4, 0xB0));
  lcb.SetPeriod(1000);
  lcb.SetEnable(true);
  const Bytes body = Serialise(lcb);
  ASSERT_EQ(body.size(), 96u);
  EXPECT_EQ(U32At(body, 16), 3u);
  EXPECT_EQ(U32At(body, 20), 9u);
  EXPECT_EQ(U16At(body, 24), 0x1234);
  EXPECT_EQ(body[26], 0x02);
  EXPECT_EQ(body[31], 0xB0);  // the second reference comes first
  EXPECT_EQ(body[63], 0xA0);
  EXPECT_EQ(U32At(body, 91), 1000u);
  EXPECT_EQ(body[95], 1);
  CGetLCBValuesResp back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), 96, &position), 0);
  EXPECT_EQ(position, 96);
  EXPECT_EQ(back.GetFirstReference(), PathOfLength(4, 0xA0));

  CSetLCBValuesReq set;
  set.SetObjectReference(PathOfLength(4));
  EXPECT_EQ(set.GetSize(), 124);
  EXPECT_EQ(U32At(Serialise(set), 40), 1u);

  CSetGoCBValuesReq go;
  go.SetObjectReference(PathOfLength(4));
  go.SetGoEna(true);
  const Bytes goBody = Serialise(go);
  ASSERT_EQ(goBody.size(), 85u);
  EXPECT_EQ(U32At(goBody, 44), 0x01u);
  EXPECT_EQ(goBody[48], 1);
  // The reader of a SetGoCBValues request only ever sets GoEna.
  Bytes cleared = goBody;
  cleared[48] = 0;
  int at = 0;
  ASSERT_EQ(go.Read(cleared.data(), 85, &at), 0);
  EXPECT_TRUE(go.GetGoEna());
  CGetGoCBValuesResp getGo;
  EXPECT_EQ(static_cast<int>(Serialise(getGo).size()), 58);
}

TEST(ControlBodies, DefaultRequestIsOneHundredFortyThreeBytes) {
  CCtlModelReq r;
  r.SetObjectReference(PathOfLength(12));
  const Bytes body = Serialise(r);
  ASSERT_EQ(body.size(), 143u);
  EXPECT_EQ(body[40], 1);     // ctlVal type
  EXPECT_EQ(body[40 + 9 + 65], 0);  // orCat
  EXPECT_EQ(body[40 + 9 + 65 + 1 + 8 + 1 + 8], 0);  // operTm present
  EXPECT_EQ(body[141], 0);    // check flags
  EXPECT_EQ(body[142], 0);    // spare
}

TEST(ControlBodies, CheckFlagsAndCopiedOperTm) {
  CCtlModelReq r;
  r.SetObjectReference(PathOfLength(12));
  r.SetTest(1);
  r.SetSynchroCheck(5);
  r.SetInterlockCheck(1);
  r.SetOperTm(CUtcTimeStamp(1, 2));
  r.SetCtlNum(7);
  r.SetOrCat(0x103);
  r.SetUserInfo(0x44);
  r.SetSpare(9);
  CCtlModelReq copy;
  copy = r;
  copy.SetCmdTermRegId(0x55);
  const Bytes body = Serialise(copy);
  EXPECT_EQ(body[141], 0x07);
  EXPECT_EQ(body[40 + 9 + 65], 0x03);  // low byte of orCat
  EXPECT_EQ(U32At(body, 115), 0x44u);
  EXPECT_EQ(U32At(body, 119), 0x55u);
  EXPECT_EQ(body[123], 7);
  EXPECT_EQ(U32At(body, 124), 1u);
  EXPECT_EQ(body[132], 1);  // operTm present
  EXPECT_EQ(body[142], 0);  // the spare byte is not copied
}

TEST(ControlBodies, ResponseDefaultsAndFlagReading) {
  CCtlModelResp fresh;
  EXPECT_EQ(fresh.GetAddCause(), 17);
  CSelectResp select;
  EXPECT_EQ(select.GetAddCause(), 22);
  fresh.SetObjectReference(PathOfLength(6));
  fresh.SetCmdTerm(true);
  fresh.SetConnectionId(0x01020304);
  fresh.SetCmdTermRegId(0x77);
  Bytes body = Serialise(fresh);
  ASSERT_EQ(body.size(), 159u);
  EXPECT_EQ(U32At(body, 16), 6u);
  EXPECT_EQ(U32At(body, 48 + 9 + 65 + 1 + 4), 0x77u);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(body, 150)), 17);
  EXPECT_EQ(body[154], 1);
  EXPECT_EQ(U32At(body, 155), 0x01020304u);
  body[154] = 2;
  CCtlModelResp back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), 159, &position), 0);
  EXPECT_FALSE(back.HasCmdTerm());
  EXPECT_EQ(back.GetCmdTermRegId(), 0x77u);
  select.SetObjectReference(PathOfLength(3));
  const Bytes selectBody = Serialise(select);
  ASSERT_EQ(selectBody.size(), 52u);
  EXPECT_EQ(U32At(selectBody, 16), 22u);
  EXPECT_EQ(U32At(selectBody, 20), 3u);
}

TEST(LogBodies, RequestsHaveTheirLayouts) {
  CQueryLogAfterReq after;
  after.SetObjectReference(PathOfLength(4));
  after.SetEntryId(0x21);
  after.SetEntryTime(CUtcTimeStamp(3, 4));
  const Bytes a = Serialise(after);
  ASSERT_EQ(a.size(), 56u);
  EXPECT_EQ(U32At(a, 40), 0x21u);
  EXPECT_EQ(U32At(a, 44), 3u);
  EXPECT_EQ(U32At(a, 52), 1u);
  CFaultLogQueryLogAfterReq fault;
  fault.SetObjectReference(PathOfLength(4));
  fault.SetFaultNumber(0x31);
  const Bytes f = Serialise(fault);
  ASSERT_EQ(f.size(), 60u);
  EXPECT_EQ(U32At(f, 40), 0x31u);
  EXPECT_EQ(U32At(f, 56), 1u);
  CFaultLogClearLogReq clear;
  clear.SetObjectReference(PathOfLength(4));
  EXPECT_TRUE(Serialise(clear).empty());
  CFaultLogGetLogStatisticReq stat;
  stat.SetObjectReference(PathOfLength(4));
  EXPECT_EQ(Serialise(stat).size(), 44u);
  CQueryLogByTimeReq byTime;
  byTime.SetObjectReference(PathOfLength(4));
  EXPECT_EQ(Serialise(byTime).size(), 56u);
}

TEST(LogBodies, StatusValuesReadInTheirOrder) {
  Bytes body = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (std::uint8_t v = 1; v <= 28; ++v) body.push_back(v);
  CGetLogStatusValuesResp r;
  int position = 0;
  ASSERT_EQ(r.Read(body.data(), 44, &position), 0);
  EXPECT_EQ(r.GetEntryCount(), 0x04030201u);
  EXPECT_EQ(r.GetOldEnt(), 0x08070605u);
  EXPECT_EQ(r.GetNewEnt(), 0x0C0B0A09u);
  EXPECT_EQ(r.GetOldEntrTm().GetLow(), 0x100F0E0Du);
  EXPECT_EQ(r.GetNewEntrTm().GetHigh(), 0x1C1B1A19u);
}

TEST(LogBodies, QueryLogAnswerWithoutEntriesFailsButKeepsItsBase) {
  Bytes body = {24, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  CQueryLogResp r;
  int position = 0;
  EXPECT_EQ(r.Read(body.data(), 24, &position), -1);
  EXPECT_EQ(r.GetServiceError(), 3);
  EXPECT_TRUE(r.IsNegative());
}

TEST(LogBodies, QueryLogAnswerRoundTripsEntriesUnderEveryBit) {
  CQueryLogResp r;
  for (int i = 0; i < 2; ++i) {
    auto* e = new CEntry();
    e->SetEntryId(static_cast<std::uint32_t>(10 + i));
    auto* d = new CEntryData();
    d->SetValue(Int32Value(i));
    d->SetDataReference(PathOfLength(3));
    e->AddEntryData(d);
    r.GetEntries().Add(e);
  }
  int result = -1;
  const Bytes body = Serialise(r, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(static_cast<int>(body.size()), r.GetSize());
  EXPECT_EQ(U32At(body, 0), body.size());
  EXPECT_EQ(U32At(body, 20), 2u);
  EXPECT_EQ(U32At(body, 24), 1u);     // first entry's data count
  EXPECT_EQ(U32At(body, 36), 10u);    // after the time of entry
  CQueryLogResp back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
  ASSERT_NE(back.GetEntry(1), nullptr);
  EXPECT_EQ(back.GetEntry(1)->GetEntryId(), 11u);
  EXPECT_EQ(back.GetEntry(2), nullptr);
  CQueryLogResp empty;
  position = 0;
  EXPECT_EQ(empty.Write(std::vector<std::uint8_t>(64).data(), &position), -1);
}

TEST(LogBodies, RecordDirectoryOfTwoRecordsIs684Bytes) {
  CGetRcdServerDirectoryResp r;
  for (int i = 0; i < 2; ++i) {
    auto* rec = new FirmwareBase::IRcdFileServer::tRecordAndLog_List();
    rec->m_Kind = static_cast<std::uint32_t>(i);
    rec->m_FaultNumber = static_cast<std::uint16_t>(7 + i);
    std::strcpy(rec->m_PathName, "/COMTRADE/FLT00007.cfg");
    r.GetRecords().Add(rec);
  }
  const Bytes body = Serialise(r);
  ASSERT_EQ(body.size(), 684u);
  EXPECT_EQ(U32At(body, 16), 2u);
  EXPECT_EQ(U32At(body, 20), 0u);
  EXPECT_EQ(U16At(body, 36), 7);
  EXPECT_EQ(body[39], '/');
  EXPECT_EQ(U32At(body, 20 + 332), 1u);
  CGetRcdServerDirectoryResp back;
  int position = 0;
  ASSERT_EQ(back.Read(body.data(), 684, &position), 0);
  EXPECT_EQ(back.GetRecords().GetCount(), 2u);
  EXPECT_STREQ(back.GetRecords().Get(1)->m_PathName, "/COMTRADE/FLT00007.cfg");
  position = 0;
  EXPECT_EQ(back.Read(body.data(), 683, &position), -1);
  EXPECT_EQ(back.GetRecords().GetCount(), 1u);
  CGetRcdServerDirectoryResp none;
  position = 0;
  EXPECT_EQ(none.Write(std::vector<std::uint8_t>(64).data(), &position), -1);
}

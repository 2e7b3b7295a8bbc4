// comlink_bodydump: writes ACSI bodies made by the body classes, for checks
// by a decoder written apart from them.
//
//   comlink_bodydump <dir>            <name>.bin per body and manifest.json with
//                                     the field values each body must carry
//   comlink_bodydump --corpus <dir>   seed inputs of the body-reader fuzz
//                                     target (selector bytes, then a body)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CControl.h"
#include "CControlBlocks.h"
#include "CDTT_ValueContainer.h"
#include "CLogBodies.h"
#include "DttRecords.h"
#include "InProcessHost.h"

using namespace IEC61850;
using Bytes = std::vector<std::uint8_t>;

namespace {

tCompressedPath Path(std::uint32_t length, std::uint8_t first) {
  Bytes b(length);
  for (std::uint32_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  tCompressedPath p;
  p.Set(length, b.data());
  return p;
}

std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char h[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(h, sizeof(h), "%02x", p[i]);
    s += h;
  }
  return s;
}
std::string Hex(const tCompressedPath& p) { return Hex(p.GetData(), p.GetLength()); }

FirmwareBase::IDTT_Container* Int32(std::int32_t v, const tCompressedPath& path) {
  return FirmwareBase::CreateDttContainer(path, FirmwareBase::DTT_INT32, &v);
}

// Expected field values as JSON text.
class CFields {
 public:
  CFields& Num(const char* name, long long v) { return Add(name, std::to_string(v)); }
  CFields& Str(const char* name, const std::string& v) { return Add(name, "\"" + v + "\""); }
  CFields& Raw(const char* name, const std::string& json) { return Add(name, json); }
  std::string Json() const { return "{" + m_Text + "}"; }

 private:
  CFields& Add(const char* name, const std::string& v) {
    if (!m_Text.empty()) m_Text += ", ";
    m_Text += "\"" + std::string(name) + "\": " + v;
    return *this;
  }
  std::string m_Text;
};

std::string ValueJson(std::int32_t v, const tCompressedPath& path) {
  std::uint8_t b[4];
  std::memcpy(b, &v, 4);
  return CFields().Num("type", FirmwareBase::DTT_INT32).Str("path", Hex(path)).Str("value", Hex(b, 4)).Json();
}

struct SDump {
  std::string name;
  std::string kind;
  std::string fields;
  Bytes body;
  int fuzzKind;   // 0 request, 1 response, 2 report, 3 command termination
  int fuzzCode;   // service code, or the option-field word of a report
};

template <typename T>
Bytes Write(T& body) {
  Bytes b(static_cast<std::size_t>(body.GetSize()) + 16);
  int position = 0;
  if (body.Write(b.data(), &position) != 0) std::fprintf(stderr, "write failed\n");
  b.resize(static_cast<std::size_t>(position));
  return b;
}

CUtcTimeStamp Time(std::uint32_t seconds) { return CUtcTimeStamp(0x12345600u | 0x0A, seconds); }

std::vector<SDump> MakeDumps() {
  std::vector<SDump> d;
  const tCompressedPath ref = Path(20, 0x21);
  const std::string refHex = Hex(ref);
  {
    CRwObjRef_FC r;
    r.SetObjectReference(ref);
    r.SetFC(0x1234);
    d.push_back({"req_get_data_values", "RwObjRef_FC", CFields().Str("ref", refHex).Num("fc", 0x1234).Json(), Write(r),
                 0, 7});
  }
  {
    CGetViewDataValues r;
    r.SetObjectReference(ref);
    r.SetBodyPair(5, 6);
    r.SetFC(-3);
    r.SetViewSelector(9);
    d.push_back({"req_get_view", "GetViewDataValues",
                 CFields().Str("ref", refHex).Num("pair1", 5).Num("pair2", 6).Num("fc", -3).Num("view", 9).Json(),
                 Write(r), 0, 60});
  }
  {
    CSetSGOrDataValuesReq r;
    r.SetObjectReference(Path(6, 0x40));
    r.SetFC(77);
    r.SetFlag(1);
    r.GetValues().Add(Int32(42, Path(8, 0x50)));
    r.GetValues().Add(Int32(-7, tCompressedPath()));
    d.push_back({"req_set_data_values", "SetSGOrDataValues",
                 CFields()
                     .Str("ref", Hex(Path(6, 0x40)))
                     .Num("fc", 77)
                     .Num("flag", 1)
                     .Raw("values", "[" + ValueJson(42, Path(8, 0x50)) + ", " + ValueJson(-7, tCompressedPath()) + "]")
                     .Json(),
                 Write(r), 0, 8});
  }
  {
    CSetViewDataValues r;
    r.SetObjectReference(ref);
    r.SetFC(5);
    r.SetViewSelector(3);
    r.GetValues().Add(Int32(1000, Path(4, 0x60)));
    d.push_back({"req_set_view", "SetViewDataValues",
                 CFields()
                     .Str("ref", refHex)
                     .Num("fc", 5)
                     .Num("view", 3)
                     .Num("flag", 0)
                     .Raw("values", "[" + ValueJson(1000, Path(4, 0x60)) + "]")
                     .Json(),
                 Write(r), 0, 61});
  }
  {
    CSelectActiveOrEditSGReq r;
    r.SetObjectReference(ref);
    r.SetSGNumber(3);
    d.push_back({"req_select_sg", "SelectSG", CFields().Str("ref", refHex).Num("sg", 3).Json(), Write(r), 0, 16});
  }
  {
    CCreateDataSetReq r;
    r.SetObjectReference(ref);
    for (int i = 0; i < 2; ++i) {
      auto* m = new CReqBuffer();
      m->SetObjectReference(Path(10, static_cast<std::uint8_t>(0x70 + i)));
      r.GetMembers().Add(m);
    }
    d.push_back({"req_create_dataset", "CreateDataSet",
                 CFields()
                     .Str("ref", refHex)
                     .Raw("members", "[\"" + Hex(Path(10, 0x70)) + "\", \"" + Hex(Path(10, 0x71)) + "\"]")
                     .Json(),
                 Write(r), 0, 13});
  }
  {
    CSetRCBValuesReq r;
    r.SetObjectReference(ref);
    r.SetRptClientId(0xABCD0102);
    r.SetResvTms(300);
    r.SetEntryID(0x01020304);
    r.SetIntgPd(5000);
    r.SetTrgOps(tTrgOps(0x2E));
    r.SetDatSet(Path(12, 0x80));
    r.SetRptEna(true);
    r.SetGI(true);
    r.SetResv(true);
    r.SetBufTm(50);
    r.SetOptFlds(SFlagWord16{0x35});
    r.SetRptID("urcb-rpt-id");
    d.push_back({"req_set_urcb", "SetRCBValues",
                 CFields()
                     .Str("ref", refHex)
                     .Num("client", 0xABCD0102)
                     .Num("resvtms", 300)
                     .Num("entryid", 0x01020304)
                     .Num("intgpd", 5000)
                     .Num("trgops", 0x2E)
                     .Str("datset", Hex(Path(12, 0x80)))
                     .Num("flags", 0x0B)
                     .Num("buftm", 50)
                     .Num("optflds", 0x35)
                     .Str("rptid", "urcb-rpt-id")
                     .Num("presence", 0xEFF)
                     .Json(),
                 Write(r), 0, 27});
  }
  {
    CSetLCBValuesReq r;
    r.SetObjectReference(ref);
    r.SetOptionWord(0x0102);
    r.SetFirstReference(Path(5, 0x90));
    r.SetSecondReference(Path(6, 0xA0));
    r.SetPeriod(1000);
    r.SetEnable(true);
    r.SetTrgOps(tTrgOps(0x02));
    r.SetValue(0x55);
    d.push_back({"req_set_lcb", "SetLCBValues",
                 CFields()
                     .Str("ref", refHex)
                     .Num("lead", 1)
                     .Num("presence", 0x4F)
                     .Num("value", 0x55)
                     .Num("optword", 0x0102)
                     .Num("trgops", 2)
                     .Str("first", Hex(Path(5, 0x90)))
                     .Str("second", Hex(Path(6, 0xA0)))
                     .Num("period", 1000)
                     .Num("enable", 1)
                     .Json(),
                 Write(r), 0, 29});
  }
  {
    CSetGoCBValuesReq r;
    r.SetObjectReference(ref);
    r.SetGoEna(true);
    r.SetSecondValue(0x77);
    r.SetDatSet(Path(7, 0xB0));
    d.push_back({"req_set_gocb", "SetGoCBValues",
                 CFields()
                     .Str("ref", refHex)
                     .Num("lead", 0)
                     .Num("presence", 3)
                     .Num("goena", 1)
                     .Num("value", 0x77)
                     .Str("datset", Hex(Path(7, 0xB0)))
                     .Json(),
                 Write(r), 0, 37});
  }
  {
    CCtlModelReq r;
    r.SetObjectReference(ref);
    SCtlVal v;
    v.m_Type = 3;
    for (int i = 0; i < 8; ++i) v.m_Value[i] = static_cast<std::uint8_t>(0xC0 + i);
    r.SetCtlVal(v);
    std::uint8_t orIdent[65] = {};
    std::memcpy(orIdent, "station-hmi", 11);
    r.SetOrIdent(orIdent);
    r.SetOrCat(3);
    r.SetUserInfo(0x4711);
    r.SetCmdTermRegId(0x0815);
    r.SetCtlNum(42);
    r.SetOperTm(Time(1000));
    r.SetT(Time(2000));
    r.SetTest(1);
    r.SetInterlockCheck(1);
    d.push_back({"req_operate", "CtlModelReq",
                 CFields()
                     .Str("ref", refHex)
                     .Num("ctltype", 3)
                     .Str("ctlval", Hex(v.m_Value, 8))
                     .Str("orident", "station-hmi")
                     .Num("orcat", 3)
                     .Num("userinfo", 0x4711)
                     .Num("cmdterm", 0x0815)
                     .Num("ctlnum", 42)
                     .Num("opertm_high", 1000)
                     .Num("opertm_present", 1)
                     .Num("t_high", 2000)
                     .Num("check", 6)
                     .Num("spare", 0)
                     .Json(),
                 Write(r), 0, 47});
  }
  {
    CQueryLogByTimeReq r;
    r.SetObjectReference(ref);
    r.SetStartTime(Time(10));
    r.SetStopTime(Time(20));
    d.push_back({"req_query_by_time", "QueryLogByTime",
                 CFields().Str("ref", refHex).Num("start_high", 10).Num("stop_high", 20).Json(), Write(r), 0, 30});
  }
  {
    CFaultLogQueryLogAfterReq r;
    r.SetObjectReference(ref);
    r.SetFaultNumber(12);
    r.SetEntryId(99);
    r.SetEntryTime(Time(30));
    d.push_back({"req_faultlog_query_after", "FaultLogQueryLogAfter",
                 CFields().Str("ref", refHex).Num("fault", 12).Num("entryid", 99).Num("time_high", 30).Num("option", 1).Json(),
                 Write(r), 0, 38});
  }
  {
    CQueryLogAfterReq r;
    r.SetObjectReference(ref);
    r.SetEntryId(77);
    r.SetEntryTime(Time(35));
    d.push_back({"req_query_after", "QueryLogAfter",
                 CFields().Str("ref", refHex).Num("entryid", 77).Num("time_high", 35).Num("option", 1).Json(), Write(r),
                 0, 31});
  }
  {
    CFaultLogGetLogStatisticReq r;
    r.SetObjectReference(ref);
    r.SetFaultNumber(0x0102);
    d.push_back({"req_faultlog_statistic", "FaultLogNumber", CFields().Str("ref", refHex).Num("fault", 0x0102).Json(),
                 Write(r), 0, 43});
  }
  {
    CGetAllDataValuesResp r;
    r.SetObjectReference(Path(7, 0x90));
    r.GetValues().Add(Int32(5, Path(4, 0x91)));
    d.push_back({"resp_all_data_values", "GetAllDataValuesResp",
                 CFields()
                     .Str("ref", Hex(Path(7, 0x90)))
                     .Raw("values", "[" + ValueJson(5, Path(4, 0x91)) + "]")
                     .Json(),
                 Write(r), 1, 6});
  }
  {
    CGetRCBValuesResp r;
    r.SetRptClientId(0x0A0B);
    r.SetRptEna(true);
    r.SetIntgPd(2000);
    r.SetRptID("brcb");
    r.SetDatSet(Path(6, 0xA5));
    r.SetConfRev(3);
    r.SetSqNum(4);
    r.SetTimeOfEntry(Time(45));
    d.push_back({"resp_rcb", "GetRCBValuesResp",
                 CFields()
                     .Num("client", 0x0A0B)
                     .Num("intgpd", 2000)
                     .Num("flags", 1)
                     .Str("rptid", "brcb")
                     .Str("datset", Hex(Path(6, 0xA5)))
                     .Num("presence", 0x047)
                     .Num("confrev", 3)
                     .Num("sqnum", 4)
                     .Num("toe_high", 45)
                     .Json(),
                 Write(r), 1, 26});
  }
  {
    CGetLCBValuesResp r;
    r.SetFlagWord(2);
    r.SetValue(0x66);
    r.SetOptionWord(0x0304);
    r.SetTrgOps(tTrgOps(0x08));
    r.SetFirstReference(Path(4, 0xB5));
    r.SetSecondReference(Path(5, 0xC5));
    r.SetPeriod(600);
    r.SetEnable(true);
    d.push_back({"resp_lcb", "GetLCBValuesResp",
                 CFields()
                     .Num("flagword", 2)
                     .Num("value", 0x66)
                     .Num("optword", 0x0304)
                     .Num("trgops", 8)
                     .Str("second", Hex(Path(5, 0xC5)))
                     .Str("first", Hex(Path(4, 0xB5)))
                     .Num("period", 600)
                     .Num("enable", 1)
                     .Json(),
                 Write(r), 1, 28});
  }
  {
    CRespBuffer r;
    r.SetResult(5, true);
    d.push_back({"resp_plain", "RespBase", CFields().Num("error", 5).Num("negative", 1).Json(), Write(r), 1, 8});
  }
  {
    CGetDataValResp r;
    r.GetValues().Add(Int32(123456, Path(8, 0x50)));
    r.GetValues().Add(Int32(-1, Path(12, 0x51)));
    d.push_back({"resp_get_data_values", "GetDataValResp",
                 CFields()
                     .Num("error", 0)
                     .Raw("values",
                          "[" + ValueJson(123456, Path(8, 0x50)) + ", " + ValueJson(-1, Path(12, 0x51)) + "]")
                     .Json(),
                 Write(r), 1, 7});
  }
  {
    CGetDataDefinitionResp r;
    r.SetValue(0, 1);
    r.SetValue(1, 2);
    auto* def = new CDaDefinition();
    def->SetValue(0, 3);
    def->SetValue(1, 4);
    def->SetValue(2, 5);
    r.GetDefinitions().Add(def);
    d.push_back({"resp_data_definition", "GetDataDefinitionResp",
                 CFields().Num("v0", 1).Num("v1", 2).Raw("defs", "[[3, 4, 5]]").Json(), Write(r), 1, 10});
  }
  {
    CGetSGCBValuesResp r;
    r.SetNumOfSG(4);
    r.SetActSG(2);
    r.SetEditSG(1);
    r.SetLActTm(Time(40));
    d.push_back({"resp_sgcb", "GetSGCBValuesResp",
                 CFields().Num("num", 4).Num("act", 2).Num("edit", 1).Num("lacttm_high", 40).Json(), Write(r), 1, 21});
  }
  {
    CGetGoCBValuesResp r;
    r.SetGoEna(true);
    r.SetFirstValue(8);
    r.SetByteValue(9);
    r.SetSecondValue(10);
    r.SetDatSet(Path(9, 0xC0));
    d.push_back({"resp_gocb", "GetGoCBValuesResp",
                 CFields().Num("goena", 1).Num("v1", 8).Num("v2", 9).Num("v3", 10).Str("datset", Hex(Path(9, 0xC0))).Json(),
                 Write(r), 1, 36});
  }
  {
    CCtlModelResp r;
    r.SetResult(0, false);
    r.SetObjectReference(ref);
    r.GetFields().m_CtlNum = 42;
    r.GetFields().m_CmdTermRegId = 0x0815;
    r.SetAddCause(-2);
    r.SetCmdTerm(true);
    r.SetConnectionId(0x10203040);
    const std::string fields = CFields()
                                   .Str("ref", refHex)
                                   .Num("ctlnum", 42)
                                   .Num("cmdterm", 0x0815)
                                   .Num("addcause", -2)
                                   .Num("follows", 1)
                                   .Num("connection", 0x10203040)
                                   .Json();
    d.push_back({"resp_operate", "CtlModelResp", fields, Write(r), 1, 47});
    d.push_back({"cmdterm_body", "CtlModelResp", fields, Write(r), 3, 48});
  }
  {
    CSelectResp r;
    r.SetObjectReference(ref);
    r.SetAddCause(4);
    d.push_back({"resp_select", "SelectResp", CFields().Str("ref", refHex).Num("addcause", 4).Json(), Write(r), 1, 44});
  }
  {
    CGetLogStatusValuesResp r;
    r.SetEntryCount(11);
    r.SetOldEnt(12);
    r.SetNewEnt(13);
    r.SetOldEntrTm(Time(50));
    r.SetNewEntrTm(Time(60));
    d.push_back({"resp_log_status", "GetLogStatusValuesResp",
                 CFields().Num("count", 11).Num("old", 12).Num("new", 13).Num("oldtm_high", 50).Num("newtm_high", 60).Json(),
                 Write(r), 1, 32});
  }
  {
    CQueryLogResp r;
    for (int i = 0; i < 2; ++i) {
      auto* e = new CEntry();
      e->SetEntryId(static_cast<std::uint32_t>(100 + i));
      e->SetTimeOfEntry(Time(static_cast<std::uint32_t>(70 + i)));
      auto* data = new CEntryData();
      data->SetDataReference(Path(5, 0xD0));
      data->GetReasonCode()->SetDchg(1);
      data->SetValue(Int32(i, Path(4, 0xE0)));
      e->AddEntryData(data);
      r.GetEntries().Add(e);
    }
    d.push_back({"resp_query_log", "QueryLogResp",
                 CFields()
                     .Raw("entries", "[{\"id\": 100, \"time_high\": 70, \"data\": [{\"ref\": \"" + Hex(Path(5, 0xD0)) +
                                         "\", \"reason\": 2, \"value\": " + ValueJson(0, Path(4, 0xE0)) +
                                         "}]}, {\"id\": 101, \"time_high\": 71, \"data\": [{\"ref\": \"" +
                                         Hex(Path(5, 0xD0)) + "\", \"reason\": 2, \"value\": " +
                                         ValueJson(1, Path(4, 0xE0)) + "}]}]")
                     .Json(),
                 Write(r), 1, 30});
  }
  {
    CGetRcdServerDirectoryResp r;
    auto* rec = new FirmwareBase::IRcdFileServer::tRecordAndLog_List();
    rec->m_Kind = 0;
    rec->m_Value = 0x33;
    rec->m_Time = Time(80);
    rec->m_FaultNumber = 7;
    rec->m_ByteValue = 2;
    std::strcpy(rec->m_PathName, "/COMTRADE/FLT00007.cfg");
    rec->m_Field14[0] = 1;
    r.GetRecords().Add(rec);
    d.push_back({"resp_record_directory", "GetRcdServerDirectoryResp",
                 CFields()
                     .Raw("records", "[{\"kind\": 0, \"value\": 51, \"time_high\": 80, \"fault\": 7, \"byte\": 2, "
                                     "\"path\": \"/COMTRADE/FLT00007.cfg\", \"f14_0\": 1}]")
                     .Json(),
                 Write(r), 1, 55});
  }
  for (std::uint16_t w : {std::uint16_t{0x35}, std::uint16_t{0xF7}, std::uint16_t{0xFF}}) {
    EntryContainer r;
    r.SetRptID("Rp_Measurement");
    r.SetOptFlds(SFlagWord16{w});
    r.SetConfRev(9);
    r.GetRptSeqInfo()->m_SeqNum = 17;
    r.GetRptSeqInfo()->m_SubSeqNum = 2;
    r.GetRptSeqInfo()->m_MoreSegmentsFollow = 1;
    r.SetBufOvfl(1);
    r.SetDataSetReference(Path(11, 0xF0));
    r.SetRptClientId(0x2222);
    r.SetClientCompanion(0x3333);
    r.GetReportEntry().SetEntryId(0x44);
    r.GetReportEntry().SetTimeOfEntry(Time(90));
    auto* data = new CEntryData();
    data->SetDataReference(Path(12, 0x30));
    data->GetReasonCode()->SetGi(1);
    data->SetValue(Int32(-99, Path(8, 0x31)));
    r.GetReportEntry().AddEntryData(data);
    char name[32];
    std::snprintf(name, sizeof(name), "report_w%02x", w);
    d.push_back({name, "Report",
                 CFields()
                     .Num("w", w)
                     .Str("rptid", "Rp_Measurement")
                     .Num("confrev", 9)
                     .Num("sqnum", 17)
                     .Num("subsqnum", 2)
                     .Num("more", 1)
                     .Num("bufovfl", 1)
                     .Str("datset", Hex(Path(11, 0xF0)))
                     .Num("client", 0x2222)
                     .Num("companion", 0x3333)
                     .Num("entryid", 0x44)
                     .Num("time_high", 90)
                     .Raw("data", "[{\"ref\": \"" + Hex(Path(12, 0x30)) + "\", \"reason\": 32, \"value\": " +
                                      ValueJson(-99, Path(8, 0x31)) + "}]")
                     .Json(),
                 Write(r), 2, w});
  }
  return d;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: comlink_bodydump <dir> | --corpus <dir>\n");
    return 2;
  }
  Host::BindInProcess(Host::SHostSettings::ForTests());
  const bool corpus = std::strcmp(argv[1], "--corpus") == 0;
  if (corpus && argc < 3) return 2;
  const std::string dir = corpus ? argv[2] : argv[1];
  const std::vector<SDump> dumps = MakeDumps();
  std::ostringstream manifest;
  manifest << "[\n";
  for (std::size_t i = 0; i < dumps.size(); ++i) {
    const SDump& d = dumps[i];
    if (corpus) {
      Bytes seed = {static_cast<std::uint8_t>(d.fuzzKind), static_cast<std::uint8_t>(d.fuzzCode),
                    static_cast<std::uint8_t>(d.fuzzCode >> 8)};
      seed.insert(seed.end(), d.body.begin(), d.body.end());
      if (!WriteFile(dir + "/" + d.name, seed)) return 1;
      continue;
    }
    if (!WriteFile(dir + "/" + d.name + ".bin", d.body)) return 1;
    manifest << "  {\"name\": \"" << d.name << "\", \"kind\": \"" << d.kind << "\", \"fields\": " << d.fields << "}"
             << (i + 1 < dumps.size() ? ",\n" : "\n");
  }
  manifest << "]\n";
  if (!corpus) {
    std::ofstream out(dir + "/manifest.json", std::ios::trunc);
    out << manifest.str();
  }
  return 0;
}

// Control-block bodies: report control blocks (CXRCBBase, carried by
// CSetRCBValuesReq and CGetRCBValuesResp), log, GOOSE and setting-group
// control blocks. Every settable attribute has a presence bit, set by its
// setter whatever the value; the main board applies present attributes only.
//
// RCB values (127 bytes): u32 reserved, u32 report client id, u16 ResvTms,
// u32 EntryID, u32 IntgPd, u8 TrgOps, 32-byte DatSet, u8 flags (0x01 RptEna,
// 0x02 GI, 0x04 PurgeBuf, 0x08 Resv), u32 BufTm, u16 OptFlds, 65 bytes RptID,
// u32 presence mask.
#pragma once

#include <cstdint>

#include "CEntry.h"
#include "CReqBuffer.h"
#include "CRespBuffer.h"

namespace IEC61850 {

class CXRCBBase {
 public:
  static constexpr int kValuesSize = 127;
  static constexpr int kRptIdSize = 65;

  // Presence bits.
  static constexpr std::uint32_t kRptIDPresent = 0x001;
  static constexpr std::uint32_t kRptEnaPresent = 0x002;
  static constexpr std::uint32_t kDatSetPresent = 0x004;
  static constexpr std::uint32_t kOptFldsPresent = 0x008;
  static constexpr std::uint32_t kBufTmPresent = 0x010;
  static constexpr std::uint32_t kTrgOpsPresent = 0x020;
  static constexpr std::uint32_t kIntgPdPresent = 0x040;
  static constexpr std::uint32_t kGIPresent = 0x080;
  static constexpr std::uint32_t kPurgeBufPresent = 0x100;
  static constexpr std::uint32_t kEntryIDPresent = 0x200;
  static constexpr std::uint32_t kResvTmsPresent = 0x400;
  static constexpr std::uint32_t kResvPresent = 0x800;
  // Flag byte.
  static constexpr std::uint8_t kFlagRptEna = 0x01;
  static constexpr std::uint8_t kFlagGI = 0x02;
  static constexpr std::uint8_t kFlagPurgeBuf = 0x04;
  static constexpr std::uint8_t kFlagResv = 0x08;

  CXRCBBase() = default;
  virtual ~CXRCBBase() = default;
  // Copies every value, the presence mask and the flags.
  CXRCBBase& operator=(const CXRCBBase& other);
  CXRCBBase(const CXRCBBase&) = delete;

  // The 127 bytes of values.
  void WriteValues(std::uint8_t* buffer, int* position) const;
  bool ReadValues(Body::CBodyIn& in);

  // Copies at most 64 characters and terminates them; null changes nothing.
  void SetRptID(const char* text);
  void SetRptEna(bool on) { SetFlag(kFlagRptEna, kRptEnaPresent, on); }
  void SetGI(bool on) { SetFlag(kFlagGI, kGIPresent, on); }
  void SetPurgeBuf(bool on) { SetFlag(kFlagPurgeBuf, kPurgeBufPresent, on); }
  void SetResv(bool on) { SetFlag(kFlagResv, kResvPresent, on); }
  void SetOptFlds(SFlagWord16 w) {
    m_OptFlds = w;
    m_Presence |= kOptFldsPresent;
  }
  void SetBufTm(std::uint32_t ms) {
    m_BufTm = ms;
    m_Presence |= kBufTmPresent;
  }
  void SetTrgOps(tTrgOps t) {
    m_TrgOps = t;
    m_Presence |= kTrgOpsPresent;
  }
  void SetIntgPd(std::uint32_t ms) {
    m_IntgPd = ms;
    m_Presence |= kIntgPdPresent;
  }
  void SetEntryID(std::uint32_t id) {
    m_EntryID = id;
    m_Presence |= kEntryIDPresent;
  }
  void SetResvTms(std::uint16_t s) {
    m_ResvTms = s;
    m_Presence |= kResvTmsPresent;
  }
  void SetRptClientId(std::uint32_t id) { m_RptClientId = id; }
  // Stores the data-set reference and marks it present: 0. A path that is
  // refused (empty or longer than 28 bytes, reported 5127) leaves DatSet as
  // it was, absent when it was: -1.
  int SetDatSet(const tCompressedPath& path);

  const char* GetRptID() const { return m_RptID; }
  bool GetRptEna() const { return (m_Flags & kFlagRptEna) != 0; }
  bool GetGI() const { return (m_Flags & kFlagGI) != 0; }
  bool GetPurgeBuf() const { return (m_Flags & kFlagPurgeBuf) != 0; }
  bool GetResv() const { return (m_Flags & kFlagResv) != 0; }
  std::uint8_t GetFlags() const { return m_Flags; }
  SFlagWord16 GetOptFlds() const { return m_OptFlds; }
  std::uint32_t GetBufTm() const { return m_BufTm; }
  tTrgOps GetTrgOps() const { return m_TrgOps; }
  std::uint32_t GetIntgPd() const { return m_IntgPd; }
  std::uint32_t GetEntryID() const { return m_EntryID; }
  std::uint16_t GetResvTms() const { return m_ResvTms; }
  std::uint32_t GetRptClientId() const { return m_RptClientId; }
  std::uint32_t GetReserved() const { return m_Reserved; }
  tCompressedPath GetDatSet() const { return m_DatSet.Get(); }
  std::uint32_t GetPresenceMask() const { return m_Presence; }
  bool IsPresent(std::uint32_t bit) const { return (m_Presence & bit) != 0; }
  bool IsRptIDPresent() const { return IsPresent(kRptIDPresent); }
  bool IsRptEnaPresent() const { return IsPresent(kRptEnaPresent); }
  bool IsDatSetPresent() const { return IsPresent(kDatSetPresent); }
  bool IsOptFldsPresent() const { return IsPresent(kOptFldsPresent); }
  bool IsBufTmPresent() const { return IsPresent(kBufTmPresent); }
  bool IsTrgOpsPresent() const { return IsPresent(kTrgOpsPresent); }
  bool IsIntgPdPresent() const { return IsPresent(kIntgPdPresent); }
  bool IsGIPresent() const { return IsPresent(kGIPresent); }
  bool IsPurgeBufPresent() const { return IsPresent(kPurgeBufPresent); }
  bool IsEntryIDPresent() const { return IsPresent(kEntryIDPresent); }
  bool IsResvTmsPresent() const { return IsPresent(kResvTmsPresent); }
  bool IsResvPresent() const { return IsPresent(kResvPresent); }

 private:
  void SetFlag(std::uint8_t flag, std::uint32_t presence, bool on) {
    m_Flags = on ? static_cast<std::uint8_t>(m_Flags | flag) : static_cast<std::uint8_t>(m_Flags & ~flag);
    m_Presence |= presence;
  }

  std::uint32_t m_Reserved = 0;
  std::uint32_t m_RptClientId = 0;
  std::uint16_t m_ResvTms = 0;
  std::uint32_t m_EntryID = 0;
  std::uint32_t m_IntgPd = 0;
  tTrgOps m_TrgOps;
  CObjectReference m_DatSet;
  std::uint8_t m_Flags = 0;
  std::uint32_t m_BufTm = 0;
  SFlagWord16 m_OptFlds;
  char m_RptID[kRptIdSize] = {};
  std::uint32_t m_Presence = 0;
};

// SETBRCBVALUES / SETURCBVALUES: base (the RCB's reference), RCB values (167).
class CSetRCBValuesReq : public CReqBuffer, public CXRCBBase {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + kValuesSize; }
  // Copies the RCB values and the object reference.
  CSetRCBValuesReq& operator=(const CSetRCBValuesReq& other);
};

// GETBRCBVALUES / GETURCBVALUES: base, RCB values, u32 ConfRev, u16 SqNum,
// 8-byte TimeOfEntry (157).
class CGetRCBValuesResp : public CRespBuffer, public CXRCBBase {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + kValuesSize + 14; }
  std::uint32_t GetConfRev() const { return m_ConfRev; }
  void SetConfRev(std::uint32_t v) { m_ConfRev = v; }
  std::uint16_t GetSqNum() const { return m_SqNum; }
  void SetSqNum(std::uint16_t v) { m_SqNum = v; }
  const CUtcTimeStamp& GetTimeOfEntry() const { return m_TimeOfEntry; }
  void SetTimeOfEntry(const CUtcTimeStamp& t) { m_TimeOfEntry = t; }

 private:
  std::uint32_t m_ConfRev = 0;
  std::uint16_t m_SqNum = 0;
  CUtcTimeStamp m_TimeOfEntry = CUtcTimeStamp(0, 0);
};

// SETLCBVALUES (124): base, u32 value (1), u32 presence, u32 value (0x40),
// u16 option word, u8 trigger options, first and second reference, u32
// period, u8 enable.
class CSetLCBValuesReq : public CReqBuffer {
 public:
  static constexpr std::uint32_t kEnablePresent = 0x01;
  static constexpr std::uint32_t kReferencePresent = 0x02;
  static constexpr std::uint32_t kOptionWordPresent = 0x04;
  static constexpr std::uint32_t kPeriodPresent = 0x08;
  static constexpr std::uint32_t kValuePresent = 0x40;

  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 84; }

  void SetLeadValue(std::uint32_t v) { m_LeadValue = v; }
  std::uint32_t GetLeadValue() const { return m_LeadValue; }
  std::uint32_t GetPresenceMask() const { return m_Presence; }
  bool IsPresent(std::uint32_t bit) const { return (m_Presence & bit) != 0; }
  void SetOptionWord(std::uint16_t w) {
    m_OptionWord = w;
    m_Presence |= kOptionWordPresent;
  }
  std::uint16_t GetOptionWord() const { return m_OptionWord; }
  int SetFirstReference(const tCompressedPath& path) { return SetReference(m_First, path); }
  tCompressedPath GetFirstReference() const { return m_First.Get(); }
  int SetSecondReference(const tCompressedPath& path) { return SetReference(m_Second, path); }
  tCompressedPath GetSecondReference() const { return m_Second.Get(); }
  void SetPeriod(std::uint32_t v) {
    m_Period = v;
    m_Presence |= kPeriodPresent;
  }
  std::uint32_t GetPeriod() const { return m_Period; }
  void SetEnable(bool on) {
    m_Enable = on;
    m_Presence |= kEnablePresent;
  }
  bool GetEnable() const { return m_Enable; }
  void SetTrgOps(tTrgOps t) { m_TrgOps = t; }
  tTrgOps GetTrgOps() const { return m_TrgOps; }
  void SetValue(std::uint32_t v) {
    m_Value = v;
    m_Presence |= kValuePresent;
  }
  std::uint32_t GetValue() const { return m_Value; }

 private:
  int SetReference(CObjectReference& field, const tCompressedPath& path) {
    if (field.Set(path) != 0) return -1;
    m_Presence |= kReferencePresent;
    return 0;
  }

  std::uint32_t m_LeadValue = 1;
  std::uint32_t m_Presence = 0;
  std::uint16_t m_OptionWord = 0;
  CObjectReference m_First;
  CObjectReference m_Second;
  std::uint32_t m_Period = 0;
  bool m_Enable = false;
  tTrgOps m_TrgOps;
  std::uint32_t m_Value = 0;
};

// GETLCBVALUES (96): base, u32 flag word, u32 value, u16 option word, u8
// trigger options, second reference, first reference, u32 period, u8 enable.
class CGetLCBValuesResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 80; }

  void SetFlagWord(std::uint32_t v) { m_FlagWord = v; }
  std::uint32_t GetFlagWord() const { return m_FlagWord; }
  bool GetFlagBit0() const { return (m_FlagWord & 0x01) != 0; }
  bool GetFlagBit1() const { return (m_FlagWord & 0x02) != 0; }
  void SetEnable(bool on) { m_Enable = on; }
  bool GetEnable() const { return m_Enable; }
  void SetTrgOps(tTrgOps t) { m_TrgOps = t; }
  tTrgOps GetTrgOps() const { return m_TrgOps; }
  void SetOptionWord(std::uint16_t w) { m_OptionWord = w; }
  std::uint16_t GetOptionWord() const { return m_OptionWord; }
  void SetPeriod(std::uint32_t v) { m_Period = v; }
  std::uint32_t GetPeriod() const { return m_Period; }
  void SetValue(std::uint32_t v) { m_Value = v; }
  std::uint32_t GetValue() const { return m_Value; }
  int SetFirstReference(const tCompressedPath& path) { return m_First.Set(path); }
  tCompressedPath GetFirstReference() const { return m_First.Get(); }
  int SetSecondReference(const tCompressedPath& path) { return m_Second.Set(path); }
  tCompressedPath GetSecondReference() const { return m_Second.Get(); }

 private:
  std::uint32_t m_FlagWord = 0;
  bool m_Enable = false;
  tTrgOps m_TrgOps;
  std::uint16_t m_OptionWord = 0;
  std::uint32_t m_Period = 0;
  std::uint32_t m_Value = 0;
  CObjectReference m_First;
  CObjectReference m_Second;
};

// SETGOCBVALUES (85): base, u32 value, u32 presence (0x01 GoEna, 0x02 the
// second value), u8 GoEna, u32 second value, 32-byte DatSet.
class CSetGoCBValuesReq : public CReqBuffer {
 public:
  static constexpr std::uint32_t kGoEnaPresent = 0x01;
  static constexpr std::uint32_t kValuePresent = 0x02;

  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 45; }

  void SetGoEna(bool on) {
    m_GoEna = on;
    m_Presence |= kGoEnaPresent;
  }
  bool GetGoEna() const { return m_GoEna; }
  void SetSecondValue(std::uint32_t v) {
    m_SecondValue = v;
    m_Presence |= kValuePresent;
  }
  std::uint32_t GetSecondValue() const { return m_SecondValue; }
  void SetLeadValue(std::uint32_t v) { m_LeadValue = v; }
  std::uint32_t GetLeadValue() const { return m_LeadValue; }
  int SetDatSet(const tCompressedPath& path) { return m_DatSet.Set(path); }
  tCompressedPath GetDatSet() const { return m_DatSet.Get(); }
  std::uint32_t GetPresenceMask() const { return m_Presence; }

 private:
  std::uint32_t m_LeadValue = 0;
  std::uint32_t m_Presence = 0;
  bool m_GoEna = false;
  std::uint32_t m_SecondValue = 0;
  CObjectReference m_DatSet;
};

// GETGOCBVALUES (58): base, u8 GoEna, u32 value, u8 value, u32 value, DatSet.
class CGetGoCBValuesResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 42; }

  bool GetGoEna() const { return m_GoEna; }
  void SetGoEna(bool on) { m_GoEna = on; }
  std::uint32_t GetFirstValue() const { return m_FirstValue; }
  void SetFirstValue(std::uint32_t v) { m_FirstValue = v; }
  std::uint8_t GetByteValue() const { return m_ByteValue; }
  void SetByteValue(std::uint8_t v) { m_ByteValue = v; }
  std::uint32_t GetSecondValue() const { return m_SecondValue; }
  void SetSecondValue(std::uint32_t v) { m_SecondValue = v; }
  int SetDatSet(const tCompressedPath& path) { return m_DatSet.Set(path); }
  tCompressedPath GetDatSet() const { return m_DatSet.Get(); }

 private:
  bool m_GoEna = false;
  std::uint32_t m_FirstValue = 0;
  std::uint8_t m_ByteValue = 0;
  std::uint32_t m_SecondValue = 0;
  CObjectReference m_DatSet;
};

// GETSGCBVALUES (27): base, u8 NumOfSG, u8 ActSG, u8 EditSG, LActTm.
class CGetSGCBValuesResp : public CRespBuffer {
 public:
  int Write(std::uint8_t* buffer, int* position) override;
  int Read(const std::uint8_t* buffer, int length, int* position) override;
  int GetSize() override { return kBaseSize + 11; }

  std::uint8_t GetNumOfSG() const { return m_NumOfSG; }
  void SetNumOfSG(std::uint8_t v) { m_NumOfSG = v; }
  std::uint8_t GetActSG() const { return m_ActSG; }
  void SetActSG(std::uint8_t v) { m_ActSG = v; }
  std::uint8_t GetEditSG() const { return m_EditSG; }
  void SetEditSG(std::uint8_t v) { m_EditSG = v; }
  const CUtcTimeStamp& GetLActTm() const { return m_LActTm; }
  void SetLActTm(const CUtcTimeStamp& t) { m_LActTm = t; }

 private:
  std::uint8_t m_NumOfSG = 0;
  std::uint8_t m_ActSG = 0;
  std::uint8_t m_EditSG = 0;
  CUtcTimeStamp m_LActTm = CUtcTimeStamp(0, 0);
};

}  // namespace IEC61850

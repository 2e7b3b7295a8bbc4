#include "CControlBlocks.h"

#include <cstring>

namespace IEC61850 {

using Body::CBodyIn;
using Body::CPositionGuard;

CXRCBBase& CXRCBBase::operator=(const CXRCBBase& other) {
  if (this == &other) return *this;
  m_Reserved = other.m_Reserved;
  m_RptClientId = other.m_RptClientId;
  m_ResvTms = other.m_ResvTms;
  m_EntryID = other.m_EntryID;
  m_IntgPd = other.m_IntgPd;
  m_TrgOps = other.m_TrgOps;
  m_DatSet = other.m_DatSet;
  m_BufTm = other.m_BufTm;
  m_OptFlds = other.m_OptFlds;
  std::memcpy(m_RptID, other.m_RptID, sizeof(m_RptID));
  m_Presence = other.m_Presence;
  m_Flags = other.m_Flags;
  return *this;
}

void CXRCBBase::SetRptID(const char* text) {
  if (text == nullptr) return;
  std::memset(m_RptID, 0, sizeof(m_RptID));
  std::strncpy(m_RptID, text, kRptIdSize - 1);
  m_Presence |= kRptIDPresent;
}

int CXRCBBase::SetDatSet(const tCompressedPath& path) {
  if (m_DatSet.Set(path) != 0) return -1;
  m_Presence |= kDatSetPresent;
  return 0;
}

void CXRCBBase::WriteValues(std::uint8_t* buffer, int* position) const {
  Body::PutU32(buffer, position, m_Reserved);
  Body::PutU32(buffer, position, m_RptClientId);
  Body::PutU16(buffer, position, m_ResvTms);
  Body::PutU32(buffer, position, m_EntryID);
  Body::PutU32(buffer, position, m_IntgPd);
  Body::PutU8(buffer, position, m_TrgOps.GetValue());
  m_DatSet.Write(buffer, position);
  Body::PutU8(buffer, position, m_Flags);
  Body::PutU32(buffer, position, m_BufTm);
  Body::PutU16(buffer, position, m_OptFlds.m_Value);
  Body::PutBytes(buffer, position, m_RptID, kRptIdSize);
  Body::PutU32(buffer, position, m_Presence);
}

bool CXRCBBase::ReadValues(CBodyIn& in) {
  if (!in.Has(kValuesSize)) return false;
  std::uint8_t trgOps = 0;
  in.U32(m_Reserved);
  in.U32(m_RptClientId);
  in.U16(m_ResvTms);
  in.U32(m_EntryID);
  in.U32(m_IntgPd);
  in.U8(trgOps);
  m_TrgOps.SetValue(trgOps);
  if (!m_DatSet.Read(in)) return false;
  in.U8(m_Flags);
  in.U32(m_BufTm);
  in.U16(m_OptFlds.m_Value);
  in.Bytes(m_RptID, kRptIdSize);
  m_RptID[kRptIdSize - 1] = 0;
  in.U32(m_Presence);
  return true;
}

int CSetRCBValuesReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  WriteValues(buffer, position);
  return 0;
}

int CSetRCBValuesReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && ReadValues(in) ? 0 : -1);
}

CSetRCBValuesReq& CSetRCBValuesReq::operator=(const CSetRCBValuesReq& other) {
  if (this == &other) return *this;
  CXRCBBase::operator=(other);
  CopyObjectReference(other);
  return *this;
}

int CGetRCBValuesResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  WriteValues(buffer, position);
  Body::PutU32(buffer, position, m_ConfRev);
  Body::PutU16(buffer, position, m_SqNum);
  Body::PutTime(buffer, position, m_TimeOfEntry);
  return 0;
}

int CGetRCBValuesResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && ReadValues(in) && in.U32(m_ConfRev) && in.U16(m_SqNum) &&
                            in.Time(m_TimeOfEntry)
                        ? 0
                        : -1);
}

int CSetLCBValuesReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_LeadValue);
  Body::PutU32(buffer, position, m_Presence);
  Body::PutU32(buffer, position, m_Value);
  Body::PutU16(buffer, position, m_OptionWord);
  Body::PutU8(buffer, position, m_TrgOps.GetValue());
  m_First.Write(buffer, position);
  m_Second.Write(buffer, position);
  Body::PutU32(buffer, position, m_Period);
  Body::PutFlag(buffer, position, m_Enable);
  return 0;
}

int CSetLCBValuesReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint8_t trgOps = 0;
  if (!ReadBase(in) || !in.U32(m_LeadValue) || !in.U32(m_Presence) || !in.U32(m_Value) || !in.U16(m_OptionWord) ||
      !in.U8(trgOps) || !m_First.Read(in) || !m_Second.Read(in) || !in.U32(m_Period) || !in.Flag(m_Enable))
    return -1;
  m_TrgOps.SetValue(trgOps);
  return guard.Keep(0);
}

int CGetLCBValuesResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_FlagWord);
  Body::PutU32(buffer, position, m_Value);
  Body::PutU16(buffer, position, m_OptionWord);
  Body::PutU8(buffer, position, m_TrgOps.GetValue());
  m_Second.Write(buffer, position);
  m_First.Write(buffer, position);
  Body::PutU32(buffer, position, m_Period);
  Body::PutFlag(buffer, position, m_Enable);
  return 0;
}

int CGetLCBValuesResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint8_t trgOps = 0;
  if (!ReadBase(in) || !in.U32(m_FlagWord) || !in.U32(m_Value) || !in.U16(m_OptionWord) || !in.U8(trgOps) ||
      !m_Second.Read(in) || !m_First.Read(in) || !in.U32(m_Period) || !in.Flag(m_Enable))
    return -1;
  m_TrgOps.SetValue(trgOps);
  return guard.Keep(0);
}

int CSetGoCBValuesReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_LeadValue);
  Body::PutU32(buffer, position, m_Presence);
  Body::PutFlag(buffer, position, m_GoEna);
  Body::PutU32(buffer, position, m_SecondValue);
  m_DatSet.Write(buffer, position);
  return 0;
}

int CSetGoCBValuesReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  bool goEna = false;
  if (!ReadBase(in) || !in.U32(m_LeadValue) || !in.U32(m_Presence) || !in.Flag(goEna) || !in.U32(m_SecondValue) ||
      !m_DatSet.Read(in))
    return -1;
  // The reader only ever sets GoEna.
  if (goEna) m_GoEna = true;
  return guard.Keep(0);
}

int CGetGoCBValuesResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutFlag(buffer, position, m_GoEna);
  Body::PutU32(buffer, position, m_FirstValue);
  Body::PutU8(buffer, position, m_ByteValue);
  Body::PutU32(buffer, position, m_SecondValue);
  m_DatSet.Write(buffer, position);
  return 0;
}

int CGetGoCBValuesResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  if (!ReadBase(in) || !in.Flag(m_GoEna) || !in.U32(m_FirstValue) || !in.U8(m_ByteValue) || !in.U32(m_SecondValue) ||
      !m_DatSet.Read(in))
    return -1;
  return guard.Keep(0);
}

int CGetSGCBValuesResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU8(buffer, position, m_NumOfSG);
  Body::PutU8(buffer, position, m_ActSG);
  Body::PutU8(buffer, position, m_EditSG);
  Body::PutTime(buffer, position, m_LActTm);
  return 0;
}

int CGetSGCBValuesResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(
      ReadBase(in) && in.U8(m_NumOfSG) && in.U8(m_ActSG) && in.U8(m_EditSG) && in.Time(m_LActTm) ? 0 : -1);
}

}  // namespace IEC61850

#include "CControl.h"

#include <cstring>

namespace IEC61850 {

using Body::CBodyIn;
using Body::CPositionGuard;

void SControlFields::Write(std::uint8_t* buffer, int* position) const {
  Body::PutU8(buffer, position, static_cast<std::uint8_t>(m_CtlVal.m_Type));
  Body::PutBytes(buffer, position, m_CtlVal.m_Value, sizeof(m_CtlVal.m_Value));
  Body::PutBytes(buffer, position, m_Origin.m_OrIdent, SOrigin::kOrIdentSize);
  Body::PutU8(buffer, position, static_cast<std::uint8_t>(m_Origin.m_OrCat));
  Body::PutU32(buffer, position, m_UserInfo);
  Body::PutU32(buffer, position, m_CmdTermRegId);
  Body::PutU8(buffer, position, m_CtlNum);
  Body::PutTime(buffer, position, m_OperTm);
  Body::PutFlag(buffer, position, m_OperTmPresent);
  Body::PutTime(buffer, position, m_T);
  Body::PutU8(buffer, position, m_Check);
}

bool SControlFields::Read(CBodyIn& in) {
  if (!in.Has(kWireSize)) return false;
  std::uint8_t type = 0;
  std::uint8_t orCat = 0;
  in.U8(type);
  m_CtlVal.m_Type = type;
  in.Bytes(m_CtlVal.m_Value, sizeof(m_CtlVal.m_Value));
  in.Bytes(m_Origin.m_OrIdent, SOrigin::kOrIdentSize);
  in.U8(orCat);
  m_Origin.m_OrCat = orCat;
  in.U32(m_UserInfo);
  in.U32(m_CmdTermRegId);
  in.U8(m_CtlNum);
  in.Time(m_OperTm);
  in.Flag(m_OperTmPresent);
  in.Time(m_T);
  in.U8(m_Check);
  return true;
}

int CCtlModelReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  m_Fields.Write(buffer, position);
  Body::PutU8(buffer, position, static_cast<std::uint8_t>(m_Spare));
  return 0;
}

int CCtlModelReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint8_t spare = 0;
  if (!ReadBase(in) || !m_Fields.Read(in) || !in.U8(spare)) return -1;
  m_Spare = spare;
  return guard.Keep(0);
}

CCtlModelReq& CCtlModelReq::operator=(const CCtlModelReq& other) {
  if (this == &other) return *this;
  CopyObjectReference(other);
  m_Fields = other.m_Fields;
  return *this;
}

void CCtlModelReq::SetOrIdent(const std::uint8_t* orIdent) {
  if (orIdent != nullptr) std::memcpy(m_Fields.m_Origin.m_OrIdent, orIdent, SOrigin::kOrIdentSize);
}

int CCtlModelResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  m_ObjectReference.Write(buffer, position);
  m_Fields.Write(buffer, position);
  Body::PutI32(buffer, position, m_AddCause);
  Body::PutFlag(buffer, position, m_CmdTermFollows);
  Body::PutU32(buffer, position, m_ConnectionId);
  return 0;
}

int CCtlModelResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  if (!ReadBase(in) || !m_ObjectReference.Read(in) || !m_Fields.Read(in) || !in.I32(m_AddCause) ||
      !in.Flag(m_CmdTermFollows) || !in.U32(m_ConnectionId))
    return -1;
  return guard.Keep(0);
}

int CSelectResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutI32(buffer, position, m_AddCause);
  m_ObjectReference.Write(buffer, position);
  return 0;
}

int CSelectResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.I32(m_AddCause) && m_ObjectReference.Read(in) ? 0 : -1);
}

}  // namespace IEC61850

#include "CReqBuffer.h"

namespace IEC61850 {

using Body::CBodyIn;
using Body::CPositionGuard;

int CReqBuffer::WriteBase(std::uint8_t* buffer, int* position) const {
  if (buffer == nullptr || position == nullptr || m_ObjectReference.IsEmpty()) return -1;
  WriteBodyPair(buffer, position, m_BodyPair);
  m_ObjectReference.Write(buffer, position);
  return 0;
}

bool CReqBuffer::ReadBase(CBodyIn& in) { return ReadBodyPair(in, m_BodyPair) && m_ObjectReference.Read(in); }

void CReqBuffer::CopyObjectReference(const CReqBuffer& other) {
  if (!other.m_ObjectReference.IsEmpty()) m_ObjectReference.Set(other.GetObjectReference());
}

int CReqBuffer::Write(std::uint8_t* buffer, int* position) { return WriteBase(buffer, position); }

int CReqBuffer::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) ? 0 : -1);
}

int CReqBuffer::GetSize() { return kBaseSize; }

int CRwObjRef_FC::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutI32(buffer, position, m_FC);
  return 0;
}

int CRwObjRef_FC::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.I32(m_FC) ? 0 : -1);
}

int CGetViewDataValues::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutI32(buffer, position, m_FC);
  Body::PutU8(buffer, position, static_cast<std::uint8_t>(m_ViewSelector));
  return 0;
}

int CGetViewDataValues::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint8_t selector = 0;
  if (!ReadBase(in) || !in.I32(m_FC) || !in.U8(selector)) return -1;
  m_ViewSelector = selector;
  return guard.Keep(0);
}

namespace {

// Length, base, the class's fixed fields (written by `fixed`), value list.
template <typename Fixed>
int WriteValueRequest(std::uint8_t* buffer, int* position, int size, CValueList& values, Fixed fixed) {
  if (buffer == nullptr || position == nullptr) return -1;
  Body::PutU32(buffer, position, static_cast<std::uint32_t>(size));
  if (fixed(buffer, position) != 0) {
    *position -= 4;
    return -1;
  }
  return WriteValueList(buffer, position, values, false);
}

}  // namespace

int CSetSGOrDataValuesReq::GetSize() { return 53 + static_cast<int>(ValueListSize(m_Values)); }

int CSetSGOrDataValuesReq::Write(std::uint8_t* buffer, int* position) {
  return WriteValueRequest(buffer, position, GetSize(), m_Values, [this](std::uint8_t* b, int* p) {
    if (WriteBase(b, p) != 0) return -1;
    Body::PutI32(b, p, m_FC);
    Body::PutFlag(b, p, m_Flag != 0);
    return 0;
  });
}

int CSetSGOrDataValuesReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  bool flag = false;
  if (!ReadTotalLength(in, 53) || !ReadBase(in) || !in.I32(m_FC) || !in.Flag(flag)) return -1;
  m_Flag = flag ? 1 : 0;
  return guard.Keep(ReadValueList(in, m_Values));
}

int CSetViewDataValues::GetSize() { return 54 + static_cast<int>(ValueListSize(m_Values)); }

int CSetViewDataValues::Write(std::uint8_t* buffer, int* position) {
  return WriteValueRequest(buffer, position, GetSize(), m_Values, [this](std::uint8_t* b, int* p) {
    if (WriteBase(b, p) != 0) return -1;
    Body::PutI32(b, p, m_FC);
    Body::PutU8(b, p, static_cast<std::uint8_t>(m_ViewSelector));
    Body::PutFlag(b, p, m_Flag != 0);
    return 0;
  });
}

int CSetViewDataValues::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint8_t selector = 0;
  bool flag = false;
  if (!ReadTotalLength(in, 54) || !ReadBase(in) || !in.I32(m_FC) || !in.U8(selector) || !in.Flag(flag)) return -1;
  m_ViewSelector = selector;
  m_Flag = flag ? 1 : 0;
  return guard.Keep(ReadValueList(in, m_Values));
}

int CSelectActiveOrEditSGReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU8(buffer, position, m_SGNumber);
  return 0;
}

int CSelectActiveOrEditSGReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.U8(m_SGNumber) ? 0 : -1);
}

int CCreateDataSetReq::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  Body::PutU32(buffer, position, static_cast<std::uint32_t>(GetSize()));
  if (WriteBase(buffer, position) != 0) {
    *position -= 4;
    return -1;
  }
  Body::PutU32(buffer, position, m_Members.GetCount());
  int result = 0;
  for (std::uint32_t i = 0; i < m_Members.GetCount(); ++i) {
    CReqBuffer* member = m_Members.Get(i);
    if (member == nullptr || member->CReqBuffer::Write(buffer, position) != 0) result = -1;
  }
  return result;
}

int CCreateDataSetReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint32_t count = 0;
  if (!ReadTotalLength(in, 48) || !ReadBase(in) || !in.U32(count)) return -1;
  m_Members.DeleteAll();
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* member = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CReqBuffer();
    if (member == nullptr) return -1;
    if (member->CReqBuffer::Read(buffer, in.End(), position) != 0 || !m_Members.Add(member)) {
      delete member;
      return -1;
    }
  }
  return guard.Keep(0);
}

}  // namespace IEC61850

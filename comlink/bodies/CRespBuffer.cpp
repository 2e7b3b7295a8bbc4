#include "CRespBuffer.h"

namespace IEC61850 {

using Body::CBodyIn;
using Body::CPositionGuard;

int CRespBuffer::WriteBase(std::uint8_t* buffer, int* position) const {
  if (buffer == nullptr || position == nullptr) return -1;
  WriteBodyPair(buffer, position, m_BodyPair);
  Body::PutI32(buffer, position, m_ServiceError);
  Body::PutI32(buffer, position, m_Negative);
  return 0;
}

bool CRespBuffer::ReadBase(CBodyIn& in) {
  return ReadBodyPair(in, m_BodyPair) && in.I32(m_ServiceError) && in.I32(m_Negative);
}

int CRespBuffer::Write(std::uint8_t* buffer, int* position) { return WriteBase(buffer, position); }

int CRespBuffer::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) ? 0 : -1);
}

int CRespBuffer::GetSize() { return kBaseSize; }

namespace {

// Patches the u32 at `at` with a value.
void Patch(std::uint8_t* buffer, int at, std::uint32_t value) { Body::PutU32(buffer, &at, value); }

}  // namespace

int CGetDataValResp::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  const int start = *position;
  Body::PutU32(buffer, position, static_cast<std::uint32_t>(GetSize()));
  if (WriteBase(buffer, position) != 0) return -1;
  const int result = WriteValueList(buffer, position, m_Values, true);
  Patch(buffer, start, static_cast<std::uint32_t>(*position - start));
  return result;
}

int CGetDataValResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  if (!ReadTotalLength(in, 24) || !ReadBase(in)) return -1;
  return guard.Keep(ReadValueList(in, m_Values));
}

int CGetAllDataValuesResp::GetSize() {
  auto& array = m_Values.GetArray();
  for (std::uint32_t i = array.GetCount(); i > 0; --i) {
    if (m_Values.Get(i - 1) == nullptr) array.RemoveAtPos(i - 1);
  }
  return 56 + static_cast<int>(ValueListSize(m_Values));
}

int CGetAllDataValuesResp::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  const int start = *position;
  Body::PutU32(buffer, position, static_cast<std::uint32_t>(GetSize()));
  if (WriteBase(buffer, position) != 0) return -1;
  m_ObjectReference.Write(buffer, position);
  const int result = WriteValueList(buffer, position, m_Values, true);
  Patch(buffer, start, static_cast<std::uint32_t>(*position - start));
  return result;
}

int CGetAllDataValuesResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  if (!ReadTotalLength(in, 56) || !ReadBase(in) || !m_ObjectReference.Read(in)) return -1;
  return guard.Keep(ReadValueList(in, m_Values));
}

int CDaDefinition::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  for (std::uint32_t v : m_Values) Body::PutU32(buffer, position, v);
  return 0;
}

int CDaDefinition::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid() || !in.Has(12)) return -1;
  for (std::uint32_t& v : m_Values) in.U32(v);
  return 0;
}

int CGetDataDefinitionResp::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  const int start = *position;
  Body::PutU32(buffer, position, static_cast<std::uint32_t>(GetSize()));
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_Values[0]);
  Body::PutU32(buffer, position, m_Values[1]);
  const int countAt = *position;
  Body::PutU32(buffer, position, m_Definitions.GetCount());
  int result = 0;
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < m_Definitions.GetCount(); ++i) {
    const int at = *position;
    CDaDefinition* d = m_Definitions.Get(i);
    if (d == nullptr || d->Write(buffer, position) != 0) {
      *position = at;
      result = -1;
      break;
    }
    ++written;
  }
  Patch(buffer, countAt, written);
  Patch(buffer, start, static_cast<std::uint32_t>(*position - start));
  return result;
}

int CGetDataDefinitionResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint32_t count = 0;
  if (!ReadTotalLength(in, 32) || !ReadBase(in) || !in.U32(m_Values[0]) || !in.U32(m_Values[1]) || !in.U32(count))
    return -1;
  m_Definitions.DeleteAll();
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* d = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CDaDefinition();
    if (d == nullptr) return -1;
    if (d->Read(buffer, in.End(), position) != 0 || !m_Definitions.Add(d)) {
      delete d;
      return -1;
    }
  }
  return guard.Keep(0);
}

}  // namespace IEC61850

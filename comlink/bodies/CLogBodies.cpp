#include "CLogBodies.h"

namespace IEC61850 {

using Body::CBodyIn;
using Body::CPositionGuard;

int CQueryLogByTimeReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutTime(buffer, position, m_Start);
  Body::PutTime(buffer, position, m_Stop);
  return 0;
}

int CQueryLogByTimeReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.Time(m_Start) && in.Time(m_Stop) ? 0 : -1);
}

int CQueryLogAfterReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_EntryId);
  Body::PutTime(buffer, position, m_EntryTime);
  Body::PutU32(buffer, position, m_QueryOption);
  return 0;
}

int CQueryLogAfterReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.U32(m_EntryId) && in.Time(m_EntryTime) && in.U32(m_QueryOption) ? 0 : -1);
}

int CFaultLogQueryLogByTimeReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_FaultNumber);
  Body::PutTime(buffer, position, m_Start);
  Body::PutTime(buffer, position, m_Stop);
  return 0;
}

int CFaultLogQueryLogByTimeReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.U32(m_FaultNumber) && in.Time(m_Start) && in.Time(m_Stop) ? 0 : -1);
}

int CFaultLogQueryLogAfterReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_FaultNumber);
  Body::PutU32(buffer, position, m_EntryId);
  Body::PutTime(buffer, position, m_EntryTime);
  Body::PutU32(buffer, position, m_QueryOption);
  return 0;
}

int CFaultLogQueryLogAfterReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.U32(m_FaultNumber) && in.U32(m_EntryId) && in.Time(m_EntryTime) &&
                            in.U32(m_QueryOption)
                        ? 0
                        : -1);
}

int CFaultLogNumberReq::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_FaultNumber);
  return 0;
}

int CFaultLogNumberReq::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.U32(m_FaultNumber) ? 0 : -1);
}

int CQueryLogResp::GetSize() {
  int size = 24;
  for (std::uint32_t i = 0; i < m_Entries.GetCount(); ++i) {
    if (CEntry* e = m_Entries.Get(i)) size += e->GetSize(SFlagWord16{kEntryWord});
  }
  return size;
}

int CQueryLogResp::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  const int start = *position;
  Body::PutU32(buffer, position, static_cast<std::uint32_t>(GetSize()));
  if (WriteBase(buffer, position) != 0) return -1;
  const int countAt = *position;
  Body::PutU32(buffer, position, m_Entries.GetCount());
  int result = -1;
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < m_Entries.GetCount(); ++i) {
    const int at = *position;
    CEntry* e = m_Entries.Get(i);
    result = e != nullptr ? e->Write(buffer, position, SFlagWord16{kEntryWord}) : -1;
    if (result != 0) {
      *position = at;
      break;
    }
    ++written;
  }
  int at = countAt;
  Body::PutU32(buffer, &at, written);
  at = start;
  Body::PutU32(buffer, &at, static_cast<std::uint32_t>(*position - start));
  return result;
}

int CQueryLogResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint32_t count = 0;
  if (!ReadTotalLength(in, 24) || !ReadBase(in) || !in.U32(count)) return -1;
  m_Entries.DeleteAll();
  bool ok = count != 0;
  for (std::uint32_t i = 0; ok && i < count; ++i) {
    auto* e = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CEntry();
    if (e == nullptr || e->Read(buffer, in.End(), position, SFlagWord16{kEntryWord}) != 0 || !m_Entries.Add(e)) {
      delete e;
      ok = false;
    }
  }
  if (!ok) {
    m_Entries.DeleteAll();
    return -1;
  }
  m_EntryCount = count;
  return guard.Keep(0);
}

int CGetLogStatusValuesResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_EntryCount);
  Body::PutU32(buffer, position, m_OldEnt);
  Body::PutU32(buffer, position, m_NewEnt);
  Body::PutTime(buffer, position, m_OldEntrTm);
  Body::PutTime(buffer, position, m_NewEntrTm);
  return 0;
}

int CGetLogStatusValuesResp::Read(const std::uint8_t* buffer, int length, int* position) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  return guard.Keep(ReadBase(in) && in.U32(m_EntryCount) && in.U32(m_OldEnt) && in.U32(m_NewEnt) &&
                            in.Time(m_OldEntrTm) && in.Time(m_NewEntrTm)
                        ? 0
                        : -1);
}

bool CGetLogStatisticResp::AddLogStatistic(const SLogEntryStatistic& record) {
  auto* copy = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) SLogEntryStatistic(record);
  if (copy == nullptr) return false;
  if (!m_Records.Add(copy)) {
    delete copy;
    return false;
  }
  return true;
}

int CGetRcdServerDirectoryResp::Write(std::uint8_t* buffer, int* position) {
  if (WriteBase(buffer, position) != 0) return -1;
  Body::PutU32(buffer, position, m_Records.GetCount());
  for (std::uint32_t i = 0; i < m_Records.GetCount(); ++i) {
    const tRecord* r = m_Records.Get(i);
    Body::PutU32(buffer, position, r->m_Kind);
    Body::PutU32(buffer, position, r->m_Value);
    Body::PutTime(buffer, position, r->m_Time);
    Body::PutU16(buffer, position, r->m_FaultNumber);
    Body::PutU8(buffer, position, r->m_ByteValue);
    Body::PutBytes(buffer, position, r->m_PathName, sizeof(r->m_PathName));
    Body::PutBytes(buffer, position, r->m_Field11, sizeof(r->m_Field11));
    Body::PutBytes(buffer, position, r->m_Field14, sizeof(r->m_Field14));
    Body::PutBytes(buffer, position, r->m_Field32, sizeof(r->m_Field32));
  }
  return m_Records.GetCount() != 0 ? 0 : -1;
}

int CGetRcdServerDirectoryResp::Read(const std::uint8_t* buffer, int length, int* position) {
  m_Records.DeleteAll();
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint32_t count = 0;
  if (!ReadBase(in) || !in.U32(count)) return -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!in.Has(tRecord::kWireSize)) return -1;
    auto* r = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) tRecord();
    if (r == nullptr) return -1;
    in.U32(r->m_Kind);
    in.U32(r->m_Value);
    in.Time(r->m_Time);
    in.U16(r->m_FaultNumber);
    in.U8(r->m_ByteValue);
    in.Bytes(r->m_PathName, sizeof(r->m_PathName));
    r->m_PathName[sizeof(r->m_PathName) - 1] = 0;
    in.Bytes(r->m_Field11, sizeof(r->m_Field11));
    in.Bytes(r->m_Field14, sizeof(r->m_Field14));
    in.Bytes(r->m_Field32, sizeof(r->m_Field32));
    if (!m_Records.Add(r)) {
      delete r;
      return -1;
    }
  }
  return guard.Keep(0);
}

}  // namespace IEC61850

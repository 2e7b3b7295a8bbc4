#include "CEntry.h"

#include <cstring>

namespace IEC61850 {

using Body::CBodyIn;
using Body::CPositionGuard;
using FirmwareBase::IDTT_Container;

bool ReadCompressedPath(CBodyIn& in, tCompressedPath& path) {
  const int start = in.Position();
  std::uint32_t length = 0;
  if (!in.U32(length)) return false;
  if (length > static_cast<std::uint32_t>(in.Left())) {
    in.Rewind(start);
    return false;
  }
  if (length == 0) {
    path.Clear();
    return true;
  }
  if (!path.Set(length, in.Buffer() + in.Position())) {
    in.Rewind(start);
    return false;
  }
  in.Skip(static_cast<int>(length));
  return true;
}

void WriteCompressedPath(std::uint8_t* buffer, int* position, const tCompressedPath& path) {
  Body::PutU32(buffer, position, path.GetLength());
  Body::PutBytes(buffer, position, path.GetData(), path.GetLength());
}

CEntryData::~CEntryData() { delete m_Value; }

void CEntryData::Clear() {
  m_EncodedLength = 0;
  m_DataReference.Clear();
  m_ReasonCode = tTrgOps();
  m_Companion = 0;
  SetValue(nullptr);
}

void CEntryData::SetValue(IDTT_Container* value) {
  if (m_Value != value) delete m_Value;
  m_Value = value;
}

std::uint32_t CEntryData::GetFcId() const {
  std::uint32_t fc = 0;
  if (m_Value != nullptr) m_Value->GetFc(fc);
  return fc;
}

int CEntryData::GetSize(SFlagWord16 w) {
  std::uint32_t size = 4;
  if (w.Has(SFlagWord16::kDataReference)) size += 8 + m_DataReference.GetLength();
  if (w.Has(SFlagWord16::kReasonCode)) size += 1;
  if (m_Value != nullptr) size += ContainerWireSize(*m_Value);
  m_EncodedLength = size;
  return static_cast<int>(size);
}

int CEntryData::Write(std::uint8_t* buffer, int* position, SFlagWord16 w) {
  if (buffer == nullptr || position == nullptr || m_Value == nullptr) return -1;
  const int start = *position;
  *position += 4;
  if (w.Has(SFlagWord16::kDataReference)) {
    WriteCompressedPath(buffer, position, m_DataReference);
    Body::PutU32(buffer, position, m_Companion);
  }
  if (w.Has(SFlagWord16::kReasonCode)) Body::PutU8(buffer, position, m_ReasonCode.GetValue());
  if (WriteContainer(buffer, position, *m_Value) != 0) {
    *position = start;
    return -1;
  }
  m_EncodedLength = static_cast<std::uint32_t>(*position - start);
  int at = start;
  Body::PutU32(buffer, &at, m_EncodedLength);
  return 0;
}

int CEntryData::Read(const std::uint8_t* buffer, int length, int* position, SFlagWord16 w) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  if (!in.U32(m_EncodedLength)) return -1;
  if (w.Has(SFlagWord16::kDataReference) && (!ReadCompressedPath(in, m_DataReference) || !in.U32(m_Companion)))
    return -1;
  if (w.Has(SFlagWord16::kReasonCode)) {
    std::uint8_t reason = 0;
    if (!in.U8(reason)) return -1;
    m_ReasonCode.SetValue(reason);
  }
  SetValue(nullptr);
  IDTT_Container* value = ReadContainer(in);
  if (value == nullptr) return -1;
  SetValue(value);
  return guard.Keep(0);
}

CEntry::CEntry() : m_TimeOfEntry(CUtcTimeStamp::Now()) {}

CEntry::CEntry(CEntry& other)
    : m_EncodedLength(other.m_EncodedLength),
      m_Count(other.m_Count),
      m_TimeOfEntry(other.m_TimeOfEntry),
      m_EntryId(other.m_EntryId) {
  while (other.m_Data.GetCount() != 0) {
    CEntryData* data = other.m_Data.Take(0);
    if (!m_Data.Add(data)) {
      delete data;
    }
  }
}

int CEntry::GetSize(SFlagWord16 w) {
  std::uint32_t size = 4;
  if (w.Has(SFlagWord16::kTimeOfEntry)) size += 8;
  if (w.Has(SFlagWord16::kEntryId)) size += 4;
  for (std::uint32_t i = 0; i < m_Data.GetCount(); ++i) {
    if (CEntryData* d = m_Data.Get(i)) size += static_cast<std::uint32_t>(d->GetSize(w));
  }
  m_EncodedLength = size;
  return static_cast<int>(size);
}

int CEntry::Write(std::uint8_t* buffer, int* position, SFlagWord16 w) {
  if (buffer == nullptr || position == nullptr) return -1;
  m_Count = m_Data.GetCount();
  const int start = *position;
  Body::PutU32(buffer, position, m_Count);
  if (w.Has(SFlagWord16::kTimeOfEntry)) Body::PutTime(buffer, position, m_TimeOfEntry);
  if (w.Has(SFlagWord16::kEntryId)) Body::PutU32(buffer, position, m_EntryId);
  for (std::uint32_t i = 0; i < m_Data.GetCount(); ++i) {
    const int at = *position;
    CEntryData* d = m_Data.Get(i);
    if (d == nullptr || d->Write(buffer, position, w) != 0) {
      *position = at;
      return -1;
    }
  }
  m_EncodedLength = static_cast<std::uint32_t>(*position - start);
  return 0;
}

int CEntry::Read(const std::uint8_t* buffer, int length, int* position, SFlagWord16 w) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  std::uint32_t count = 0;
  if (!in.U32(count)) return -1;
  if (w.Has(SFlagWord16::kTimeOfEntry) && !in.Time(m_TimeOfEntry)) return -1;
  if (w.Has(SFlagWord16::kEntryId) && !in.U32(m_EntryId)) return -1;
  m_Data.DeleteAll();
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* d = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CEntryData();
    if (d == nullptr) return -1;
    if (d->Read(buffer, in.End(), position, w) != 0 || !m_Data.Add(d)) {
      delete d;
      return -1;
    }
  }
  m_Count = count;
  m_EncodedLength = static_cast<std::uint32_t>(*position - guard.Start());
  return guard.Keep(0);
}

void EntryContainer::SetRptID(const char* text) {
  if (text == nullptr) return;
  std::memset(m_RptID, 0, sizeof(m_RptID));
  std::strncpy(m_RptID, text, kRptIdSize - 1);
}

int EntryContainer::GetSize() {
  const SFlagWord16 w = m_OptFlds;
  int size = 75;
  if (w.Has(SFlagWord16::kConfRev)) size += 4;
  if (w.Has(SFlagWord16::kSequence)) size += 5;
  if (w.Has(SFlagWord16::kBufferOverflow)) size += 1;
  if (w.Has(SFlagWord16::kDataSet)) size += 4 + static_cast<int>(m_DataSet.GetLength());
  return size + m_Entry.GetSize(w);
}

int EntryContainer::Write(std::uint8_t* buffer, int* position) {
  if (buffer == nullptr || position == nullptr) return -1;
  const SFlagWord16 w = m_OptFlds;
  const int start = *position;
  Body::PutBytes(buffer, position, m_RptID, kRptIdSize);
  Body::PutU16(buffer, position, w.m_Value);
  if (w.Has(SFlagWord16::kConfRev)) Body::PutU32(buffer, position, m_ConfRev);
  if (w.Has(SFlagWord16::kSequence)) {
    Body::PutU16(buffer, position, m_SeqInfo.m_SeqNum);
    Body::PutU16(buffer, position, m_SeqInfo.m_SubSeqNum);
    Body::PutU8(buffer, position, m_SeqInfo.m_MoreSegmentsFollow);
  }
  if (w.Has(SFlagWord16::kBufferOverflow)) Body::PutU8(buffer, position, m_BufOvfl);
  if (w.Has(SFlagWord16::kDataSet)) WriteCompressedPath(buffer, position, m_DataSet);
  Body::PutU32(buffer, position, m_RptClientId);
  Body::PutU32(buffer, position, m_ClientCompanion);
  if (m_Entry.Write(buffer, position, w) != 0) {
    *position = start;
    return -1;
  }
  return 0;
}

int EntryContainer::Read(const std::uint8_t* buffer, int length, int* position, SFlagWord16 w) {
  CBodyIn in(buffer, length, position);
  if (!in.Valid()) return -1;
  CPositionGuard guard(position);
  char rptId[kRptIdSize];
  if (!in.Bytes(rptId, kRptIdSize) || !in.U16(m_OptFlds.m_Value)) return -1;
  rptId[kRptIdSize - 1] = 0;
  std::memcpy(m_RptID, rptId, kRptIdSize);
  if (w.Has(SFlagWord16::kConfRev) && !in.U32(m_ConfRev)) return -1;
  if (w.Has(SFlagWord16::kSequence) &&
      (!in.U16(m_SeqInfo.m_SeqNum) || !in.U16(m_SeqInfo.m_SubSeqNum) || !in.U8(m_SeqInfo.m_MoreSegmentsFollow)))
    return -1;
  if (w.Has(SFlagWord16::kBufferOverflow) && !in.U8(m_BufOvfl)) return -1;
  if (w.Has(SFlagWord16::kDataSet) && !ReadCompressedPath(in, m_DataSet)) return -1;
  if (!in.U32(m_RptClientId) || !in.U32(m_ClientCompanion)) return -1;
  if (m_Entry.Read(buffer, in.End(), position, w) != 0) return -1;
  return guard.Keep(0);
}

}  // namespace IEC61850

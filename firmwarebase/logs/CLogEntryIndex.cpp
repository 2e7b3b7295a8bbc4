#include "CLogEntryIndex.h"

namespace FirmwareBase::ApplicationFramework::Log {

CLogEntryIndex::CLogEntryIndex(uint32_t capacity) : m_Capacity(kMaxCapacity) {
  if (!SetCapacity(capacity)) SetCapacity(kMaxCapacity);
}

bool CLogEntryIndex::SetCapacity(uint32_t capacity) {
  if (capacity < 1 || capacity > kMaxCapacity) return false;
  m_Capacity = capacity;
  m_Records.assign(capacity, SIndexRecord{});
  Clear();
  return true;
}

bool CLogEntryIndex::Add(const SIndexRecord& record) {
  bool dropped = false;
  if (!m_Empty && m_Write == m_Read) {
    m_Read = (m_Read + 1) % m_Capacity;
    dropped = true;
  }
  m_Records[m_Write] = record;
  m_Write = (m_Write + 1) % m_Capacity;
  m_Empty = false;
  return dropped;
}

uint32_t CLogEntryIndex::Count() const {
  if (m_Empty) return 0;
  if (m_Write == m_Read) return m_Capacity;
  return (m_Write + m_Capacity - m_Read) % m_Capacity;
}

const SIndexRecord* CLogEntryIndex::Get(uint32_t i) const {
  if (i >= Count()) return nullptr;
  return &m_Records[(m_Read + i) % m_Capacity];
}

void CLogEntryIndex::Drop(uint32_t n) {
  if (n > m_Capacity || m_Capacity < 1 || n == 0) return;
  if (n >= Count()) {
    Clear();
    return;
  }
  m_Read = (m_Read + n) % m_Capacity;
}

void CLogEntryIndex::Clear() {
  m_Write = m_Read = 0;
  m_Empty = true;
}

}  // namespace FirmwareBase::ApplicationFramework::Log

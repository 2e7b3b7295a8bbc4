#include "CLogPipe.h"

#include <cstring>

#include "CLogStore.h"

namespace FirmwareBase::ApplicationFramework::Log {

CLogPipe::CLogPipe(const SPipeRecord& record, Os::CLock& pushLock, bool overwrite)
    : m_NameId(record.nameId), m_PushLock(pushLock), m_Overwrite(overwrite), m_MaxEntry(record.maxEntrySize) {
  uint64_t size = static_cast<uint64_t>(record.maxEntrySize) * record.entryCount;
  if (record.maxEntrySize < CLogEntry::kHeaderSize || record.maxEntrySize > CLogEntry::kBufferSize ||
      record.entryCount < 2 || size > 0x1000000) {
    return;
  }
  SBufferRecord buffer{record.nameId, static_cast<uint32_t>(size), record.kind};
  if (CBufferManager::GetInstance().Create(&m_Buffer, buffer) != kStatusOk) {
    m_Buffer = nullptr;
    return;
  }
  m_End = m_Start + static_cast<uint32_t>(size) - m_MaxEntry;
}

CLogPipe::~CLogPipe() {
  if (m_Buffer != nullptr) CBufferManager::GetInstance().Remove(m_Buffer);
}

uint32_t CLogPipe::EntrySizeAt(uint32_t cursor) const {
  uint16_t size;
  std::memcpy(&size, m_Buffer->GetData() + cursor, sizeof size);
  return size;
}

uint32_t CLogPipe::Next(uint32_t cursor) const {
  uint32_t size = EntrySizeAt(cursor);
  if (size < CLogEntry::kHeaderSize || size > m_MaxEntry) return m_Write.load();  // cannot happen: resync
  cursor += size;
  return cursor > m_End ? m_Start : cursor;
}

bool CLogPipe::HasRoom(uint32_t c) const {
  uint32_t w = m_Write.load(std::memory_order_relaxed);
  if (c == w) return true;
  if (w + m_MaxEntry > m_End) return !(c >= w || c == m_Start);
  if (c < w) return true;
  return w + m_MaxEntry < c;
}

bool CLogPipe::Push(const CLogEntry& entry, bool* roomLeft) {
  if (roomLeft != nullptr) *roomLeft = false;
  if (m_Buffer == nullptr) return false;
  uint32_t size = entry.GetSize();
  if (size < CLogEntry::kHeaderSize || size > m_MaxEntry) return false;
  bool taken = false;
  {
    Os::CScopedLock guard(m_PushLock);
    if (m_Overwrite) {
      while (!HasRoom(m_Read.load())) m_Read.store(Next(m_Read.load()), std::memory_order_release);
      while (!HasRoom(m_Fault.load())) m_Fault.store(Next(m_Fault.load()), std::memory_order_release);
    }
    // Only an overwriting pipe keeps entries for fault logs behind the fault cursor.
    bool room = HasRoom(m_Read.load(std::memory_order_acquire)) && (!m_Overwrite || HasRoom(m_Fault.load()));
    if (room) {
      uint32_t w = m_Write.load(std::memory_order_relaxed);
      std::memcpy(m_Buffer->GetData() + w, entry.Data(), size);
      w += size;
      m_Write.store(w > m_End ? m_Start : w, std::memory_order_release);
      taken = true;
    }
    if (roomLeft != nullptr) {
      *roomLeft = HasRoom(m_Read.load(std::memory_order_acquire)) && (!m_Overwrite || HasRoom(m_Fault.load()));
    }
  }
  // Wakes the log task after the lock is released.
  if (Os::CEvent* wake = m_Wake.load()) wake->Signal();
  return taken;
}

bool CLogPipe::Peek(CLogEntry& entry) {
  if (m_Buffer == nullptr) return false;
  uint32_t r = m_Read.load(std::memory_order_acquire);
  if (r == m_Write.load(std::memory_order_acquire)) return false;
  uint32_t size = EntrySizeAt(r);
  if (size < CLogEntry::kHeaderSize || size > m_MaxEntry) return false;
  return entry.Assign(m_Buffer->GetData() + r, size);
}

void CLogPipe::Advance() {
  uint32_t r = m_Read.load(std::memory_order_acquire);
  if (r == m_Write.load(std::memory_order_acquire)) return;
  m_Read.store(Next(r), std::memory_order_release);
}

bool CLogPipe::PopInto(CLogStore& store) {
  CLogEntry entry;
  if (!Peek(entry)) {
    if (!IsEmpty()) {
      // An entry that cannot be read cannot be skipped safely: drop what is unread.
      Os::CScopedLock guard(m_PushLock);
      m_Read.store(m_Write.load(), std::memory_order_release);
    }
    return false;
  }
  store.PutSince(entry);
  Advance();
  return !IsEmpty();
}

void CLogPipe::ResetCursors() {
  m_Write.store(m_Start);
  m_Read.store(m_Start);
  m_Fault.store(m_Start);
}

bool CLogPipe::ResetCursorsIfEmpty() {
  Os::CScopedLock guard(m_PushLock);
  if (!IsEmpty()) return false;
  ResetCursors();
  return true;
}

void CLogPipe::RewindToFault() { m_Read.store(m_Fault.load(), std::memory_order_release); }

}  // namespace FirmwareBase::ApplicationFramework::Log

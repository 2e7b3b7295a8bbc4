// In-memory ring of log entries between the writers of a log and its log
// task (or the closing of a fault log).
//
// Entries lie back to back in a named buffer of maximum entry size x entry
// count bytes; a cursor that passes `end` (the last position at which an
// entry of maximum size still fits) after an entry wraps to the start.
// Writers push under the push lock, from any task; the reader (one task at a
// time) moves entries out without the lock, except that an overwriting pipe
// is read under the push lock too. No pushed entry is lost: a pipe that does
// not overwrite refuses an entry when full (the writer may wait and retry),
// and the reader never moves the write cursor.
#pragma once

#include <atomic>
#include <cstdint>

#include "CLogEntry.h"
#include "CLogOs.h"
#include "CNamedBuffer.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CLogStore;

// Pipe record: name string id, maximum entry size, entry count, buffer kind.
struct SPipeRecord {
  uint32_t nameId = 0;
  uint32_t maxEntrySize = 512;
  uint32_t entryCount = 100;
  uint32_t kind = 0;
};

class CLogPipe {
 public:
  // `pushLock` is held while an entry is pushed; it must outlive the pipe.
  CLogPipe(const SPipeRecord& record, Os::CLock& pushLock, bool overwrite);
  ~CLogPipe();
  CLogPipe(const CLogPipe&) = delete;
  CLogPipe& operator=(const CLogPipe&) = delete;

  bool IsValid() const { return m_Buffer != nullptr; }
  // Copies the entry into the ring (after dropping the oldest unread entries
  // when overwriting); answers whether it was taken. `roomLeft` tells
  // whether another entry of maximum size would fit now.
  bool Push(const CLogEntry& entry, bool* roomLeft = nullptr);
  // Stores the entry at the read cursor with PutSince and advances; answers
  // whether entries remain.
  bool PopInto(CLogStore& store);
  // The entry at the read cursor (false when none); Advance moves past it.
  bool Peek(CLogEntry& entry);
  void Advance();

  void ResetCursors();
  // Resets the cursors only while no entry is unread, under the push lock, so
  // that a writer pushing at the same moment loses nothing.
  bool ResetCursorsIfEmpty();
  void RewindToFault();
  bool IsEmpty() const { return m_Read.load(std::memory_order_acquire) == m_Write.load(std::memory_order_acquire); }

  // An event signalled after every push (the log task's work event).
  void AttachEvent(Os::CEvent* event) { m_Wake.store(event); }
  void DetachEvent() { m_Wake.store(nullptr); }
  bool HasAttachedEvent() const { return m_Wake.load() != nullptr; }

  bool Overwrites() const { return m_Overwrite; }
  uint32_t GetMaxEntrySize() const { return m_MaxEntry; }
  Os::CLock& GetPushLock() { return m_PushLock; }
  uint32_t GetNameId() const { return m_NameId; }

 private:
  bool HasRoom(uint32_t cursor) const;
  uint32_t EntrySizeAt(uint32_t cursor) const;
  uint32_t Next(uint32_t cursor) const;

  uint32_t m_NameId;
  CNamedBuffer* m_Buffer = nullptr;
  Os::CLock& m_PushLock;
  bool m_Overwrite;
  uint32_t m_MaxEntry;
  uint32_t m_Start = 0;
  uint32_t m_End = 0;
  std::atomic<uint32_t> m_Write{0};
  std::atomic<uint32_t> m_Read{0};
  std::atomic<uint32_t> m_Fault{0};
  std::atomic<Os::CEvent*> m_Wake{nullptr};
};

}  // namespace FirmwareBase::ApplicationFramework::Log

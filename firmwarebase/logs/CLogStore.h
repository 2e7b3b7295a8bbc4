// The circular file of one log (file format in CLogFileFormat.h).
//
// Keeps the oldest and newest entry headers in memory and changes the file in
// an order that lets the next start detect an interrupted write: the control
// record is written with commit copy 0 before an entry and with the commit
// copy equal to the next position after it. A start that finds the two
// different empties the log rather than serve a half-written entry.
//
// Every public operation takes the store's mutex (recursive), so the log task
// and the log services may use one store; a caller that walks the entries
// with GetNext holds a CLogStore::CScan for the walk so that no entry under
// its cursor is dropped in between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CFile4Log.h"
#include "CLogEntry.h"
#include "CLogEntryIndex.h"
#include "CLogFileFormat.h"
#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

// File record of a log descriptor.
struct SLogFileRecord {
  uint32_t hasFile = 1;
  uint32_t flags = 2;  // bit 0x2: drop the oldest entries to make room
  uint32_t secondWord = 0;
  SFileNameRecord file;  // name, capacity, third word
};

class CLogStore {
 public:
  static constexpr uint32_t kFlagOverwrite = 0x2;
  static constexpr size_t kMaxNameLength = 96;
  static constexpr uint32_t kRestartId = 0xFFFFFFFFu;

  explicit CLogStore(const SLogFileRecord& record);
  ~CLogStore();
  CLogStore(const CLogStore&) = delete;
  CLogStore& operator=(const CLogStore&) = delete;

  bool HasFile() const { return m_File != nullptr && m_File->HasFile(); }

  // Reads and repairs the header and finds the newest entry; answers its id.
  uint32_t Initialize();

  // Writes the entry with the id it carries (an id 0xFFFFFFFF empties the log
  // first). False for an entry above 1024 or below 16 bytes, or when there is
  // no room and the store may not drop old entries.
  bool Put(const CLogEntry& entry);
  // Gives the entry the next id, then Put.
  bool PutNew(CLogEntry& entry);
  // Drops an entry older than the window start (when set), else PutNew.
  bool PutSince(CLogEntry& entry);

  // Reads the entry at `cursor` (0 = the oldest) and advances the cursor;
  // answers whether more entries follow. False without reading when empty or
  // when the entry cannot be read (its size is then 0).
  bool GetNext(CLogEntry& entry, uint32_t& cursor);
  bool IsEmpty();

  // With `reinitialise` under the mutex and followed by Initialize.
  void Reset(bool reinitialise, bool recreate);

  void SetFaultWindow(uint32_t faultNumber, uint64_t windowStart, uint64_t windowEnd);
  // Answers whether to continue; `accept` tells whether the entry lies in the window.
  bool IsInFaultWindow(const CLogEntry& entry, bool& accept);

  // The store takes the index over.
  void AttachIndex(std::unique_ptr<CLogEntryIndex> index);
  CLogEntryIndex* GetIndex() { return m_Index.get(); }

  TStatus Snapshot(std::vector<uint8_t>& out);
  TStatus OpenFile();
  TStatus CloseFile();
  TStatus ReleaseFile();

  SEntryHeader GetOldest();
  SEntryHeader GetNewest();
  uint32_t GetLastEntryId();
  uint32_t GetCapacity() const { return m_Capacity; }
  uint32_t GetFaultNumber() const { return m_FaultNumber; }
  const std::string& GetFileName() const { return m_FileName; }

  // Holds the store's mutex for a walk over its entries.
  class CScan {
   public:
    explicit CScan(CLogStore& store) : m_Guard(store.m_Mutex) {}

   private:
    Os::CScopedLock m_Guard;
  };

 private:
  bool NeedsRoom(uint32_t size) const;
  bool MakeRoom(uint32_t size);
  bool DropOldest();
  bool ReadHeader(uint32_t position, SEntryHeader& header);
  bool WriteControl(const SLogControl& control);
  void ResetState(bool recreate);
  void EmptyPositions();
  uint32_t Wrap(uint32_t position) const;

  std::unique_ptr<CFile4Log> m_File;
  Os::CLock m_Mutex;
  uint32_t m_Flags;
  uint32_t m_LastEntryId = 0;
  SEntryHeader m_Oldest;
  SEntryHeader m_Newest;
  uint32_t m_Capacity;
  uint32_t m_FaultNumber = 0;
  uint64_t m_WindowStart = 127;  // seconds 0, fraction 0, quality 127
  uint64_t m_WindowEnd = 127;
  std::string m_FileName;
  std::unique_ptr<CLogEntryIndex> m_Index;
};

}  // namespace FirmwareBase::ApplicationFramework::Log

// The file of one log store: positioned reads and writes on a file object of
// the file manager, with the store's positions (oldest entry, next write,
// end mark of the entry area before the last wrap).
//
// Not locked itself: the owning log store holds its mutex around every call.
#pragma once

#include <cstdint>
#include <vector>

#include "CFileObject.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CFile4Log {
 public:
  static constexpr uint32_t kFirstEntry = 24;

  // Opens the file through the file manager (error 2718 when that fails).
  explicit CFile4Log(const SFileNameRecord& name);
  ~CFile4Log();
  CFile4Log(const CFile4Log&) = delete;
  CFile4Log& operator=(const CFile4Log&) = delete;

  bool HasFile() const { return m_File != nullptr; }
  TStatus Read(uint32_t offset, void* buffer, uint32_t length, uint32_t* done);
  // Refuses (4769, 0x1020000) an offset or a length above the maximum size.
  TStatus Write(uint32_t offset, const void* buffer, uint32_t length, uint32_t* done);
  TStatus Flush();
  uint32_t Size();

  // Empties the file: a file on disk is deleted (and created again empty when
  // `recreate`); a file in place gets the version word and the reset control
  // record. All positions become 24.
  TStatus Reset(bool recreate);
  TStatus OpenFile();
  TStatus CloseFile();
  TStatus ReleaseFile();

  // The used area (without the 24-byte header) as one contiguous copy.
  TStatus Snapshot(std::vector<uint8_t>& out);

  std::string GetName() const { return m_File != nullptr ? m_File->GetName() : std::string(); }

  uint32_t m_EndMark = kFirstEntry;
  uint32_t m_Oldest = kFirstEntry;
  uint32_t m_Next = kFirstEntry;

 private:
  TStatus WriteResetHeader();

  SFileNameRecord m_Name;
  CFileObject* m_File = nullptr;
  int64_t m_Position = -1;  // cached file position, -1 unknown
};

}  // namespace FirmwareBase::ApplicationFramework::Log
